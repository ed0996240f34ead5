#!/usr/bin/env bash
# Builds the benchmark when needed and runs it under Wine on a virtual display
# of its own: what frames, the transform, Init and Quit cost, each figure beside
# its floor. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
log="$VIS_BUILD/bench-build.log"
if ! cmake --build "$VIS_BUILD" -j"$(nproc)" --target frame_bench >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
VIS_OWN_DISPLAY=1 source scripts/wine-env.sh
wine "$VIS_BUILD/bench/frame_bench.exe"
