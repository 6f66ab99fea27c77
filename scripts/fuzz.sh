#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each one for a while
# with its seed corpus, then prints a line per target: executions,
# coverage (libFuzzer's cov: and ft:) and the result. Exits non-zero when
# a target crashed, hung, leaked or ran out of memory; the input that did
# it is kept in build/fuzz/artifacts/.
#
# Usage: scripts/fuzz.sh [--build-only | --no-build] [--within TOTAL] [SECONDS] [TARGET...]
#   --build-only            build the targets (and the issue they read), run none
#   --no-build              run the targets as last built
#   --within TOTAL          run them all within about TOTAL seconds: each target
#                           gets SECONDS or its share of TOTAL (the targets
#                           that run at once times TOTAL, over the targets),
#                           whichever is less, but at least 10 s
#   SECONDS                 how long each target runs (default 30)
#   TARGET                  names such as decrunch or reader (default: all)
#   KORVEX_FUZZ_WORKERS=N   processes per target (default 1); their
#                           executions are added up
#   KORVEX_FUZZ_PARALLEL=N  targets run at once (default: the cores, at most 8)
#   KORVEX_FUZZ_BUILD=DIR   the build folder (default build/fuzz)
#   KORVEX_FUZZ_ISSUE=DIR   the built sample issue the reader target reads
#                           (default: built by this tree's korvex-pack)
#
# New inputs go to build/fuzz/corpus/NAME; the seeds in fuzz/corpus/NAME are
# read, never written. Reproduce a failure with
#   build/fuzz/fuzz/NAME_fuzz build/fuzz/artifacts/NAME-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

mode=all
case "${1:-}" in
    --build-only) mode=build; shift ;;
    --no-build) mode=run; shift ;;
esac
within=
if [ "${1:-}" = --within ]; then
    within=${2:-}
    shift 2 || shift
    case "$within" in
        '' | *[!0-9]*) echo "fuzz.sh: --within needs a whole number of seconds, not '$within'" >&2; exit 2 ;;
    esac
fi
seconds=${1:-30}
[ $# -gt 0 ] && shift
case "$seconds" in
    '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
build=${KORVEX_FUZZ_BUILD:-build/fuzz}
cores=$(nproc)
workers=${KORVEX_FUZZ_WORKERS:-1}
parallel=${KORVEX_FUZZ_PARALLEL:-$((cores < 8 ? cores : 8))}

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (bash scripts/deps.sh test installs it)" >&2
    exit 1
fi

if [ "$mode" != run ]; then
    echo "== building the fuzz targets in $build"
    CC=clang CXX=clang++ cmake -S . -B "$build" -DKORVEX_FUZZ=ON -DKORVEX_SANITIZE=ON \
        -DKORVEX_BUILD_MAGAZINE=OFF -DKORVEX_BUILD_BENCH=OFF -DKORVEX_BUILD_SDL=OFF \
        -DKORVEX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" >/dev/null
    # The reader target reads the sample issue: one built elsewhere (the
    # archives are the same bytes whichever build made them), or else one
    # built by this tree's toolkit.
    if [ -n "${KORVEX_FUZZ_ISSUE:-}" ]; then
        cmake --build "$build" -j"$cores" --target korvex_fuzz_all >/dev/null
    else
        cmake --build "$build" -j"$cores" --target korvex_fuzz_all korvex-pack >/dev/null
        if [ -f magazine/contents.txt ]; then
            "$build/korvex-pack" build magazine "$build/magazine" >/dev/null
        fi
    fi
    [ "$mode" = build ] && exit 0
fi
if [ -z "${KORVEX_FUZZ_ISSUE:-}" ] && [ -f "$build/magazine/korvex1.dat" ]; then
    export KORVEX_FUZZ_ISSUE="$PWD/$build/magazine"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*_fuzz.cpp; do
        n=${f##*/}
        targets+=("${n%_fuzz.cpp}")
    done
fi

logs="$build/logs"
mkdir -p "$logs" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target; its worker logs go to $logs/NAME.N.log.
run_target() {
    local name=$1 bin="$build/fuzz/${1}_fuzz" corpus="$build/corpus/$1" seeds="fuzz/corpus/$1"
    mkdir -p "$corpus" "$seeds"
    rm -f "$logs/$name".*.log
    local common=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1
                  -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds")
    if [ "$workers" -gt 1 ]; then
        local pids=() i
        for ((i = 0; i < workers; i++)); do
            "$bin" "${common[@]}" >"$logs/$name.$i.log" 2>&1 &
            pids+=($!)
        done
        local rc=0
        for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
        return $rc
    fi
    "$bin" "${common[@]}" >"$logs/$name.0.log" 2>&1
}

# Sums the executions of a target's workers and takes the highest cov: and
# ft:; names the first fault any worker met.
report() {
    local name=$1 rc=$2 execs=0 cov=0 ft=0 result=ok log e c f
    for log in "$logs/$name".*.log; do
        e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        [ -z "$e" ] && e=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
        execs=$((execs + ${e:-0}))
        c=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
        f=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
        [ "${c:-0}" -gt "$cov" ] && cov=$c
        [ "${f:-0}" -gt "$ft" ] && ft=$f
        if [ "$result" = ok ]; then
            if grep -q 'ERROR: LeakSanitizer' "$log"; then result=LEAK
            elif grep -q 'ERROR: libFuzzer: timeout\|ALARM: working on the last Unit' "$log"; then result=HANG
            elif grep -q 'out-of-memory\|malloc(.*) exceeds limit' "$log"; then result=OOM
            elif grep -q 'ERROR: \|runtime error\|fuzz check failed\|deadly signal' "$log"; then result=CRASH
            fi
        fi
    done
    [ "$result" = ok ] && [ "$rc" -ne 0 ] && result="FAILED (status $rc)"
    printf '%-22s %14s %8s %8s  %s\n' "$name" "$execs" "$cov" "$ft" "$result"
    [ "$result" = ok ]
}

if [ -n "$within" ]; then
    # The targets run in rounds of $parallel; each round gets its share.
    rounds=$(((${#targets[@]} + parallel - 1) / parallel))
    share=$((within / rounds))
    [ "$share" -lt 10 ] && share=10
    [ "$share" -lt "$seconds" ] && seconds=$share
fi

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each ($workers worker(s), $parallel at once)"
for name in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/${name}_fuzz" ]; then
        echo "fuzz.sh: no fuzz target '$name'" >&2
        exit 2
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    ( rc=0; run_target "$name" || rc=$?; echo "$rc" >"$logs/$name.status" ) &
done
wait

printf '%-22s %14s %8s %8s  %s\n' target executions cov ft result
failed=0
for name in "${targets[@]}"; do
    report "$name" "$(cat "$logs/$name.status" 2>/dev/null || echo 1)" || failed=1
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz.sh: a target failed; its log is in $logs, the input in $build/artifacts" >&2
    exit 1
fi
