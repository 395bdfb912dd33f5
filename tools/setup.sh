#!/usr/bin/env bash
# Installs every build and test dependency on Debian 12 with apt-get. Idempotent and
# non-interactive: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    xz-utils dpkg-dev ca-certificates
    # what a JUCE plug-in build on Linux includes and links
    libasound2-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxrender-dev
    # the editor's tests open real windows on a virtual X display
    xvfb xauth
    # tools/test.sh checks the code format (.clang-format)
    clang-format
)
# npm fetches the label font's package (tools/setup-font.sh). Only when no npm is on the
# PATH: a Node.js install from elsewhere already brings its own and may conflict with Debian's.
command -v npm >/dev/null || PACKAGES+=(npm)

bash "$(dirname "$0")/apt-install.sh" setup "${PACKAGES[@]}"
