#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with warnings as errors, runs the tests.
# Usage: scripts/test.sh [BUILD_DIR] [--preset=NAME] [extra cmake options...]
#   NAME is one of CMakePresets.json's configurations (`cmake --list-presets`); release unless
#   given.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
build=${1:-build}
shift || true
preset=release
if [[ ${1:-} == --preset=* ]]; then
  preset=${1#--preset=}
  shift
fi
cmake --preset "$preset" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
