#!/usr/bin/env bash
# CTest's launcher for the test programs: wine-run.sh <build folder>
# <program.exe> [arguments]. Each run, one test case as CTest runs them, gets
# a virtual display, a Wine prefix (and so a wineserver) and a folder of its
# own, so that runs side by side share no cursor clip, focus, registry or
# settings file. The program is linked into that folder and started there:
# what it writes beside itself or into its current folder stays in the run's
# folder, which goes once the run has ended. The program runs once: its exit
# code is the run's, and a crash or a death of Wine fails it.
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
# At the end the wineserver, its programs and the display go, then the run's
# folder. Ending the wineserver takes most of a second, spent waiting for its
# programs to go; the run is over by then, so that happens after the
# launcher has exited, with no pipe of CTest's held open.
vis_on_exit "(vis_env_cleanup; rm -rf $(printf %q "$run")) </dev/null >/dev/null 2>&1 &"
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
# One run, never a second: a case whose program crashes, or whose Wine dies,
# fails. bash's status of 128+N is either signal N or a Windows exit code of
# 128+N (an unhandled divide by zero ends with 148, a stack overflow with
# 253), so perl runs Wine and says which: it exits as Wine did and writes the
# number of the signal that ended Wine, if one did, into the file named first.
# The program's output is kept too, to tell whether its cases had passed.
output="$TMPDIR/output" signal="$TMPDIR/signal"
set +e
perl -e '
  my $signal = shift;
  system { $ARGV[0] } @ARGV;
  exit 127 if $? == -1;
  exit $? >> 8 unless $? & 127;
  my $number = $? & 127;
  if (open(my $file, ">", $signal)) { print $file "$number\n" }
  exit 128 + $number;' "$signal" wine "$run/$(basename "$program")" "$@" | tee "$output"
status=${PIPESTATUS[0]}
set -e
name=$(basename "$program" .exe) filtered=""
for argument in "$@"; do
  case $argument in --gtest_filter=*) name+=.${argument#--gtest_filter=} filtered=1 ;; esac
done
# On a busy machine Wine now and then reports the exit code 0 for a program
# that died of an unhandled exception, after its debugger's report. Such a
# run fails, and so does a run of chosen GoogleTest cases that ends with 0
# before GoogleTest's final "[  PASSED  ]" line.
if [ "$status" -eq 0 ]; then
  lost=""
  if grep -q '^Unhandled exception: ' "$output"; then
    lost="the debugger reported an unhandled exception"
  elif [ -n "$filtered" ] && ! grep -q '^\[  PASSED  \]' "$output"; then
    lost="GoogleTest did not say that its cases passed"
  fi
  if [ -n "$lost" ]; then
    echo "wine-run: $name: Wine said exit code 0, but $lost; the case fails" >&2
    status=1
  fi
fi
# A 32-bit Wine process whose second thread is still blocked as the process
# exits now and then dies by SIGSEGV in Wine's own exit path, after its cases
# passed. The case stays red; the line lets scripts/test.sh count such cases.
if [ -s "$signal" ]; then
  number=$(cat "$signal")
  if grep -q '^\[  PASSED  \]' "$output" && ! grep -q '^\[  FAILED  \]' "$output"; then
    echo "wine-run: $name printed GoogleTest's final \"[  PASSED  ]\" line, then its Wine" \
      "process died by signal $number (SIG$(kill -l "$number")); the case fails" >&2
    echo "$name" >>"$(vis_deaths_log)"
  else
    echo "wine-run: $name: its Wine process died by signal $number (SIG$(kill -l "$number"))" >&2
  fi
fi
exit "$status"
