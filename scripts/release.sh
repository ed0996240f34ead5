#!/usr/bin/env bash
# Builds everything and writes the release folder <build>/release: the
# installer, one zip archive per skin build (vis_qz.dll, README.txt,
# LICENSE.txt) and SHA256SUMS. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
cmake --build "$VIS_BUILD" -j"$(nproc)"
cmake --build "$VIS_BUILD" --target release
