#!/usr/bin/env bash
# Builds the three skin builds and the reference host, then runs both modules
# of each build on the host's music signal and saves screenshots of them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
cmake --build build -j"$(nproc)"

export VIS_BUILD="$PWD/build"
source scripts/wine-env.sh

host=build/host/refhost.exe
for variant in A B C; do
  dll="build/dist/$variant/vis_qz.dll"
  out="screenshots/$variant"
  rm -rf "$out"
  mkdir -p "$out"
  echo
  echo "== Build $variant"
  wine "$host" "$dll" --list
  for module in 0 1; do
    # 100 frames of 25 ms: two and a half seconds a module.
    if ! wine "$host" "$dll" --module "$module" --frames 100 --capture 30,60,100 --out "$out"; then
      echo "module $module of build $variant did not run (see above)"
    fi
  done
done

echo
echo "Screenshots: $PWD/screenshots"
