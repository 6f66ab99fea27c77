#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what reading needs (the reader, the toolkit and the sample issue,
# not the tests, benchmarks or fuzz targets) and starts the reader on the
# sample issue. Extra arguments go to korvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"
exec build/run/korvex -C build/run/magazine "$@"
