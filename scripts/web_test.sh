#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader in the browser: builds the `web` preset (warnings as errors),
# makes the sample issue's site with korvex-pack site, and drives Debian's
# Chromium headless through playwright-core against korvex --headless
# (tests/web/browser_test.mjs), then the page at phone to desktop sizes:
# touch, keys, announcements, faults, the address and find
# (tests/web/page_test.mjs). Needs the native build first (scripts/test.sh
# makes it; KORVEX_NATIVE_BUILD names another). Where Emscripten, Chromium
# or playwright-core cannot be had, it says so in one line and skips what
# needs them. As root it also installs the Debian package of the native
# build, with this web build's page in it, and opens the site its
# korvex-pack makes. With --build-only it builds the web preset and stops
# there.
set -euo pipefail
cd "$(dirname "$0")/.."
PLAYWRIGHT_VERSION=1.66.1
# The text pages' accessibility audit.
AXE_CORE_VERSION=4.11.0
native="${KORVEX_NATIVE_BUILD:-build/ci}"

bash scripts/deps.sh web || true
if ! command -v em++ >/dev/null; then
    echo "web build and browser tests skipped: Emscripten (em++) cannot be installed"
    exit 0
fi
echo "== the reader for the browser (web preset)"
cmake --preset web >/dev/null
cmake --build --preset web -j"${KORVEX_JOBS:-$(nproc)}"
[ "${1:-}" = --build-only ] && exit 0

if [ ! -x /usr/bin/chromium ] || ! command -v npm >/dev/null; then
    echo "browser tests skipped: Debian's chromium or npm cannot be installed"
    exit 0
fi
cache_root="${KORVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvex}"
# npm_package NAME VERSION: installs NAME@VERSION into its own folder of the
# cache (once) and prints the folder; fails when npm cannot.
npm_package() {
    local dir="$cache_root/$1-$2"
    if [ ! -f "$dir/node_modules/$1/package.json" ]; then
        npm install --prefix "$dir" --no-save --no-audit --no-fund --silent "$1@$2" >/dev/null 2>&1 ||
            return 1
    fi
    echo "$dir"
}
if ! cache="$(npm_package playwright-core "$PLAYWRIGHT_VERSION")"; then
    echo "browser tests skipped: playwright-core $PLAYWRIGHT_VERSION cannot be installed with npm"
    exit 0
fi

echo "== the reader in headless Chromium"
site="$(mktemp -d "${TMPDIR:-/tmp}/korvex-site.XXXXXX")"
trap 'rm -rf "$site"' EXIT
"$native/korvex-pack" site "$native/magazine" "$site" --web build/web/site >/dev/null
# The same issue in a folder of its own, for ?issue=.
mkdir "$site/issue-b"
cp "$native/magazine"/korvex?.dat "$site/issue-b/"
node tests/web/browser_test.mjs "$site" "$native/korvex" "$cache"
node tests/web/page_test.mjs "$site" "$native/magazine" "$native/korvex" "$cache"

echo "== a shelf in headless Chromium"
if axe="$(npm_package axe-core "$AXE_CORE_VERSION")"; then
    node tests/web/shelf_test.mjs "$native" build/web/site "$cache" "$axe"
else
    echo "shelf tests skipped: axe-core $AXE_CORE_VERSION cannot be installed with npm"
fi

# The Debian package of the native build with this web build's page in it
# (KORVEX_WEB_PAGE: the install rules change, nothing is built again),
# installed with dpkg -i and purged again: root only, and last, since it
# changes the system while it runs (tests/package/package_test.sh dpkg).
# The release preset packages the same tree, its own web build's page in it.
if [ "$(id -u)" -eq 0 ]; then
    echo "== the Debian package installed: korvex-pack site and the browser on its site"
    cmake -S . -B "$native" -DKORVEX_WEB_PAGE="$PWD/build/web/site" >/dev/null
    rc=0
    bash tests/package/package_test.sh dpkg "$native" "$cache" || rc=$?
    cmake -S . -B "$native" -UKORVEX_WEB_PAGE >/dev/null
    [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"
fi
