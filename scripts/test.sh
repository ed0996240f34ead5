#!/usr/bin/env bash
# Builds the three variants, the reference host and the tests, then runs the
# whole suite under Wine on a virtual display of its own, and checks that the
# tree is formatted. VIS_BUILD names another build folder; extra arguments go
# to ctest (for example -R e2e_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export VIS_BUILD=${VIS_BUILD:-$PWD/build}
cmake -S . -B "$VIS_BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$VIS_BUILD" -j"$(nproc)"
VIS_OWN_DISPLAY=1 source scripts/wine-env.sh
status=0
ctest --test-dir "$VIS_BUILD" --output-on-failure "$@" || status=$?

if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  echo "test: the tree is not formatted (clang-format -i on the files above)" >&2
  status=1
fi
exit "$status"
