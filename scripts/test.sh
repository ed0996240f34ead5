#!/usr/bin/env bash
# Checks that the tree is formatted, then builds every skin build, the
# reference host and the tests and runs the whole suite under Wine, as many
# tests side by side as the machine has cores (each with a display, a Wine
# prefix and a folder of its own, see wine-run.sh), and says which cases lost
# their Wine process to a signal after they passed. VIS_BUILD names another build
# folder; extra arguments go to ctest (for example -L quick, or
# -R '^e2e_tests\.').
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

# First, as it takes under a second: the tree is kept in clang-format 14's
# layout (Debian 12's; another major version lays some lines out otherwise),
# which scripts/setup.sh installs as clang-format-14. VIS_CLANG_FORMAT names
# another program.
format_check() {
  local format=${VIS_CLANG_FORMAT:-}
  if [ -z "$format" ]; then
    format=clang-format-14
    command -v "$format" >/dev/null || format=clang-format
  fi
  local version
  version=$("$format" --version 2>/dev/null) || version="none (no $format)"
  if ! grep -q 'version 14\.' <<<"$version"; then
    echo "test: the format check needs clang-format 14, the pinned version, and found" \
      "$version; scripts/setup.sh installs it (clang-format-14), VIS_CLANG_FORMAT names it" >&2
    return 1
  fi
  if ! git ls-files -z '*.cpp' '*.h' | xargs -0 -P"$(nproc)" -n16 "$format" --dry-run -Werror; then
    echo "test: the tree is not formatted ($format -i on the files above)" >&2
    return 1
  fi
  echo "test: the tree is formatted ($format)"
}
format_status=0
format_check || format_status=1

cmake --build "$VIS_BUILD" -j"$(nproc)"
# What runs that were killed left; a live run holds its folder's lock.
for folder in "$VIS_BUILD"/tests/runs/*/; do
  if [ -d "$folder" ]; then flock -n "$folder.in-use" rm -rf "$folder" || true; fi
done
# The launcher names every case that passed and whose Wine process then died
# by a signal (wine-run.sh); such a case is red, and never run again.
source scripts/wine-env.sh --functions
deaths=$(vis_deaths_log)
rm -f "$deaths"
status=0
ctest --test-dir "$VIS_BUILD" -j"$(nproc)" --output-on-failure "$@" || status=$?
if [ -s "$deaths" ]; then
  echo "test: $(wc -l <"$deaths") case(s) passed, and then Wine died by a signal as the" \
    "program ended (failed, see wine-run above):" >&2
  sed 's/^/  /' "$deaths" >&2
else
  echo "test: no case's Wine died by a signal after the case passed"
fi
rm -f "$deaths"
if [ "$format_status" != 0 ]; then
  echo "test: the format check failed (see its lines at the start)" >&2
  status=1
fi
exit "$status"
