#!/usr/bin/env bash
# Runs the whole test suite, and only when it passes writes the release
# folder <build>/release: the installer, one zip archive per skin build
# (vis_qz.dll, README.txt, LICENSE.txt), the source archive of the commit and
# SHA256SUMS. Every time stamp is the last commit's date, so the same commit
# gives the same bytes in any folder. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
scripts/test.sh
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
cmake --build "$VIS_BUILD" --target release
