#!/usr/bin/env bash
# Installs the Debian packages the Windows cross builds and their tests under wine need (only
# those missing): mingw-w64 in its posix flavour, GoogleTest's sources, wine64, Xvfb, zip.
set -euo pipefail
packages=(cmake ninja-build libfmt-dev googletest g++-mingw-w64-x86-64-posix
          g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
          xvfb xauth zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
