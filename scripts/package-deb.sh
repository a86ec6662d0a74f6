#!/usr/bin/env bash
# Builds the Debian package dist/quorvel_<version>_<arch>.deb with CPack: installed into /usr,
# compiled with Debian's hardening flags (dpkg-buildflags), the dependencies on shared
# libraries worked out by dpkg-shlibdeps. Usage: scripts/package-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
scripts/install-packages.sh dpkg-dev file
build=${1:-build-deb}
# Debian's compiler and linker flags with all hardening; CMake reads no CPPFLAGS, so the
# preprocessor's (_FORTIFY_SOURCE) go with the compiler's. They count only when the folder is
# configured for the first time.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# The packaged programs find their settings and logs by the folder they are installed in.
cmake --preset release -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_BUILD_TESTS=OFF \
  -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "dist/quorvel_${version}_$(dpkg --print-architecture).deb"
