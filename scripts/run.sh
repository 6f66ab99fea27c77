#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what reading needs (the reader, the toolkit and the sample issue,
# not the tests, benchmarks or fuzz targets) and starts the reader on the
# sample issue: in a window, or in this terminal where there is no display.
# Extra arguments go to korvex. The programs stay in build/run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Neither a display nor a terminal to read in, and no other front end asked
# for: say so before the build rather than after it.
front_named=no
for arg in "$@"; do
    case $arg in --headless | --terminal* | -h | --help | --version) front_named=yes ;; esac
done
if [ "$front_named" = no ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
    ! { [ -t 0 ] && [ -t 1 ]; }; then
    echo "run.sh: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)," \
        "and standard input and output are not a terminal to read in; for a script, pass" \
        "--headless and a key script (run.sh --headless --keys \"2 Esc\")" >&2
    exit 6
fi

bash scripts/deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"
cat >&2 <<EOT
run.sh: in build/run: korvex (the reader), korvex-pack (the toolkit), magazine/ (the sample)
run.sh: to call them by name: export PATH="$PWD/build/run:\$PATH"
EOT
exec build/run/korvex -C build/run/magazine "$@"
