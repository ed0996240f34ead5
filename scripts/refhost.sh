#!/usr/bin/env bash
# The reference host, the player's side for any plug-in DLL, from a shell:
#   scripts/refhost.sh <plugin.dll> [options of refhost.exe, see --help]
# for example
#   scripts/refhost.sh build/dist/A/vis_qz.dll --wav music.wav --frames 120 --out shots/
# Paths are taken from the folder the command is started in. It builds the
# reference host and the DLLs when needed, and runs refhost.exe under Wine on
# the user's display, or on a virtual one of its own where there is none, in
# a Wine prefix of its own made from the build's prepared one (wine-env.sh:
# no stop stalls). Beyond what refhost.exe does by itself:
# - without --module, --config or --list it runs each module of the DLL;
# - without --capture it saves each module's last frame;
# - without --player-folder it runs a copy of the DLL in a player folder of
#   its own, which goes at the end, so that no plugin.ini is left beside the
#   DLL given (--settings FILE then gives the copy a settings file);
# and at the end it says where the pictures went. VIS_BUILD names another
# build folder.
set -euo pipefail
export VIS_CALLER=${VIS_CALLER:-$PWD}
cd "$(dirname "$(realpath "$0")")/.."
source scripts/configure.sh
vis_quietly "$VIS_BUILD/refhost-build.log" vis_build_host_and_dlls || exit 1
host="$VIS_BUILD/host/refhost.exe"

args=("$@")
chosen="" runs_module="" capture="" player="" frames=120 out=.
for ((i = 0; i < ${#args[@]}; ++i)); do
  value=${args[i + 1]:-}
  case ${args[i]} in
  --module | --module=*) chosen=1 runs_module=1 ;;
  --config | --config=* | --list | --help) chosen=1 ;;
  --capture | --capture=*) capture=1 ;;
  --player-folder | --player-folder=*) player=1 ;;
  --frames) frames=$value ;;
  --frames=*) frames=${args[i]#--frames=} ;;
  --out) out=$value ;;
  --out=*) out=${args[i]#--out=} ;;
  esac
done

source scripts/wine-env.sh --functions
vis_env_exports
mkdir -p "$VIS_BUILD/tests/runs"
run=$(mktemp -d "$VIS_BUILD/tests/runs/refhost.XXXXXX")
vis_on_exit "vis_env_cleanup; rm -rf $(printf %q "$run")"
[ -n "${DISPLAY:-}" ] || vis_start_display
vis_ready_prefix
vis_run_prefix "$run"
vis_warm_wine

extra=()
[ -n "$player" ] || extra+=(--player-folder "Z:$run/player")
cd "$VIS_CALLER"
# refhost.exe with the arguments given and `extra`, its output also in
# $run/output; fails as refhost.exe does.
refhost() {
  wine "$host" "$@" "${extra[@]}" | tee "$run/output"
  return "${PIPESTATUS[0]}"
}

status=0 saved=0
if [ -n "$chosen" ]; then
  refhost "$@" || status=$?
  saved=$(grep -c '^saved ' "$run/output" || true)
else
  refhost "$@" --list || exit
  mapfile -t modules < <(sed -n 's/^  module \([0-9]*\): .*/\1/p' "$run/output")
  [ -n "$capture" ] || [ "$frames" = 0 ] || extra+=(--capture "$frames")
  for index in "${modules[@]}"; do
    refhost "$@" --module "$index" || status=$?
    saved=$((saved + $(grep -c '^saved ' "$run/output" || true)))
  done
fi
# Pictures come from module runs alone. The folder is the one given, from
# the caller's folder; a Windows path (a drive letter, backslashes) is Wine's
# to translate.
if [[ $out =~ ^[A-Za-z]: || $out == *\\* ]]; then
  folder=$(winepath -u "$out")
else
  folder=$(realpath -m -- "$out")
fi
if [ "$saved" -gt 0 ]; then
  echo "refhost.sh: $saved picture(s) in $folder"
elif [ -n "$runs_module" ] || [ -z "$chosen" ]; then
  echo "refhost.sh: no pictures (no frame of --capture was reached)"
fi
exit "$status"
