// SPDX-License-Identifier: MIT
// Whether the terminal shows pixels: asked, with a timeout.
//
// Two queries go out together: the kitty graphics protocol's (a 1x1 image
// that is only checked, a=q) and Primary Device Attributes (ESC [ c), which
// every terminal of the VT100 line answers. A kitty answer ("OK" for image
// id 31) before the attributes means kitty graphics; an attribute list with
// 4 in it means sixel. No answer within DETECT_TIMEOUT_MS means text.
// Terminals that pass the queries through (tmux, screen) answer for
// themselves: tmux 3.3a shows neither.
#pragma once

#include "backends/terminal/terminal_presenter.h"
#include "backends/terminal/tty.h"

#include <string>
#include <string_view>

namespace korvex::terminal {

inline constexpr int DETECT_TIMEOUT_MS = 300;

// The queries to send.
std::string pixel_query();

// Reads the answers in `reply` (what came back so far): the output they
// call for once the attributes have come, or nothing while they have not.
// The answers are taken out of `reply`; what is left was typed.
std::optional<Output> read_pixel_reply(std::string& reply);

// Sends the queries and waits for the answers; keys typed meanwhile are
// left in `typed`.
Output detect_pixels(Tty& tty, std::string& typed);

} // namespace korvex::terminal
