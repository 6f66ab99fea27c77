// SPDX-License-Identifier: MIT
// The window's start deadline: a SIGALRM whose handler writes one line and
// ends the process with the no-display status (async-signal-safe: write and
// _exit only).
#include "backends/window/start_deadline.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

namespace korvex::window {

namespace {

constexpr int NO_DISPLAY = 6; // docs/exit-status.md

volatile const char* current_stage = "starting";
unsigned armed_seconds = 0;
// The SIGALRM action found when the deadline was armed. There is one slot, so deadlines must not
// overlap.
struct sigaction previous {};

void put(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    // write may take only part of the text; an error or a zero return drops the rest, so the
    // handler still reaches its exit.
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

extern "C" void on_deadline(int) {
    char seconds[12];
    int i = sizeof seconds - 1;
    seconds[i] = 0;
    unsigned v = armed_seconds;
    // Digits are filled in backwards from the terminator: 15 stores '5', then '1' before it. The
    // body runs once even for 0, which prints "0".
    do {
        seconds[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i > 0);
    put("korvex: no window opened within ");
    put(seconds + i);
    put(" s (stuck ");
    put(const_cast<const char*>(current_stage));
    put("); to read in this terminal run korvex --terminal, and for a script without a "
        "screen --headless\n");
    _exit(NO_DISPLAY);
}

void set_timer(unsigned seconds) {
    // The zero it_interval makes the alarm fire once; zero seconds disarms it.
    itimerval t{};
    t.it_value.tv_sec = seconds;
    setitimer(ITIMER_REAL, &t, nullptr);
}

} // namespace

StartDeadline::StartDeadline(unsigned seconds) {
    armed_seconds = seconds;
    current_stage = "starting";
    struct sigaction sa {};
    sa.sa_handler = on_deadline;
    sigemptyset(&sa.sa_mask);
    // The handler goes in before the timer starts, since SIGALRM's default action ends the process
    // without the message.
    sigaction(SIGALRM, &sa, &previous);
    set_timer(seconds);
}

StartDeadline::~StartDeadline() {
    // Stopped before the old action returns, so that a late expiry cannot reach it.
    set_timer(0);
    sigaction(SIGALRM, &previous, nullptr);
}

void StartDeadline::stage(const char* what) {
    current_stage = what;
}

} // namespace korvex::window
