// SPDX-License-Identifier: MIT
// The controlling terminal, taken over for the run and always given back.
//
// Tty::open puts the terminal into raw mode (no echo, no line editing, no
// signals from Ctrl-C or Ctrl-Z: those arrive as bytes) and onto the
// alternate screen with the cursor hidden. The terminal is given back as it
// was (the saved termios, the normal screen, the cursor shown) on every way
// out:
//   - close() or the destructor (a normal end, an exception unwinding);
//   - SIGINT, SIGTERM and SIGHUP: the handlers only note the signal (the
//     run then ends through its host and the terminal is given back on the
//     way out, as above); a second one gives the terminal back at once and
//     ends the process;
//   - a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): the handler gives
//     the terminal back, then the signal takes its default course;
//   - exit() from anywhere: an atexit handler.
// SIGWINCH and the ending signals wake wait() through a pipe, so the host
// sleeps in poll() with no timeout while nothing happens.
#pragma once

#include "util/result.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::terminal {

struct TtySize {
    int rows = 0, columns = 0;
    int pixel_width = 0, pixel_height = 0; // 0 where the terminal does not tell
};

class Tty {
  public:
    // Takes over standard input and output, which must be terminals.
    static Result<std::unique_ptr<Tty>> open();
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    // Gives the terminal back (idempotent).
    void close();

    // Writes all of bytes to the terminal (retrying short writes).
    void write(std::string_view bytes);
    TtySize size() const;

    enum class Event : std::uint8_t { Input, Resize, Signal, Timeout, Poked };
    // Sleeps until input is ready, the window is resized, an ending signal
    // came, poke() was called, or timeout_ms passed (-1: no timeout).
    // Resize and Poked are reported once each time they happen; Signal from
    // the signal on, at every call.
    Event wait(int timeout_ms);
    // Wakes wait() with Poked; from any thread.
    static void poke();
    // Reads what input is ready (empty when none).
    std::string read_input();
    // Standard input has ended or the terminal hung up.
    bool hung_up() const { return hung_up_; }

    // The ending signal that came, if any (SIGINT, SIGTERM or SIGHUP).
    int signal() const;

  private:
    Tty() = default;
    bool open_ = false;
    bool hung_up_ = false;
};

} // namespace korvex::terminal
