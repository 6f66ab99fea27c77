// The reader in a window (SDL2): the emulated PC's screen shown at 4:3 (or
// square pixels), its keyboard fed from the window, its display clock kept
// in step with real time. See window_host.h for the timing and the keys,
// presenter.h and geometry.h for the picture, docs/window.md for use.
#pragma once

#include "app/runner.h"

namespace korvex {

// Runs the magazine in options.dir in a window and returns the exit status
// (docs/exit-status.md): the run's own, 0 when the window was closed, 130
// on SIGINT or SIGTERM, status::NO_DISPLAY (after one line on standard
// error that suggests --headless) when no window can be opened. After a
// normal end the closing screen stays in the window until a key is pressed
// or the window is closed, and, when standard output is a terminal, is
// printed there in ANSI colours.
int run_window(const RunOptions& options);

} // namespace korvex
