#!/usr/bin/env bash
# CTest's launcher for the test programs:
#   wine-run.sh [--googletest] <build folder> <program.exe> [arguments]
# Each run, one test case as CTest runs them, gets a virtual display, a Wine
# prefix (and so a wineserver) and a folder of its own, so that runs side by
# side share no cursor clip, focus, registry or settings file. The program is
# linked into that folder and started there: what it writes beside itself or
# into its current folder stays in the run's folder, which goes once the run
# has ended. The program runs once: a crash or a death of Wine fails it.
#
# A GoogleTest program (--googletest) passes when it ends with exit code 0
# and GoogleTest's own report (--gtest_output=json, through GTEST_OUTPUT)
# says that its cases ran and passed: a program that died writes no report,
# or one cut short. Any other program passes by its exit code alone.
#
# The prefix is made from the build's ready one (vis_run_prefix in
# wine-env.sh). Listing a program's cases (--gtest_list_tests) needs no prefix
# of its own and runs in the ready one.
set -euo pipefail
googletest=""
if [ "${1:-}" = --googletest ]; then
  googletest=1
  shift
fi
export VIS_BUILD
VIS_BUILD=$(realpath "$1")
program=$(realpath "$2")
shift 2
scripts=$(dirname "$(realpath "$0")")
source "$scripts/wine-env.sh" --functions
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
# GoogleTest opens its report with the 8-bit file functions, whose code page
# may lack a letter of the build folder's name: the report goes to a folder
# named in ASCII.
reports=$(mktemp -d /tmp/vis-report.XXXXXX)
report="$reports/report.json"
# At the end the wineserver, its programs and the display go, then the run's
# folder. Ending the wineserver takes most of a second, spent waiting for its
# programs to go; the run is over by then, so that happens after the
# launcher has exited, with no pipe of CTest's held open.
vis_on_exit "(vis_env_cleanup; rm -rf $(printf %q "$run") $(printf %q "$reports")) </dev/null >/dev/null 2>&1 &"
vis_start_display
vis_ready_prefix
vis_run_prefix "$run"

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
if [ -n "$googletest" ]; then
  export GTEST_OUTPUT="json:Z:${report//\//\\}"
fi

vis_warm_wine 3 # gone soon after the program even when the run is killed
# One run, never a second: a case whose program crashes, or whose Wine dies,
# fails. bash's status of 128+N is either signal N or a Windows exit code of
# 128+N (an unhandled divide by zero ends with 148, a stack overflow with
# 253), so perl runs Wine and says which: it exits as Wine did and writes the
# number of the signal that ended Wine, if one did, into the file named first.
# The output is kept for the debugger's report of a crash.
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
name=$(basename "$program" .exe)
for argument in "$@"; do
  case $argument in --gtest_filter=*) name+=.${argument#--gtest_filter=} ;; esac
done

# What GoogleTest's report says: "passed", or why the cases did not pass;
# `died` says why when the report is missing or not whole.
verdict="" died=""
if [ -n "$googletest" ]; then
  if [ ! -e "$report" ]; then
    died="GoogleTest wrote no report: the program died before its cases had ended"
  elif ! counts=$(cmake "-DREPORT=$report" -P "$scripts/gtest-report.cmake" 2>&1); then
    died="GoogleTest's report is cut short: the program died while writing it"
  else
    read -r ran failed <<<"$counts"
    if [ "$failed" -gt 0 ]; then
      verdict="GoogleTest's report says that $failed case(s) failed"
    elif [ "$ran" -eq 0 ]; then
      verdict="GoogleTest's report says that no case ran"
    else
      verdict=passed
    fi
  fi
  verdict=${died:-$verdict}
fi
# On a busy machine Wine now and then reports the exit code 0 for a program
# that died of an unhandled exception, after its debugger's report; the
# report of a GoogleTest program tells such a death too.
if [ "$status" -eq 0 ]; then
  lost=""
  if grep -q '^Unhandled exception: ' "$output"; then
    lost="the debugger reported an unhandled exception"
  elif [ -n "$verdict" ] && [ "$verdict" != passed ]; then
    lost=$verdict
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
  if [ "$verdict" = passed ]; then
    echo "wine-run: $name: GoogleTest's report says that its cases passed, then its Wine" \
      "process died by signal $number (SIG$(kill -l "$number")); the case fails" >&2
    echo "$name" >>"$(vis_deaths_log)"
  else
    echo "wine-run: $name: its Wine process died by signal $number (SIG$(kill -l "$number"))" >&2
  fi
elif [ "$status" -ne 0 ] && [ -n "$died" ]; then
  echo "wine-run: $name: exit code $status, and $died" >&2
fi
exit "$status"
