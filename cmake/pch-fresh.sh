#!/bin/sh
# Compiler launcher of the precompiled headers' owners: removes the previous
# build of a header before it is compiled again, then runs the command. The
# compile includes the header it precompiles, so a header left from the last
# build stands beside it and the compiler cache counts that old header among
# the new one's inputs: a rebuilt header would never match the one that a
# fresh folder builds, and neither would any file compiled with it.
out=""
prev=""
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then
    out="$arg"
  fi
  prev="$arg"
done
case "$out" in
  *.gch) rm -f "$out" ;;
esac
exec "$@"
