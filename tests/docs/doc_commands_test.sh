#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commands the README, the man pages and docs/ show, each run as shown
# and each returning status 0; and every option and command of korvex and
# korvex-pack described in its man page.
#
#   doc_commands_test.sh BUILD_DIR
#
# The commands are taken from the documents themselves: the indented blocks
# of the Markdown files (lines that begin with a command, joined where they
# end in a backslash, without their trailing comments) and the EXAMPLES of
# the man pages. Each document's commands run in order in a folder of their
# own, where the names they use stand ready: DIR and ISSUE_DIR hold the
# sample issue, SRC and myissue a starter source, ARCHIVE an archive file,
# docs/tour.keys the tour, build/<preset>/ this build's programs and sample
# issue; the man pages' /usr/share/korvex is this build's sample issue. A
# command that cannot run so is named in EXCEPTIONS below, with what is run
# instead or why it is left out. A command in no document and the table
# fails the test, as does a table entry that no document shows any more.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for f in korvex korvex-pack magazine/korvex1.dat; do
    [ -e "$build/$f" ] || { echo "SKIP: $build/$f is not built" >&2; exit 77; }
done
page_dir=""
for d in "$src/build/web/site" "$build/web/site"; do
    [ -f "$d/korvex-web.wasm" ] && page_dir=$d && break
done

# What is run in place of a command, or why it is not run:
#   headless           it opens a window: run headless instead, with the keys
#                      1 Esc added (the window tests drive the real window)
#   terminal           it reads in a terminal: run in a tmux pane, 1 and Esc
#                      typed (skipped without tmux)
#   web                it needs the reader's web page: run where a web build
#                      is (skipped otherwise: scripts/web_test.sh makes one)
#   run:COMMAND        COMMAND instead, for the reason given after " ## "
#   skip:REASON        not run
declare -A EXCEPTIONS=(
    ["bash scripts/run.sh"]="skip:builds the run preset (the programs this build has) and then opens a window"
    ["bash scripts/test.sh"]="skip:the whole CI run, of which this test is a part"
    ["bash scripts/fuzz.sh"]="skip:the fuzz build (clang, libFuzzer), which scripts/test.sh runs after the tests"
    ["bash scripts/fuzz.sh 3600 reader"]="skip:an hour of fuzzing; scripts/test.sh runs every target briefly"
    ["KORVEX_FUZZ_WORKERS=4 bash scripts/fuzz.sh 3600 decrunch load_item"]="skip:an hour of fuzzing"
    ["KORVEX_FUZZ_BUILD=build/fuzz2 bash scripts/fuzz.sh 600 crunch"]="skip:ten minutes of fuzzing in a second fuzz build"
    ["build/fuzz/fuzz/korvex_fuzz_corpus fuzz/corpus build/fuzz/magazine"]="skip:a program of the fuzz build"
    ["build/fuzz/fuzz/NAME_fuzz build/fuzz/artifacts/NAME-crash-..."]="skip:a pattern for a fuzz target and the input it failed on"
    ["cmake --preset release && cmake --build --preset release"]="skip:the release build; as root, scripts/web_test.sh installs the package of the optimised build, hardened as release is, with the web build's page"
    ["cmake --preset web && cmake --build --preset web"]="skip:the web build, which scripts/web_test.sh makes"
    ["cmake --install build/release --prefix ~/.local"]="run:cmake --install $build --prefix $tmp/prefix ## this build, into a scratch prefix rather than the home folder"
    ["cpack -G DEB --config build/release/CPackConfig.cmake -B build/release/package"]="run:cpack -G DEB --config $build/CPackConfig.cmake -B $tmp/package ## this build's package, into a scratch folder"
    ["python3 -m http.server 8000 --bind 127.0.0.1 --directory site/"]="skip:a server that runs until it is stopped; the browser test serves the site itself"
    ["python3 -m http.server 8000 --bind 127.0.0.1 --directory OUT_DIR"]="skip:a server that runs until it is stopped; the browser test serves the site itself"
    ["python3 -m http.server 8000 --bind 127.0.0.1 --directory site"]="skip:a server that runs until it is stopped; the browser test serves the site itself"
    ["korvex-pack new DIR"]="run:korvex-pack new NEWDIR ## DIR holds the sample issue here, and new wants a new or empty folder"
    ["korvex-pack preview SRC"]="run:timeout --preserve-status 2 korvex-pack preview SRC --headless --text screen.txt ## it opens a window and watches until the reader ends: headless for two seconds, ended as Ctrl-C ends it"
    ["korvex-pack preview my-issue"]="run:timeout --preserve-status 2 korvex-pack preview my-issue --headless --text screen.txt ## it opens a window and watches until the reader ends: headless for two seconds"
    ["korvex-pack preview my-issue --open 101:3"]="run:timeout --preserve-status 2 korvex-pack preview my-issue --open 1:1 --headless --text screen.txt ## the starter has no article 101: its article 1, headless for two seconds"
    ["korvex-pack preview my-issue --terminal"]="run:timeout --preserve-status 2 korvex-pack preview my-issue --headless --text screen.txt ## it reads in the terminal until the reader ends: headless for two seconds"
    ["korvex-pack import FILE OUT"]="run:korvex-pack import $src/docs/lantern.ans closing.txt ## the example text screen in docs/"
    ["korvex-pack import lantern.ans my-issue/closing.txt"]="run:korvex-pack import $src/docs/lantern.ans my-issue/closing.txt ## the example text screen in docs/"
    ["korvex-pack site ISSUE_DIR OUT_DIR [--web DIR]"]="web"
    ["build/run/korvex-pack site build/run/magazine site/"]="web"
    ["korvex-pack site /usr/share/korvex site"]="web"
    ["korvex-pack shelf shelf/ build/ci/magazine my-issue.zip"]="web"
    ["korvex-pack shelf shelf/ ISSUE_DIR my-issue.zip"]="web"
    ["python3 -m http.server 8000 --bind 127.0.0.1 --directory shelf/"]="skip:a server that runs until it is stopped; the shelf's browser test serves the site itself"
    ["korvex"]="headless"
    ["korvex DIR"]="headless"
    ["korvex -C DIR"]="headless"
    ["korvex -C DIR --record run.webp"]="headless"
    ["korvex -C my-issue/out"]="headless"
    ["korvex -C /usr/share/korvex --open 2/109:1"]="headless"
    ["korvex -C out"]="headless"
    ["korvex /usr/share/korvex"]="headless"
    ["korvex --terminal -C DIR"]="terminal"
    ["korvex --terminal=text -C DIR"]="terminal"
    ["korvex --terminal=sixel -C DIR"]="terminal"
    ["korvex --terminal=kitty -C DIR"]="terminal"
    ["korvex --terminal=text -C /usr/share/korvex"]="terminal"
)

# The commands of a Markdown file: "LINE<TAB>COMMAND".
markdown_commands() {
    awk '
        /^```/ { fence = !fence; next }
        fence { next }
        {
            if (joined != "") {
                line = $0; sub(/^ +/, "", line); joined = joined " " line
            } else if ($0 ~ /^    +([A-Z_]+=[^ ]+ )*(korvex|korvex-pack|cmake|cpack|bash|python3|export|sudo|build\/[^ ]+)( |$)/) {
                joined = $0; sub(/^ +/, "", joined); start = NR
            } else next
            if (joined ~ /\\$/) { sub(/ *\\$/, "", joined); next }
            sub(/  +# .*$/, "", joined); sub(/ +$/, "", joined)
            print start "\t" joined; joined = ""
        }' "$1"
}

# The commands of a man page's EXAMPLES: "LINE<TAB>COMMAND".
man_commands() {
    awk '
        /^\.SH / { examples = ($0 ~ /^\.SH EXAMPLES/); next }
        examples && /^\.B / {
            line = substr($0, 4)
            gsub(/\\-/, "-", line); gsub(/\\\(dq/, "\"", line)
            print NR "\t" line
        }' "$1"
}

sandbox() {
    local dir=$1
    mkdir -p "$dir/docs" "$dir/build"
    cp -r "$build/magazine" "$dir/DIR"
    cp -r "$build/magazine" "$dir/ISSUE_DIR"
    cp "$build/magazine/korvex2.dat" "$dir/ARCHIVE"
    cp "$src/docs/tour.keys" "$dir/docs/"
    "$build/korvex-pack" new "$dir/SRC" >/dev/null
    "$build/korvex-pack" new "$dir/myissue" >/dev/null
    for preset in default ci run release; do
        mkdir -p "$dir/build/$preset"
        ln -s "$build/magazine" "$dir/build/$preset/magazine"
        ln -s "$build/korvex" "$dir/build/$preset/korvex"
        ln -s "$build/korvex-pack" "$dir/build/$preset/korvex-pack"
    done
}

# Runs `korvex ...` in a tmux pane of 80x25, types 1 and Esc: the status.
in_terminal() {
    local dir=$1 command=$2 socket="korvex-docs-$$"
    rm -f "$dir/rc"
    printf 'cd %q\nPATH=%q:$PATH %s 2>>err.txt\necho $? > rc\nsleep 60\n' \
        "$dir" "$build" "$command" >"$dir/pane.sh"
    env -u TMUX tmux -L "$socket" -f /dev/null new-session -d -s k -x 80 -y 25 "sh $dir/pane.sh"
    # The first key only once the reader has the terminal (it turns to the
    # alternate screen after raw mode): a key typed before would be lost.
    for _ in $(seq 300); do
        [ "$(env -u TMUX tmux -L "$socket" display -p -t k '#{alternate_on}' 2>/dev/null)" = 1 ] &&
            break
        sleep 0.1
    done
    env -u TMUX tmux -L "$socket" send-keys -t k 1
    sleep 1
    env -u TMUX tmux -L "$socket" send-keys -t k Escape
    # Generous for a sanitizer build on a busy machine; a sound run ends in
    # a second or two.
    for _ in $(seq 600); do [ -f "$dir/rc" ] && break; sleep 0.1; done
    env -u TMUX tmux -L "$socket" kill-server >/dev/null 2>&1 || true
    [ -f "$dir/rc" ] && return "$(cat "$dir/rc")"
    echo "    (no end within 60 s)" >&2
    return 124
}

failures=0
ran=0
skipped=0
declare -A seen=()
documents=("$src/README.md" "$src"/docs/*.md "$src"/docs/man/*.1)
for doc in "${documents[@]}"; do
    name=${doc#"$src"/}
    case $doc in
    *.1) list=$(man_commands "$doc") ;;
    *) list=$(markdown_commands "$doc") ;;
    esac
    [ -n "$list" ] || continue
    work="$tmp/$(echo "$name" | tr '/.' '__')"
    sandbox "$work"
    while IFS=$'\t' read -r line command; do
        seen[$command]=1
        action=${EXCEPTIONS[$command]:-}
        run=$command
        case $doc in *.1) run=${run//\/usr\/share\/korvex/$build/magazine} ;; esac
        what="ran"
        case $action in
        skip:*)
            echo "skip  $name:$line: $command  -- ${action#skip:}"
            skipped=$((skipped + 1))
            continue
            ;;
        run:*)
            run=${action#run:}
            what="ran as: ${run%% \#\# *}  -- ${run#* \#\# }"
            run=${run%% \#\# *}
            ;;
        headless)
            run="korvex --headless --keys '1 Esc'${run#korvex}"
            [ "$command" = korvex ] && run="cd DIR && $run"
            what="ran headless, keys 1 Esc: $run"
            ;;
        terminal)
            if ! command -v tmux >/dev/null; then
                echo "skip  $name:$line: $command  -- reads in a terminal, and tmux is not installed"
                skipped=$((skipped + 1))
                continue
            fi
            ;;
        web)
            if [ -z "$page_dir" ]; then
                echo "skip  $name:$line: $command  -- needs the web build (scripts/web_test.sh makes it and runs korvex-pack site)"
                skipped=$((skipped + 1))
                continue
            fi
            run=${run%" [--web DIR]"}
            run="$run --web $page_dir"
            what="ran with the web build's page: $run"
            ;;
        esac
        rc=0
        if [ "$action" = terminal ]; then
            in_terminal "$work" "$run" || rc=$?
        else
            (cd "$work" && PATH="$build:$PATH" && eval "$run") >"$work/out.txt" 2>"$work/err.txt" </dev/null || rc=$?
        fi
        ran=$((ran + 1))
        if [ "$rc" -eq 0 ]; then
            echo "ok    $name:$line: $command  ($what)"
        else
            echo "FAIL  $name:$line: $command  (status $rc; $what)"
            sed 's/^/      /' "$work/err.txt" | tail -5
            failures=$((failures + 1))
        fi
    done <<<"$list"
done
for command in "${!EXCEPTIONS[@]}"; do
    if [ -z "${seen[$command]:-}" ]; then
        echo "FAIL  the table names a command no document shows: $command"
        failures=$((failures + 1))
    fi
done

# Every option of korvex and every command and option of korvex-pack, as
# --help lists them, in the man page.
options_of() { grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u; }
check_page() {
    local page=$1 what=$2
    shift 2
    for word in "$@"; do
        local escaped=${word//-/\\-}
        if ! grep -qF -- "$escaped" "$src/docs/man/$page"; then
            echo "FAIL  $page does not describe $what $word"
            failures=$((failures + 1))
        fi
    done
}
mapfile -t korvex_options < <("$build/korvex" --help | options_of)
check_page korvex.1 "the option" "${korvex_options[@]}"
mapfile -t pack_commands < <("$build/korvex-pack" --help | sed -n '/^Subcommands:/,$p' |
    awk 'NR > 1 && NF { print $1 }')
check_page korvex-pack.1 "the command" "${pack_commands[@]}"
for command in "${pack_commands[@]}"; do
    mapfile -t options < <("$build/korvex-pack" "$command" --help | options_of)
    check_page korvex-pack.1 "the option of $command" "${options[@]}"
    mapfile -t subs < <("$build/korvex-pack" "$command" --help | sed -n '/^Subcommands:/,$p' |
        awk 'NR > 1 && NF { print $1 }')
    for sub in "${subs[@]}"; do
        mapfile -t options < <("$build/korvex-pack" "$command" "$sub" --help | options_of)
        check_page korvex-pack.1 "the option of $command $sub" "${options[@]}"
    done
done
# The synopsis names each way to run korvex once.
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' "$src/docs/man/korvex.1" | grep '^\.B korvex' | sort)
[ -z "$(uniq -d <<<"$synopsis")" ] || { echo "FAIL  korvex.1 repeats a synopsis line"; failures=$((failures + 1)); }

echo "$ran commands ran, $skipped left out (each with its reason), $failures failed"
[ "$ran" -gt 20 ] || { echo "FAIL  too few commands found: the extraction is broken"; exit 1; }
[ "$failures" -eq 0 ]
