#!/usr/bin/env bash
# Fails when a C++ source differs from what .clang-format makes of it, and
# prints the command that formats the files that drift.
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
echo "check-format: ${#files[@]} files formatted as .clang-format says"
