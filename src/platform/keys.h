// SPDX-License-Identifier: MIT
// Key names for scripts: what a PC BIOS delivers for each key.
#pragma once

#include "platform/platform.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// One key by name: digits and letters ("2", "a", "A" with Shift), Up, Down,
// Left, Right, Enter, Esc, Space, Tab, Backspace, PageUp, PageDown, Home, End,
// Insert, Delete, F1-F12, the keypad with NumLock on (KP0-KP9, KP., KP+, KP-,
// KP*, KP/, KPEnter), Ctrl-C, and raw pairs "key:SS:AA" (hexadecimal scan and
// character codes). Names ignore case except single letters.
std::optional<KeyStroke> key_by_name(std::string_view name);

// A script: names separated by blanks or commas, each optionally repeated as
// NAME*COUNT; '#' starts a comment that runs to the end of the line.
Result<std::vector<KeyStroke>> parse_key_script(std::string_view script);

// The name of a keystroke for messages and traces.
std::string key_name(KeyStroke k);

} // namespace korvex
