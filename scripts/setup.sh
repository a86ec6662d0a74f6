#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing).
set -euo pipefail
packages=(g++ cmake ninja-build gettext pkg-config libfmt-dev nlohmann-json3-dev libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev
          libavformat-dev libavcodec-dev libswscale-dev libssl-dev xvfb xauth clang-format-14 bash-completion
          dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi)
"$(dirname "${BASH_SOURCE[0]}")"/install-packages.sh "${packages[@]}"
