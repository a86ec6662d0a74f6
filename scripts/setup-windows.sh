#!/usr/bin/env bash
# Installs the Debian packages the Windows cross builds and their tests under wine need (only
# those missing): mingw-w64 in its posix flavour, GoogleTest's sources, wine64, Xvfb, zip.
set -euo pipefail
packages=(cmake ninja-build gettext libfmt-dev nlohmann-json3-dev googletest g++-mingw-w64-x86-64-posix
          g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
          xvfb xauth zip)
"$(dirname "${BASH_SOURCE[0]}")"/install-packages.sh "${packages[@]}"
