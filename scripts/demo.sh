#!/usr/bin/env bash
# Builds the reference host and every skin build's DLL, and nothing else;
# then runs both modules of each build on the host's music signal and saves
# screenshots of them into screenshots/<build>/, and writes the README's
# pictures into docs/. Each DLL runs from a copy of its own, as from a
# player's folder, so that its plugin.ini goes there and the build folder's
# DLLs stay as built. VIS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/configure.sh
vis_quietly "$VIS_BUILD/demo-build.log" vis_build_host_and_dlls || exit 1

source scripts/wine-env.sh

host="$VIS_BUILD/host/refhost.exe"
mapfile -t builds <"$VIS_BUILD/generated/builds.txt" # the letters, from each build's variant.h
work=$(mktemp -d)
vis_on_exit 'rm -rf "$work"'
failed=0 # a module that does not run fails the demo, after the others ran
for variant in "${builds[@]}"; do
  # refhost.exe runs a copy of the DLL from a player folder of its own.
  dll=("$VIS_BUILD/dist/$variant/vis_qz.dll" --player-folder "Z:$work/screenshots-$variant")
  out="screenshots/$variant"
  rm -rf "$out"
  mkdir -p "$out"
  echo
  echo "== Build $variant"
  wine "$host" "${dll[@]}" --list
  for module in 0 1; do
    # 100 frames of 25 ms: two and a half seconds a module.
    if ! wine "$host" "${dll[@]}" --module "$module" --frames 100 --capture 30,60,100 --out "$out"; then
      echo "module $module of build $variant did not run (see above)" >&2
      failed=1
    fi
  done
done

# The README's pictures: both modules of each build at frame 60 of the music,
# the first build's Analyzer at double size (a main window wider than 400
# pixels, where the plug-in draws every pixel as a 2x2 block), and an animated
# GIF of the last build's Analyzer at double size from 120 consecutive frames. A frame
# depends only on its number, and each DLL runs from a folder of its own
# without a settings file, so a rerun writes the same bytes.
echo
echo "== Pictures for the README (docs/)"
double=100,100,600,216
shoot() { # variant, name, refhost options...
  local variant=$1 name=$2
  shift 2
  wine "$host" "$VIS_BUILD/dist/$variant/vis_qz.dll" --player-folder "Z:$work/$name" "$@" \
    --out "$work/shots" --name "$name" >/dev/null
}
mkdir -p docs
for variant in "${builds[@]}"; do
  shoot "$variant" "${variant}_analyzer" --module 0 --frames 60 --capture 60
  shoot "$variant" "${variant}_vu_meter" --module 1 --frames 60 --capture 60
done
first_build=${builds[0]} last_build=${builds[${#builds[@]} - 1]}
shoot "$first_build" "${first_build}_analyzer_double" --module 0 --frames 60 --capture 60 --rect "$double"
# Scaled up by sampling, never smoothed, so that every pixel shows as a
# block; PNGs without dates, so that a rerun writes the same bytes.
enlarge() { # name, factor
  convert "$work/shots/$1_frame060.png" -sample "$2"00% -strip \
    -define png:exclude-chunks=date,time "docs/$1.png"
}
for variant in "${builds[@]}"; do
  enlarge "${variant}_analyzer" 3
  enlarge "${variant}_vu_meter" 3
done
enlarge "${first_build}_analyzer_double" 2

first=41 last=160
shoot "$last_build" gif --module 0 --frames "$last" --capture "$(seq -s, "$first" "$last")" --rect "$double"
# GIF delays are in hundredths of a second: 2 and 3 in turn keep the frames'
# 25 ms on average. The frames hold fewer than 256 colours together; without
# dithering each keeps its exact pixels.
frames=()
for frame in $(seq "$first" "$last"); do
  frames+=(-delay $((2 + frame % 2)) "$work/shots/gif_frame$(printf %03d "$frame").png")
done
convert "${frames[@]}" -loop 0 +dither -layers Optimize docs/analyzer.gif
size=$(stat -c %s docs/analyzer.gif)
if [ "$size" -ge 1048576 ]; then
  echo "demo: docs/analyzer.gif has $size bytes, more than 1 MB" >&2
  exit 1
fi
ls -l docs

echo
echo "Screenshots: $PWD/screenshots"
exit "$failed"
