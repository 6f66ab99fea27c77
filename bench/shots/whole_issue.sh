#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole sample issue toured at detail level 2 (bench/record/whole_issue.keys,
# 0.3 s a key), headless, with --trace and with --shots: processor time and
# bytes written, by this build and by KORVEX_BENCH_BASELINE (another korvex
# binary) when that is set, each pair taken in turn, ROUNDS times (default 3).
# Against the baseline the traces must be the same bytes and the shots the
# same pictures (korvex_same_pictures).
# Usage: bench/shots/whole_issue.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
keys=$root/bench/record/whole_issue.keys
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readers=("$build/korvex")
[ -n "${KORVEX_BENCH_BASELINE:-}" ] && readers+=("$KORVEX_BENCH_BASELINE")

# Processor seconds (user + system) of one run with these options.
run() {
    local reader=$1
    shift
    /usr/bin/time -f '%U %S' -o "$work/t" "$reader" --headless -C "$build/magazine" \
        --keys-file "$keys" --key-delay 300 "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.3f", $1 + $2 }' "$work/t"
}

echo "load: $(uptime | sed 's/.*load average/load average/')"
printf '%-9s %-6s %8s %12s\n' reader run "cpu s" bytes
for round in $(seq "$rounds"); do
    for what in trace shots; do
        for i in "${!readers[@]}"; do
            tag=$([ "$i" = 0 ] && echo korvex || echo baseline)
            out=$work/$tag-$what
            rm -rf "$out" && mkdir -p "$out"
            case $what in
            trace) s=$(run "${readers[$i]}" --trace "$out/trace.txt") ;;
            shots) s=$(run "${readers[$i]}" --shots "$out/shots") ;;
            esac
            bytes=$(find "$out" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
            extra=""
            [ "$what" = shots ] && extra=$(awk -v s="$s" -v n="$(ls "$out/shots" | wc -l)" \
                'BEGIN { printf "  (%d PNGs, %.3f ms a PNG with the run)", n, 1000 * s / n }')
            printf '%-9s %-6s %8s %12s%s\n' "$tag" "$what" "$s" "$bytes" "$extra"
        done
    done
done
echo "load: $(uptime | sed 's/.*load average/load average/')"
if [ ${#readers[@]} = 2 ]; then
    cmp -s "$work/korvex-trace/trace.txt" "$work/baseline-trace/trace.txt" &&
        echo "the traces are the same bytes" || echo "the traces differ"
    "$build/bench/shots/korvex_same_pictures" "$work/korvex-shots/shots" \
        "$work/baseline-shots/shots" | tail -1
fi
