#!/usr/bin/env bash
# Builds everything and writes the release folder <build>/release: the
# installer, one zip archive per skin build (vis_qz.dll, README.txt,
# LICENSE.txt) and SHA256SUMS. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${VIS_BUILD:-$PWD/build}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --build "$build" --target release
