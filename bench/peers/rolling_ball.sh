#!/usr/bin/env bash
# The rolling-ball subtraction beside ImageJ's on one core, ball radii 25, 50
# and 450 on a 4096 x 4096 16-bit gel. Usage: bench/peers/rolling_ball.sh [build dir] [core]
# (the build dir holds bin/bench_image_display of a Release build with -DOZ_BENCH=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench}"
core="${2:-2}"
jar=/usr/share/java/ij.jar
[ -f "$jar" ] || { echo "ImageJ is missing: run scripts/setup" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "== ours (ball radius 5 x the radius argument)"
taskset -c "$core" "$build/bin/bench_image_display" --benchmark_filter='BM_RollingBallRadius_Ours' | grep RollingBallRadius
echo "== ImageJ"
for radius in 25 50 450; do
  # ImageJ's commands need a display; xvfb gives it one.
  xvfb-run -a taskset -c "$core" java -Xmx4g -cp "$jar" ij.ImageJ -ijpath "$work" -batch \
    "$root/bench/peers/rolling_ball.ijm" "$radius 5" 2>/dev/null | grep peer_rolling_ball
done
