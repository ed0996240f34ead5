#!/usr/bin/env bash
# Builds the benchmark when needed and runs it under Wine on a virtual display
# of its own: what frames, the transform, Init and Quit cost, each figure beside
# its floor. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export VIS_BUILD=${VIS_BUILD:-$PWD/build}
log="$VIS_BUILD/bench-build.log"
mkdir -p "$VIS_BUILD"
if ! { cmake -S . -B "$VIS_BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake &&
  cmake --build "$VIS_BUILD" -j"$(nproc)" --target frame_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
VIS_OWN_DISPLAY=1 source scripts/wine-env.sh
wine "$VIS_BUILD/bench/frame_bench.exe"
