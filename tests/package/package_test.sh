#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed tree and the Debian package, checked as a user gets them.
#
#   package_test.sh install BUILD_DIR   cmake --install into a temporary
#       prefix: every file in its place, the desktop entry valid, both man
#       pages render, the installed korvex reads the installed sample issue,
#       and korvex in a folder without an issue names the sample's folder.
#   package_test.sh deb BUILD_DIR       cpack's .deb, unpacked with dpkg-deb
#       -x (nothing is installed on the system): its dependencies, the
#       unpacked korvex run headless on the unpacked sample issue, and no
#       lintian error or warning.
#   package_test.sh dpkg BUILD_DIR [PLAYWRIGHT_DIR]   as root only (else a
#       skip): the .deb of a build with the web page (the release preset, or
#       a build given KORVEX_WEB_PAGE) installed with dpkg -i and purged
#       again at the end; the installed korvex reads the installed sample
#       issue, the man pages are found by name, and the installed korvex-pack
#       site makes a site of it with the installed page, which the browser
#       test opens (given playwright-core).
#       Not part of ctest: it changes the system while it runs.
#
# Exit status 77 (a skip) when a tool the check needs is missing.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed" >&2; exit 77; }; }

# Runs korvex headless on an issue: the detail prompt, the first article,
# back to the menu and out; the screen of the article as a PNG.
read_issue() {
    local korvex=$1 issue=$2
    local rc=0
    "$korvex" --headless -C "$issue" --keys "2 Enter Esc Esc" --screenshot "$tmp/end.png" \
        >"$tmp/out.txt" 2>"$tmp/err.txt" || rc=$?
    [ "$rc" -eq 0 ] || fail "$korvex exited $rc: $(cat "$tmp/err.txt")"
    [ ! -s "$tmp/err.txt" ] || fail "$korvex wrote to stderr: $(cat "$tmp/err.txt")"
    grep -q "Checking for VGA: OK" "$tmp/out.txt" || fail "no hardware report from $korvex"
    [ "$(head -c 8 "$tmp/end.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "no PNG screenshot from $korvex"
}

case $mode in
install)
    prefix=$tmp/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for f in bin/korvex bin/korvex-pack \
        share/korvex/korvex1.dat share/korvex/korvex2.dat share/korvex/korvex3.dat \
        share/korvex/KORVEX.NFO share/applications/korvex.desktop \
        share/icons/hicolor/32x32/apps/korvex.png share/icons/hicolor/64x64/apps/korvex.png \
        share/icons/hicolor/128x128/apps/korvex.png share/icons/hicolor/256x256/apps/korvex.png \
        share/man/man1/korvex.1.gz share/man/man1/korvex-pack.1.gz \
        share/doc/korvex/README.md share/doc/korvex/LICENSE share/doc/korvex/copyright \
        share/doc/korvex/docs/exit-status.md share/doc/korvex/docs/not-bugs.md; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    [ -x "$prefix/bin/korvex" ] && [ -x "$prefix/bin/korvex-pack" ] || fail "binaries not executable"
    # The window front end, where korvex loads it from.
    if [ -f "$build/korvex-window.so" ]; then
        modules=$(find "$prefix/lib" -path "*/korvex/korvex-window.so")
        [ -n "$modules" ] || fail "not installed: lib/<architecture>/korvex/korvex-window.so"
    fi
    grep -qx "Exec=korvex -C $prefix/share/korvex --resume" "$prefix/share/applications/korvex.desktop" ||
        fail "the desktop entry does not open the installed sample issue"
    read_issue "$prefix/bin/korvex" "$prefix/share/korvex"
    "$prefix/bin/korvex-pack" verify "$prefix/share/korvex" >/dev/null 2>&1 ||
        fail "korvex-pack verify fails on the installed sample issue"

    # No issue in the current folder: the message names the installed one.
    mkdir "$tmp/empty"
    rc=0
    (cd "$tmp/empty" && "$prefix/bin/korvex" --headless) >/dev/null 2>"$tmp/err.txt" || rc=$?
    [ "$rc" -eq 2 ] || fail "korvex without an issue exited $rc"
    grep -qF "$prefix/share/korvex" "$tmp/err.txt" ||
        fail "the message does not name the sample issue: $(cat "$tmp/err.txt")"

    need desktop-file-validate
    desktop-file-validate "$prefix/share/applications/korvex.desktop" ||
        fail "desktop-file-validate"
    need man
    for page in korvex korvex-pack; do
        out=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>"$tmp/man.txt")
        [ ! -s "$tmp/man.txt" ] || fail "man $page: $(cat "$tmp/man.txt")"
        grep -q "^NAME" <<<"$out" && grep -q "^EXIT STATUS" <<<"$out" ||
            fail "man $page lacks NAME or EXIT STATUS"
    done
    ;;
deb)
    need dpkg-deb
    need dpkg-shlibdeps
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.txt" 2>&1 ||
        fail "cpack: $(tail -5 "$tmp/cpack.txt")"
    deb=$(ls "$tmp"/out/korvex_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libsdl2 libspng libstdc++6 libc6; do
        grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no long description"
    dpkg-deb -x "$deb" "$tmp/root"
    [ -f "$tmp/root/usr/share/applications/korvex.desktop" ] || fail "no desktop entry in the package"
    grep -qx "Exec=korvex -C /usr/share/korvex --resume" "$tmp/root/usr/share/applications/korvex.desktop" ||
        fail "the packaged desktop entry does not open /usr/share/korvex"
    read_issue "$tmp/root/usr/bin/korvex" "$tmp/root/usr/share/korvex"

    need lintian
    lintian "$deb" >"$tmp/lintian.txt" 2>&1 || true
    if grep -q "^[EW]:" "$tmp/lintian.txt"; then
        fail "lintian: $(grep "^[EW]:" "$tmp/lintian.txt")"
    fi
    ;;
dpkg)
    need dpkg
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: dpkg -i needs root" >&2; exit 77; }
    if dpkg-query -W -f='${Status}' korvex 2>/dev/null | grep -q "install ok installed"; then
        echo "SKIP: a korvex package is installed already; it is left alone" >&2
        exit 77
    fi
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.txt" 2>&1 ||
        fail "cpack: $(tail -5 "$tmp/cpack.txt")"
    deb=$(ls "$tmp"/out/korvex_*.deb)
    dpkg-deb -c "$deb" >"$tmp/contents.txt"
    grep -q "/usr/share/korvex/web/korvex-web.wasm" "$tmp/contents.txt" ||
        fail "the package holds no web page (build it with the release preset, with Emscripten, or give it KORVEX_WEB_PAGE)"
    trap 'dpkg --purge korvex >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
    dpkg -i "$deb" >"$tmp/dpkg.txt" 2>&1 || fail "dpkg -i: $(tail -5 "$tmp/dpkg.txt")"
    read_issue /usr/bin/korvex /usr/share/korvex
    for page in korvex korvex-pack; do
        man -w "$page" >/dev/null 2>&1 || fail "man $page finds no page"
    done
    # The site, from the installed toolkit and page alone.
    (cd "$tmp" && /usr/bin/korvex-pack site /usr/share/korvex site) >"$tmp/site.txt" 2>&1 ||
        fail "korvex-pack site: $(cat "$tmp/site.txt")"
    # Its files are named by their contents (NAME.HASH.EXT), and index.html names them.
    for f in korvex-page.js korvex-web.js korvex-web.wasm; do
        named=$(find "$tmp/site" -maxdepth 1 -name "${f%.*}.????????.${f##*.}" | head -1)
        [ -n "$named" ] && cmp -s "$named" "/usr/share/korvex/web/$f" ||
            fail "the site's $f is not the installed one"
        grep -q "\./$(basename "$named")" "$tmp/site/index.html" || fail "index.html does not name $(basename "$named")"
    done
    playwright=${3:-}
    if [ -n "$playwright" ] && [ -f "$playwright/node_modules/playwright-core/package.json" ] &&
        command -v node >/dev/null && [ -x /usr/bin/chromium ]; then
        mkdir "$tmp/site/issue-b"
        cp /usr/share/korvex/korvex?.dat "$tmp/site/issue-b/"
        node "$(dirname "$0")/../web/browser_test.mjs" "$tmp/site" /usr/bin/korvex "$playwright" ||
            fail "the browser test on the installed site"
    else
        echo "the browser test skipped: no playwright-core, node or chromium" >&2
    fi
    dpkg --purge korvex >"$tmp/dpkg.txt" 2>&1 || fail "dpkg --purge: $(tail -5 "$tmp/dpkg.txt")"
    [ ! -e /usr/bin/korvex ] || fail "/usr/bin/korvex is left after the purge"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "ok: $mode"
