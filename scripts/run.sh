#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs quorvel-check with the given
# arguments (for example: scripts/run.sh --log-dir . capture.dv).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target quorvel-check >/dev/null
exec "$here/build/cli/quorvel-check" "$@"
