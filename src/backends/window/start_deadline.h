// SPDX-License-Identifier: MIT
// How long a window may take to open. Connecting to the display, making the
// window and its renderer and mapping it can each block inside SDL or the
// display's library (a server that does not answer, a mapping that never
// comes); past the deadline korvex says where it stood and exits with the
// no-display status rather than wait without a window.
#pragma once

namespace korvex::window {

class StartDeadline {
  public:
    // Arms the deadline (a real-time alarm) for the start now beginning.
    explicit StartDeadline(unsigned seconds);
    // Disarms it: the window is open, or the start failed on its own.
    ~StartDeadline();
    StartDeadline(const StartDeadline&) = delete;
    StartDeadline& operator=(const StartDeadline&) = delete;

    // What the start is doing now, for the message ("connecting to the
    // display", ...). Keeps the pointer: pass a string literal.
    static void stage(const char* what);
};

// The deadline korvex gives its window.
inline constexpr unsigned START_SECONDS = 5;

} // namespace korvex::window
