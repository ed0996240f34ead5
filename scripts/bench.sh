#!/usr/bin/env bash
# Builds the benchmark when needed and runs it under Wine on a virtual display
# of its own: what frames, the transform, Init and Quit cost, each figure beside
# its floor, and the share of a core that paced frames cost the process, the X
# server and the wineserver. VIS_BUILD names another build folder; --paced
# runs the paced frames alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
vis_quietly "$VIS_BUILD/bench-build.log" cmake --build "$VIS_BUILD" -j"$(nproc)" --target frame_bench ||
  exit 1
VIS_OWN_DISPLAY=1 source scripts/wine-env.sh
# The benchmark reads the CPU time of this run's X server, its wineserver (the
# one serving this prefix) and itself (this shell's child) from /proc.
export VIS_BENCH_SHELL=$$
export VIS_XSERVER_PID=${VIS_XVFB_PID:-}
export VIS_WINESERVER_PID=
for pid in $(pgrep wineserver || true); do
  if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    VIS_WINESERVER_PID=$pid
  fi
done
wine "$VIS_BUILD/bench/frame_bench.exe" "$@"
