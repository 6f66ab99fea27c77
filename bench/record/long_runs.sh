#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole sample issue toured at detail level 2 (bench/record/whole_issue.keys:
# every article of every menu page to its end, 0.3 s a key), headless, as a
# process: processor time plain, with --record (GIF and WebP), --trace and
# --shots, and the size of what each writes; beside it the same runs of
# KORVEX_BENCH_BASELINE (another korvex binary) when that is set, each pair
# taken in turn. The baseline's outputs are compared with this build's: the
# trace must be the same bytes, the GIF the same pictures (here: the same
# bytes; bench/record compares nothing finer).
# KORVEX_BENCH_NO_WEBP=1 leaves the WebP out. (The baseline's WebP is not
# run: an older korvex may write a GIF whatever the name, or take minutes.)
# Usage: bench/record/long_runs.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
keys=$root/bench/record/whole_issue.keys
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readers=("$build/korvex")
[ -n "${KORVEX_BENCH_BASELINE:-}" ] && readers+=("$KORVEX_BENCH_BASELINE")

# Processor seconds (user and system) of one run of korvex with these options.
run() {
    local reader=$1 name=$2
    shift 2
    /usr/bin/time -f '%U %S' -o "$work/t" "$reader" --headless -C "$build/magazine" \
        --keys-file "$keys" --key-delay 300 "$@" >/dev/null 2>&1 || true
    awk -v n="$name" '{ printf "%s %.3f\n", n, $1 + $2 }' "$work/t"
}

printf '%-10s %-12s %10s %14s\n' reader run "cpu s" bytes
runs=(plain gif webp trace shots)
[ -n "${KORVEX_BENCH_NO_WEBP:-}" ] && runs=(plain gif trace shots)
for what in "${runs[@]}"; do
    for i in "${!readers[@]}"; do
        r=${readers[$i]}
        tag=$([ "$i" = 0 ] && echo korvex || echo baseline)
        [ "$what" = webp ] && [ "$i" != 0 ] && continue
        out=$work/$tag
        rm -rf "$out" && mkdir -p "$out"
        case $what in
        plain) line=$(run "$r" plain) ;;
        gif) line=$(run "$r" gif --record "$out/run.gif") ;;
        webp) line=$(run "$r" webp --record "$out/run.webp") ;;
        trace) line=$(run "$r" trace --trace "$out/trace.txt") ;;
        shots) line=$(run "$r" shots --shots "$out/shots") ;;
        esac
        bytes=$(du -sb "$out" | cut -f1)
        extra=""
        [ "$what" = shots ] && extra=$(awk -v s="${line#* }" -v n="$(ls "$out/shots" | wc -l)" \
            'BEGIN { printf "  (%d PNGs, %.2f ms a PNG with the run)", n, 1000 * s / n }')
        printf '%-10s %-12s %10s %14s%s\n' "$tag" "$what" "${line#* }" "$bytes" "$extra"
    done
    if [ ${#readers[@]} = 2 ]; then
        case $what in
        gif) cmp -s "$work/korvex/run.gif" "$work/baseline/run.gif" &&
            echo "           the GIFs are the same bytes" || echo "           the GIFs differ" ;;
        trace) cmp -s "$work/korvex/trace.txt" "$work/baseline/trace.txt" &&
            echo "           the traces are the same bytes" || echo "           the traces differ" ;;
        esac
    fi
done
