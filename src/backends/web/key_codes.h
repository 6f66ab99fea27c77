// SPDX-License-Identifier: MIT
// Browser key positions (KeyboardEvent.code, which names the key's place on
// a US keyboard whatever the layout) to the PC keyboard's set-1 positions,
// as the window maps its scancodes: the PC's US layout stands, as it did
// under DOS without a keyboard driver.
#pragma once

#include "host/bios_keyboard.h"

#include <optional>
#include <string_view>

namespace korvex::web {

using host::PcKey;

// The PC key at the position `code` names, or nothing for keys the PC
// keyboard does not have (media keys, browser keys, unknown names).
std::optional<PcKey> pc_key_of_code(std::string_view code);

// Alt (either), whose release ends an Alt+keypad composition.
bool is_alt_code(std::string_view code);

// Shift, Ctrl, Alt, the logo keys and the three locks.
bool is_modifier_code(std::string_view code);

} // namespace korvex::web
