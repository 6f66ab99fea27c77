#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the formatting and the floors of the house, builds everything and
# runs the whole test suite: through CTest in the optimised build with
# warnings as errors, then the reader in the browser, then through CTest
# under AddressSanitizer and UndefinedBehaviorSanitizer beside a short run
# of every fuzz target.
#
# Steps that do not wait for each other run side by side: the browser's
# reader builds beside the optimised build, and the builds of the sanitizer
# tree and the fuzz targets go on (at lower priorities) while the optimised
# build's tests and the browser's, many of which wait on real time, run.
# Each step prints its time and processor time when it ends; a step in the
# background prints its output when it is waited for.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS
retried=()

# The processor time, in seconds, of the finished children of the shell
# with process id $1 (user and system, as /proc counts them).
cpu_of() {
    local stat
    read -r stat <"/proc/$1/stat"
    set -- ${stat##*) }
    echo $(((${14} + ${15}) / $(getconf CLK_TCK)))
}

# The processor seconds of the background steps finished so far.
background_cpu() {
    local f rc seconds cpu total=0
    for f in "$logs"/*.status; do
        [ -f "$f" ] || continue
        read -r rc seconds cpu <"$f"
        total=$((total + cpu))
    done
    echo "$total"
}

# step NAME COMMAND...: runs COMMAND in the foreground, then prints its time
# and the processor time it took (without that of background steps that
# ended meanwhile).
step() {
    local name=$1 t0=$SECONDS c0 b0
    shift
    echo "== $name"
    c0=$(cpu_of $$)
    b0=$(background_cpu)
    "$@"
    echo "-- $name: $((SECONDS - t0)) s (processor" \
        "$(($(cpu_of $$) - c0 - $(background_cpu) + b0)) s)"
}

# background NICENESS NAME COMMAND...: runs COMMAND at that lower priority
# in a process group of its own, its output into $logs/NAME.log; await NAME
# prints that output and its times, and fails when the command did. A group
# still running when the script ends (a step failed) is stopped. Where the
# kernel schedules each session as one group (autogroup), a process's nice
# value counts only inside its session, so the new session is given the
# niceness as its group's own too (a lower priority needs no privilege).
background() {
    local niceness=$1 name=$2
    shift 2
    setsid bash -c 't0=$SECONDS; rc=0; status=$1
                    { echo "$2" >/proc/self/autogroup; } 2>/dev/null || true
                    nice -n "$2" "${@:3}" || rc=$?
                    read -r stat </proc/$$/stat; set -- ${stat##*) }
                    echo "$rc $((SECONDS - t0)) $(((${14} + ${15}) / $(getconf CLK_TCK)))" >"$status"' \
        background "$logs/$name.status" "$niceness" "$@" >"$logs/$name.log" 2>&1 &
    echo "$!" >"$logs/$name.pid"
}
await() {
    local name=$1 rc seconds cpu
    wait "$(cat "$logs/$name.pid")" || true
    echo "== $name (in the background)"
    cat "$logs/$name.log"
    read -r rc seconds cpu <"$logs/$name.status"
    echo "-- $name: $seconds s beside the steps above (processor $cpu s)"
    return "$rc"
}
stop_background() {
    local pid_file
    for pid_file in "$logs"/*.pid; do
        [ -f "$pid_file" ] && [ ! -f "${pid_file%.pid}.status" ] || continue
        kill -- "-$(cat "$pid_file")" 2>/dev/null || true
    done
}
trap stop_background EXIT

# window_tests PRESET [VAR=VALUE...]: the window tests of a build. They
# drive a real X server with real-time keys, one at a time; each test
# process starts an Xvfb of its own (DISPLAY unset), so no test meets keys,
# NumLock or windows that a test before it left on a shared server, and none
# types into a desktop's session. A test that fails is named with the output
# of that first failure, then run again, each time on a new server, at most
# twice: the run stays green only when a retry passes, and says so.
window_tests() {
    local preset=$1 dir
    shift
    dir=$(sed -n 's/^CMAKE_BINARY_DIR:STATIC=//p' "build/$preset/CMakeCache.txt" 2>/dev/null || true)
    dir=${dir:-build/$preset}
    local run=(env -u DISPLAY -u WAYLAND_DISPLAY "$@" ctest --preset "$preset" -L window)
    local out="$logs/$preset-window.log" rc=0
    "${run[@]}" -j1 2>&1 | tee "$out" || rc=$?
    [ "$rc" -eq 0 ] && return 0
    local failed name try passed
    mapfile -t failed < <(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*)$/\1/p' "$out")
    if [ ${#failed[@]} -eq 0 ]; then
        echo "window tests ($preset) failed, naming no test" >&2
        return 1
    fi
    # The output of every failed test, from this run's log, before a retry
    # writes a new one.
    for name in "${failed[@]}"; do
        awk -v test="$name" '
            $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == test { on = 1 }
            on { print }
            on && /^<end of output>$/ { exit }' "$dir/Testing/Temporary/LastTest.log" \
            >"$logs/$preset-window-$name.first.log"
    done
    for name in "${failed[@]}"; do
        echo "== window test failed: $name ($preset); the output of that run:"
        cat "$logs/$preset-window-$name.first.log"
        passed=0
        for try in 1 2; do
            echo "== window test $name ($preset): retry $try of 2, on a new server"
            if "${run[@]}" -R "^${name//./\\.}\$" --output-on-failure; then
                passed=1
                break
            fi
        done
        if [ "$passed" -eq 0 ]; then
            echo "window test failed three times: $name ($preset)" >&2
            return 1
        fi
        echo "window test needed a retry: $name ($preset)"
        retried+=("$name ($preset)")
    done
}

step formatting bash scripts/check-format.sh
step floors bash scripts/floors.sh -q
# What is installed and packaged is the optimised build's code with its
# flags (the package test installs that build); the release preset is
# configured, not built again.
step "release preset, configured" bash -c "cmake --preset release >/dev/null"

# The browser's reader builds beside the optimised build, at the same
# priority: its page is there before the optimised build's tests, some of
# which use it (every documented command; the package).
background 0 "browser build" bash scripts/web_test.sh --build-only
step "optimised build, warnings as errors" \
    bash -c "cmake --preset ci -UKORVEX_WEB_PAGE >/dev/null && cmake --build --preset ci -j$jobs"

# The sanitizer tree and the fuzz targets build while the optimised build's
# tests and the browser's run, which mostly wait on real time; the sanitizer
# tree, awaited first, comes first, the fuzz targets take what is left over.
# The fuzz targets read the sample issue the optimised build has made.
background 5 "sanitizer build" \
    bash -c "cmake --preset asan-ci >/dev/null && cmake --build --preset asan-ci -j$jobs"
export KORVEX_FUZZ_ISSUE="$PWD/build/ci/magazine"
if [ -f scripts/fuzz.sh ]; then
    background 15 "fuzz build" bash scripts/fuzz.sh --build-only
fi
await "browser build"
step "optimised build: tests" ctest --preset ci -j"$jobs" -LE window
step "optimised build: window tests" window_tests ci
step "the reader in the browser" bash scripts/web_test.sh

await "sanitizer build"
# Every fuzz target for 30 s, or less on a machine of few cores: all of
# them within about two minutes, at least 10 s each (KORVEX_FUZZ_SECONDS
# sets each target's time and lifts that limit). They run for their time
# whatever else runs, so they start before the window tests, which mostly
# wait, and end beside the sanitizer build's other tests.
if [ -f scripts/fuzz.sh ]; then
    if [ -n "${KORVEX_FUZZ_SECONDS:-}" ]; then
        fuzz_time=("$KORVEX_FUZZ_SECONDS")
    else
        fuzz_time=(--within 120 30)
    fi
    await "fuzz build"
    background 10 "fuzz targets, a short run each" bash scripts/fuzz.sh --no-build "${fuzz_time[@]}"
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The window tests run korvex against the desktop's own libraries (X11,
# D-Bus), which keep allocations to the end of the process: leak checks
# there would report those, not ours.
step "sanitizer build: window tests" window_tests asan-ci ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
step "sanitizer build: tests" \
    env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset asan-ci -j"$jobs" -LE window

if [ -f scripts/fuzz.sh ]; then
    await "fuzz targets, a short run each"
fi

for r in "${retried[@]}"; do echo "window test needed a retry: $r"; done
echo "== all steps passed in $((SECONDS - started)) s (processor $(cpu_of $$) s)"
