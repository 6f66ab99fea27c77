#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes N issues for the shelf benchmark from the starter issue: each of its
# three articles replaced by generated text (about 1.5 KB each, words made
# of syllables, the same for the same N), and one word that only that
# article holds (q<issue>x<article>), built into WORK/issues/NNNN.
# Usage: bench/shelf/make_issues.sh KORVEX_PACK WORK N
set -euo pipefail
pack="$1" work="$2" count="${3:-1000}"
mkdir -p "$work/src" "$work/issues"
[ -d "$work/starter" ] || "$pack" new "$work/starter" >/dev/null

make_one() {
    local pack="$1" work="$2" n="$3" id
    id=$(printf '%04d' "$n")
    [ -f "$work/issues/$id/korvex3.dat" ] && return 0
    rm -rf "$work/src/$id"
    cp -r "$work/starter" "$work/src/$id"
    sed -i "s/#1/#$n/" "$work/src/$id/contents.txt"
    for a in 0 1 2; do
        awk -v seed=$((n * 3 + a)) -v issue="$n" -v art="$a" 'BEGIN {
            split("ka ro mi tu ve lo sa ne pi da gu ri fo ze ba", syl, " ")
            srand(seed)
            printf "Generated article %d of issue %d\n\n", art + 1, issue
            for (line = 0; line < 24; line++) {
                text = ""
                while (length(text) < 58) {
                    w = ""
                    k = 2 + int(rand() * 3)
                    for (j = 0; j < k; j++) w = w syl[1 + int(rand() * 15)]
                    text = text (text == "" ? "" : " ") w
                }
                if (line == 12) text = text " q" issue "x" art
                print text
            }
        }' >"$work/src/$id/articles/00$a.txt"
    done
    "$pack" build "$work/src/$id" "$work/issues/$id" >/dev/null
}
export -f make_one
seq 1 "$count" | xargs -P "${KORVEX_JOBS:-6}" -I{} bash -c 'make_one "$@"' _ "$pack" "$work" {}
