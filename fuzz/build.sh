#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 into BUILD_DIR (default: build-fuzz at the top of the
# tree), installing clang and its fuzzer runtime first when they are missing.
# Usage: fuzz/build.sh [BUILD_DIR]
#   FUZZ_ADDRESS=OFF leaves the address sanitizer out, for long runs at many times the speed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
packages=(clang-14 libclang-rt-14-dev)
scripts/install-packages.sh "${packages[@]}"
build=${1:-build-fuzz}
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DQUORVEL_FUZZ_ADDRESS="${FUZZ_ADDRESS:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"
