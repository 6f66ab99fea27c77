#!/usr/bin/env bash
# Builds everything (the reader, the toolkit and the sample issue) and starts
# the reader on the sample issue. Extra arguments go to korvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
dir=build/default/magazine
[ -f "$dir/korvex1.dat" ] || dir=tests/data/fixture
exec build/default/korvex -C "$dir" "$@"
