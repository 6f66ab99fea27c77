// SPDX-License-Identifier: MIT
// Keys from a terminal: the bytes a terminal sends for each key press, turned
// into the keystrokes the PC BIOS would deliver for the same key.
//
// What is understood:
//   - CSI and SS3 sequences for the cursor keys (ESC [ A, ESC O A ...),
//     Home, End, Insert, Delete, Page Up and Page Down (ESC [ 1~ ... 6~,
//     ESC [ H, ESC [ F), F1-F10, and the keypad in application mode
//     (ESC O p ... y as the digit keys with NumLock on, ESC O M as keypad
//     Enter). Modifier parameters (ESC [ 1;5A) are read and left out: the
//     key counts as pressed alone.
//   - CR and LF are Enter, DEL and BS are Backspace, tab is Tab; printable
//     ASCII gives the key that types it (with Shift where it needs it);
//     control characters 01h-1Ah are Ctrl with a letter (03h is Ctrl+C,
//     which the program reads as the PC's keyboard gives it).
//   - ESC followed by a printable character is Alt with that key.
//   - A lone ESC is the Esc key. A terminal sends a sequence in one write,
//     so ESC with nothing behind it for ESC_TIMEOUT_MS is taken as the key.
//   - Sequences that name no key the PC has (focus reports, F11 and F12,
//     which function 00h does not deliver, unknown finals) are dropped
//     whole, as are non-ASCII characters.
// Key repeat is the terminal's own: each repeated sequence is a keystroke.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::terminal {

// How long a lone ESC waits for the rest of a sequence.
inline constexpr int ESC_TIMEOUT_MS = 50;

class InputDecoder {
  public:
    // Takes bytes as they came from the terminal; the keystrokes they
    // complete are appended to `out`.
    void feed(std::string_view bytes, std::vector<KeyStroke>& out);
    // The ESC timeout has passed with nothing more: a pending lone ESC (or
    // an ESC that began an unfinished sequence) is delivered as Esc.
    void timeout(std::vector<KeyStroke>& out);
    // True while bytes wait for the rest of a sequence (the caller then
    // calls timeout() after ESC_TIMEOUT_MS of silence).
    bool pending() const { return !buf_.empty(); }

  private:
    // Decodes what it can from the front of buf_; false when it needs more.
    bool step(std::vector<KeyStroke>& out);
    std::string buf_;
};

// The keystroke of one printable ASCII character or control character as
// the PC keyboard types it, if there is one.
std::optional<KeyStroke> ascii_keystroke(std::uint8_t c);

} // namespace korvex::terminal
