#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's figures side by side in one run under one Xvfb (Mesa's
# software OpenGL, as on virtual machines and remote X): korvex, a baseline
# korvex if KORVEX_BENCH_BASELINE names one, and dosbox running a tiny mode
# 12h program (needs dosbox and nasm: scripts/deps.sh bench installs them).
# Usage: bench/window/side_by_side.sh [build folder] [benchmark filter]
set -euo pipefail
build=${1:-build/default}
filter=${2:-.}
bench="$build/bench/window/korvex_process_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" \
    "$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true
