// SPDX-License-Identifier: MIT
// The signals that end a headless run cleanly: SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (standard output's reader gone, as with `korvex --headless ... |
// head -c 10`). While a RunSignals lives, each only marks itself pending;
// the run checks at every frame and key wait, ends as EndReason::Signal, and
// finishes its GIF and trace (status 130, docs/exit-status.md).
#pragma once

#include <csignal>

namespace korvex {

class RunSignals {
  public:
    RunSignals();
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // The signal that arrived first, or 0.
    static int pending();
    // "SIGTERM" and so on.
    static const char* name(int signal);

  private:
    struct sigaction old_[4]{};
};

} // namespace korvex
