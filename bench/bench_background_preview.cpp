// The background preview of the analysis window: "Do Rolling ball" on a
// 2048 x 2048 16-bit gel puts the kept unprocessed image back, subtracts the
// rolling-ball background over the lanes and rebuilds the display the image
// control paints (ball sizes 10 and 40).
#include "analysis/tools/AnalysisArchive.h"
#include "analysis/od_colony/OdBlocks.h"
#include "analysis/od_colony/RollingBall.h"
#include "bench/BenchPinning.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 2048;

// A sloped background, rows of bands and noise, 12 bits in 16-bit samples.
const CDib& KeptGel()
{
    static const std::unique_ptr<CDib> gel = [] {
        auto dib = std::make_unique<CDib>();
        dib->CreateImage(0, 16, 65535, kSide, kSide);
        CDibOpen px(dib.get(), false);
        px.Open();
        std::mt19937 rng(11);
        std::vector<int32_t> row(size_t(kSide), 0);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint32_t v = 300 + uint32_t((x + y) / 8) + rng() % 64;
                if (x % 256 > 60 && x % 256 < 190 && y % 128 > 50 && y % 128 < 70)
                    v += 2500;
                row[size_t(x)] = int32_t(std::min(v, 4095u) * 16);
            }
            px.PutRow(0, y, kSide, row.data());
        }
        return dib;
    }();
    return *gel;
}

void BM_BackgroundPreview2048(benchmark::State& state)
{
    const bool pinned = oz::bench::PinToCurrentProcessor();
    const CDib& kept = KeptGel();
    lanix::CNoiseRollingBall ball;
    ball.ballSize = int16_t(state.range(0));
    const lanix::MwRect lanes{0, 0, kSide - 1, kSide - 1};
    for (auto _ : state) {
        CDib shown;
        shown.CopyFrom(kept);
        benchmark::DoNotOptimize(lanix::SubtractRollingBall(ball, &shown, false, lanes));
        shown.RebuildDisplay(false, false);
        benchmark::ClobberMemory();
    }
    state.counters["pinned"] = pinned;
}

} // namespace

BENCHMARK(BM_BackgroundPreview2048)->Unit(benchmark::kMillisecond)->Arg(10)->Arg(40);
