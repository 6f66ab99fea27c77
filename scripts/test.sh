#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the formatting, builds everything and runs the whole test suite
# through CTest: once in the optimised build with warnings as errors, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

echo "== formatting"
bash scripts/check-format.sh
jobs=$(nproc)

# The window tests need an X server. Each test process starts an Xvfb of its
# own (DISPLAY unset), so no test meets keys, NumLock or windows that a test
# before it left on a shared server, and none types into a desktop's session.
window_env=(env -u DISPLAY -u WAYLAND_DISPLAY)

echo "== optimised build, warnings as errors"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
ctest --preset ci -j"$jobs" -LE window
# The window tests drive a real X server with real-time keys: one at a
# time, and up to twice more (on a new server) if a race was lost.
"${window_env[@]}" ctest --preset ci -j1 -L window --repeat until-pass:3

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan-ci >/dev/null
cmake --build --preset asan-ci -j"$jobs"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset asan-ci -j"$jobs" -LE window
# The window tests run korvex against the desktop's own libraries (X11,
# D-Bus), which keep allocations to the end of the process: leak checks
# there would report those, not ours. One at a time, as above.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "${window_env[@]}" ctest --preset asan-ci -j1 -L window \
    --repeat until-pass:3

echo "== the reader in the browser"
bash scripts/web_test.sh

if [ -f scripts/fuzz.sh ]; then
    echo "== fuzz targets, a short run each"
    bash scripts/fuzz.sh "${KORVEX_FUZZ_SECONDS:-30}"
fi
