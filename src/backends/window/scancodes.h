// SPDX-License-Identifier: MIT
// Host key positions (SDL scancodes, which follow the USB HID usage table)
// to the PC keyboard's set-1 positions. By position, not by label: the
// PC's US layout stands whatever layout the host keyboard has, as it did
// under DOS without a keyboard driver.
#pragma once

#include "host/bios_keyboard.h"

#include <SDL.h>

#include <optional>

namespace korvex::window {

// The window is built on the shared host layer.
using namespace korvex::host;

// The PC key at the host key's position, or nothing for keys the PC
// keyboard does not have (media keys, the host's extra modifiers).
std::optional<PcKey> pc_key_of(SDL_Scancode scancode);

// Alt (either), whose release ends an Alt+keypad composition.
bool is_alt(SDL_Scancode scancode);

// Shift, Ctrl, Alt, the logo keys and the three locks: keys that alone
// do not end the closing-screen hold.
bool is_modifier(SDL_Scancode scancode);

} // namespace korvex::window
