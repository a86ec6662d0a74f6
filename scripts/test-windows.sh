#!/usr/bin/env bash
# Builds the 64-bit Windows programs and tests with warnings as errors and runs the tests under
# wine64 (the window test on an Xvfb display), in a wine prefix of its own that is removed
# afterwards; then builds and links the 32-bit programs, which this machine cannot run.
# Usage: scripts/test-windows.sh [BUILD_DIR]  (the 32-bit build goes to BUILD_DIR-win32)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build-win64}
"$here/scripts/setup-windows.sh"

cmake -S "$here" --preset win64 -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or Gecko installer prompts
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# An installed UTF-8 locale: wine names the files on the Linux side in its character set,
# and takes the user's Windows locale (en-US here) from it.
export LC_ALL=C.UTF-8
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
# A test that fails is run once more: wine now and then fails to start a program at all (exit
# at once, no output); a test that fails twice fails the run.
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 --repeat until-pass:2
# The date, time and decimal separator of another user locale: wine takes ru-RU from LC_ALL,
# whether or not the Linux side has that locale.
(cd "$build/cli" && LC_ALL=ru_RU.UTF-8 "$wine" ./quorvel_tests.exe --gtest_filter='LogFileName.*' \
  --gtest_brief=1)

cmake -S "$here" --preset win32 -B "$build-win32" >/dev/null
cmake --build "$build-win32" -j"$(nproc)" --target quorvel quorvel-check
