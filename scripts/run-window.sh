#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and opens its window on the current
# X display. Drop DV files onto the window to check them; the report logs and settings.ini
# go next to the program, in build/cli/ beside quorvel-check.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-window.sh: no display (DISPLAY is not set); run it from a desktop session" >&2
  exit 2
fi
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target quorvel >/dev/null
exec "$here/build/cli/quorvel"
