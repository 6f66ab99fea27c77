#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's tour as an animated WebP, against the GIF of the same run and
# against img2webp (Debian's webp) given the same frames and durations, at
# its default effort and at its smallest (-lossless -m 6 -min_size).
# Usage: bench/record/webp_size.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
korvex=$build/korvex
frames=$build/bench/record/korvex_webp_frames
command -v img2webp >/dev/null || { echo "img2webp is missing (scripts/deps.sh bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tour=(--headless -C "$build/magazine" --keys-file "$root/docs/tour.keys" --key-delay 1500
      --record-hold 3000)
# Processor seconds (user and system) of a command.
cpu() { /usr/bin/time -f '%U %S' -o "$work/t" "$@" >/dev/null 2>&1; awk '{print $1 + $2}' "$work/t"; }
gif_s=$(cpu "$korvex" "${tour[@]}" --record "$work/tour.gif")
webp_s=$(cpu "$korvex" "${tour[@]}" --record "$work/tour.webp")
"$frames" "$work/tour.webp" "$work/frames" >"$work/list"
args=()
while read -r file ms; do args+=(-d "$ms" -lossless "$file"); done <"$work/list"
default_s=$(cpu img2webp -loop 0 "${args[@]}" -o "$work/default.webp")
args=()
while read -r file ms; do args+=(-d "$ms" -lossless -m 6 "$file"); done <"$work/list"
small_s=$(cpu img2webp -loop 0 -min_size "${args[@]}" -o "$work/small.webp")

size() { stat -c %s "$1"; }
small=$(size "$work/small.webp")
printf '%-44s %10s %8s %8s\n' "README tour ($(wc -l <"$work/list") frames)" bytes "x small" "cpu s"
row() { awk -v n="$1" -v b="$(size "$2")" -v s="$small" -v t="$3" \
    'BEGIN { printf "%-44s %10d %8.3f %8.2f\n", n, b, b / s, t }'; }
row "korvex --record tour.gif" "$work/tour.gif" "$gif_s"
row "korvex --record tour.webp" "$work/tour.webp" "$webp_s"
row "img2webp -lossless (default effort)" "$work/default.webp" "$default_s"
row "img2webp -lossless -m 6 -min_size" "$work/small.webp" "$small_s"
