#!/usr/bin/env bash
# CTest's launcher for the test programs: wine-run.sh <build folder>
# <program.exe> [arguments]. Each run, one test case as CTest runs them, gets
# a virtual display, a Wine prefix (and so a wineserver) and a folder of its
# own, so that runs side by side share no cursor clip, focus, registry or
# settings file. The program is linked into that folder and started there:
# what it writes beside itself or into its current folder stays in the run's
# folder, which goes when the run ends.
#
# The prefix is the build's ready one (wine-env.sh): its drive_c as hard
# links, a run's prefix costing a few tens of milliseconds instead of a boot.
# Copied instead are the small files at its top (the registry) and the .ini
# files of the Windows folder, which the platform's profile writer rewrites in
# place, through every link. Listing a program's cases (--gtest_list_tests)
# needs no prefix of its own and runs in the ready one.
set -euo pipefail
export VIS_BUILD
VIS_BUILD=$(realpath "$1")
program=$(realpath "$2")
shift 2
source "$(dirname "$0")/wine-env.sh" --functions
vis_env_exports

for argument in "$@"; do
  if [ "$argument" = --gtest_list_tests ]; then
    # CTest lists the programs one after another as it starts. They need no
    # display, and share one start of Wine: its wineserver stays a few
    # seconds after each.
    unset DISPLAY
    vis_ready_prefix
    wineserver -p5 </dev/null >/dev/null 2>&1 || true # or it runs already
    wine cmd /c exit >/dev/null 2>&1 </dev/null || true # as in vis_warm_wine
    exec wine "$program" "$@"
  fi
done

mkdir -p "$VIS_BUILD/tests/runs"
run=$(mktemp -d "$VIS_BUILD/tests/runs/$(basename "$program" .exe).XXXXXX")
vis_on_exit "rm -rf '$run'"
vis_on_exit vis_env_cleanup # first: the wineserver ends before its prefix goes
vis_start_display
vis_ready_prefix

ready=$WINEPREFIX
export WINEPREFIX="$run/prefix"
mkdir "$WINEPREFIX"
cp -al "$ready/drive_c" "$WINEPREFIX/"
cp -a "$ready/dosdevices" "$WINEPREFIX/"
# The ready prefix's file "wineserver" names its wineserver's folder under
# /tmp; without it, this run's wineserver makes its folder in TMPDIR.
find "$ready" -maxdepth 1 -type f ! -name wineserver -exec cp -p {} "$WINEPREFIX/" \;
export TMPDIR="$run/tmp"
mkdir "$TMPDIR"
for ini in "$WINEPREFIX"/drive_c/windows/*.ini; do
  cp -p --remove-destination "$ready/drive_c/windows/$(basename "$ini")" "$ini"
done

# VIS_DPI: the run's screen at that many dots per inch. Wine 8 reads the
# system DPI from the user's "Control Panel\Desktop" LogPixels before the
# machine's font key, so the value goes into this run's own copy of user.reg,
# before a wineserver reads it. Tests check the DPI they get.
if [ -n "${VIS_DPI:-}" ]; then
  sed -i '/^\[Control Panel\\\\Desktop\] /a "LogPixels"=dword:'"$(printf %08x "$VIS_DPI")" \
    "$WINEPREFIX/user.reg"
fi

ln "$program" "$run/" 2>/dev/null || cp -p "$program" "$run/"
cd "$run"

vis_warm_wine 3 # gone soon after the program even when the run is killed
status=0
wine "$run/$(basename "$program")" "$@" || status=$?
# Now and then, with many runs side by side, Wine's own process dies by a
# signal as it ends, after its case has passed. Such a run is said and made
# once more; a case that fails, or that kills Wine every time, stays red.
if [ "$status" -ge 128 ]; then
  echo "wine-run: Wine ended by signal $((status - 128)); running the case once more" >&2
  status=0
  wine "$run/$(basename "$program")" "$@" || status=$?
fi
exit "$status"
