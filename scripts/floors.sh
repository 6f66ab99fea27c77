#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the house from its includes: every folder of src/ on its floor
# (docs/architecture.md), the includes between folders counted floor to
# floor, and each include that runs up a floor named. Fails when more than
# the magazine's own cross-calls run up (at most two), when one of them
# starts in a backend or the host layer, when a file includes a folder of
# its own floor (two backends, say), or when a backend or the host layer
# includes what it may not.
#
# Usage: scripts/floors.sh [-q]    -q: only the verdict (and any fault)
set -euo pipefail
cd "$(dirname "$0")/.."
quiet=${1:-}

# The floors, from the top down; a folder of backends/ is a room of its own.
floors=(
    "front authoring"
    "app backends/headless backends/window backends/terminal backends/web"
    "menu formats"
    "reader textmode hwreport record"
    "display oracle"
    "archive"
    "state host image zip"
    "platform"
    "util"
)
declare -A floor_of
for ((i = 0; i < ${#floors[@]}; i++)); do
    for room in ${floors[i]}; do floor_of[$room]=$((${#floors[@]} - 1 - i)); done
done

# The room of a path under src/: its first folder, or backends/NAME.
room_of() {
    local p=$1
    case "$p" in
        backends/*) p=${p#backends/}; echo "backends/${p%%/*}" ;;
        *) echo "${p%%/*}" ;;
    esac
}

# What a backend and the host layer may include beside their own room.
backend_may='^(host|platform|image|record|util)/|^display/font\.h$'
host_may='^(platform|util)/'

up=() sideways=() faults=() edges=()
while IFS= read -r file; do
    from=$(room_of "${file#src/}")
    if [ -z "${floor_of[$from]:-}" ]; then
        faults+=("$file: the folder '$from' is on no floor (add it to scripts/floors.sh and docs/architecture.md)")
        continue
    fi
    while IFS= read -r inc; do
        to=$(room_of "$inc")
        [ "$to" = "$from" ] && continue
        if [ -z "${floor_of[$to]:-}" ]; then
            faults+=("$file includes $inc, of no floor")
            continue
        fi
        edges+=("$from -> $to")
        if [ "${floor_of[$to]}" -gt "${floor_of[$from]}" ]; then
            up+=("$file -> $inc")
        elif [ "${floor_of[$to]}" -eq "${floor_of[$from]}" ]; then
            sideways+=("$file -> $inc")
        fi
        case "$from" in
            backends/*) [[ "$inc" =~ $backend_may ]] || faults+=("$file: a backend includes $inc") ;;
            host) [[ "$inc" =~ $host_may ]] || faults+=("$file: the host layer includes $inc") ;;
        esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

for u in "${up[@]}"; do
    case "$u" in
        src/backends/* | src/host/*) faults+=("$u: runs up from a backend or the host layer") ;;
    esac
done
[ ${#up[@]} -le 2 ] || faults+=("${#up[@]} includes run up a floor; the house allows two")
for s in "${sideways[@]}"; do faults+=("$s: a room of the same floor"); done

if [ "$quiet" != -q ]; then
    echo "The house from its includes (includes between folders, to the floors below):"
    for ((i = 0; i < ${#floors[@]}; i++)); do
        printf '  %d  %s\n' $((${#floors[@]} - 1 - i)) "${floors[i]}"
        for room in ${floors[i]}; do
            line=$(printf '%s\n' "${edges[@]}" | sed -n "s|^$room -> ||p" | sort | uniq -c |
                awk '{printf "%s%s %s", sep, $2, $1; sep=", "}')
            [ -n "$line" ] && printf '       %-20s -> %s\n' "$room" "$line"
        done
    done
    echo "Includes that run up a floor: ${#up[@]}"
    for u in "${up[@]}"; do echo "  $u"; done
fi
if [ ${#faults[@]} -gt 0 ]; then
    printf 'floors: %s\n' "${faults[@]}" >&2
    exit 1
fi
echo "floors: ${#up[@]} include(s) run up a floor (the magazine's own cross-calls), none from a backend or the host layer"
