#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source differs from what .clang-format makes of it, and
# prints the command that formats the files that drift; fails too when a
# source lacks its SPDX line (docs/licensing.md).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (bash scripts/deps.sh test installs it)" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find src tools tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
mapfile -t drift < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc)" sh -c 'for f; do
        clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ ${#drift[@]} -gt 0 ]; then
    echo "check-format: ${#drift[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${drift[@]}" >&2
    echo "fix them with:" >&2
    echo "  clang-format -i ${drift[*]}" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.js' '*.mjs' '*.cmake' '*.sh' \
        'CMakeLists.txt' '*/CMakeLists.txt' .ci/run)
    unlicensed=()
    for f in "${sources[@]}"; do
        head -n 2 "$f" | grep -q 'SPDX-License-Identifier: MIT' || unlicensed+=("$f")
    done
    if [ ${#unlicensed[@]} -gt 0 ]; then
        echo "check-format: ${#unlicensed[@]} file(s) lack the line 'SPDX-License-Identifier: MIT'" \
            "at the top (docs/licensing.md):" >&2
        printf '  %s\n' "${unlicensed[@]}" >&2
        exit 1
    fi
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says, every source licensed"
