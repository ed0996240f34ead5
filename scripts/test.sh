#!/usr/bin/env bash
# Builds the three variants, the reference host and the tests, then runs the
# whole suite under Wine (Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build -j"$(nproc)"
source scripts/wine-env.sh
ctest --test-dir build --output-on-failure "$@"
