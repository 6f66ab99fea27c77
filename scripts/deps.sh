#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/deps.sh [run|test|web|bench]
set -euo pipefail

# Reading (run): what the reader, the toolkit and the sample issue need.
packages=(cmake g++ make pkg-config libsdl2-dev libspng-dev libcli11-dev)
# The toolkit puts article text in Unicode's composed form.
packages+=(libutf8proc-dev)
# It letters section strips in a TrueType or OpenType font through FreeType.
packages+=(libfreetype-dev)
# Issues as one zip file.
packages+=(libarchive-dev)
# The window benchmarks' yardstick (bench/window/side_by_side.sh): never a
# test or CI dependency.
if [ "${1:-run}" = bench ]; then
    packages+=(libbenchmark-dev libx11-dev xvfb xdotool xauth dosbox nasm)
    # The recording benchmarks: the yardstick for the animated WebP (img2webp) and
    # the processor time of whole runs.
    packages+=(webp time)
fi
if [ "${1:-run}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev zlib1g-dev liblz4-dev)
    # The tests read recorded GIFs back with giflib, WebPs with libwebp.
    packages+=(libgif-dev libwebp-dev)
    packages+=(xvfb xdotool xauth clang clang-format libclang-rt-14-dev)
    # The window tests read the window's title with xprop.
    packages+=(x11-utils)
    # The terminal front end's tests.
    packages+=(tmux)
    # A font file for the strip lettering's tests.
    packages+=(fonts-dejavu-core)
    # The install tree and the Debian package.
    packages+=(dpkg-dev lintian desktop-file-utils man-db)
fi
# The reader for the browser and its tests (scripts/web_test.sh).
if [ "${1:-run}" = web ]; then
    packages=(emscripten chromium)
    command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "korvex: missing packages; install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "korvex: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
