// SPDX-License-Identifier: MIT
// The signals that end a headless run (front/run_signals.h).
#include "front/run_signals.h"

namespace korvex {

namespace {

constexpr int SIGNALS[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// Of a type a signal handler may write; 0 means none has arrived.
volatile std::sig_atomic_t first_signal = 0;

extern "C" void on_run_signal(int sig) {
    if (first_signal == 0) first_signal = sig;
}

} // namespace

RunSignals::RunSignals() {
    // Cleared before the handlers go in; afterwards it could wipe out a signal just caught.
    first_signal = 0;
    // Zeroed flags leave out SA_RESTART, so a blocking read fails with EINTR instead of resuming.
    struct sigaction sa {};
    sa.sa_handler = on_run_signal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(SIGNALS[i], &sa, &old_[i]);
}

RunSignals::~RunSignals() {
    // first_signal is left as it is, so pending() still answers afterwards.
    for (int i = 0; i < 4; ++i) sigaction(SIGNALS[i], &old_[i], nullptr);
}

int RunSignals::pending() {
    return first_signal;
}

const char* RunSignals::name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "a signal";
    }
}

} // namespace korvex
