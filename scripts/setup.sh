#!/usr/bin/env bash
# Installs what the build, the demo and the tests need, from Debian's
# packages (Debian 12), among them clang-format 14, the version that the
# tree's layout is checked with. Idempotent: does nothing when everything is
# present.
set -euo pipefail

packages=(g++ cmake make g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32:i386 xvfb xauth googletest libstb-dev clang-format-14
          nsis imagemagick locales zip procps)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
