// SPDX-License-Identifier: MIT
// The spine: start-up in its fixed order, the main loop, the exit sequence.
#pragma once

#include "platform/platform.h"

namespace korvex {

struct Context;

// Shrinks the memory block, sets up the work buffers, sets text mode.
void init_program(Context& k);
// The start-up steps, then the main loop; leaves only through exit_program.
[[noreturn]] void magazine_main(Context& k);
// Strip out, column cleared, dissolve, fade to black, text mode, closing
// screen, return code 0. Never returns.
[[noreturn]] void exit_program(Context& k);

// Runs magazine_main until the run ends, in whatever way.
RunOutcome run_magazine(Context& k);

} // namespace korvex
