#!/usr/bin/env bash
# Cross-builds quorvel.exe (the window), quorvel-check.exe, quorvel-merge.exe and quorvel-split.exe
# (raw DV pieces only: no libavformat for Windows) for 64-bit and
# 32-bit Windows, statically linked, and packs each set into a zip of its own in dist/:
#   dist/quorvel-<version>-win64.zip, dist/quorvel-<version>-win32.zip
# Each zip holds one folder with the four programs; they keep settings.ini and the report logs
# in that folder. Usage: scripts/build-windows.sh [extra cmake options...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup-windows.sh"
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
mkdir -p "$here/dist"
for target in win64:x86_64 win32:i686; do
  name=${target%%:*} arch=${target#*:}
  build="$here/build-$name"
  # The presets' configurations, without the tests: only the programs are packed.
  cmake -S "$here" --preset "$name" -B "$build" -DQUORVEL_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quorvel quorvel-check quorvel-merge quorvel-split
  stage=$(mktemp -d)
  folder="$stage/quorvel-$version-$name"
  mkdir "$folder"
  for exe in quorvel quorvel-check quorvel-merge quorvel-split; do
    "$arch-w64-mingw32-strip" -o "$folder/$exe.exe" "$build/cli/$exe.exe"
  done
  rm -f "$here/dist/quorvel-$version-$name.zip"
  (cd "$stage" && zip -q -r -X "$here/dist/quorvel-$version-$name.zip" "quorvel-$version-$name")
  rm -rf "$stage"
  echo "dist/quorvel-$version-$name.zip"
done
