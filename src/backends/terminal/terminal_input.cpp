// SPDX-License-Identifier: MIT
// The terminal's key sequences decoded into BIOS keystrokes.
#include "backends/terminal/terminal_input.h"

#include "host/bios_keyboard.h"
#include "platform/keys.h"

#include <array>

namespace korvex::terminal {

namespace {

// The keystroke each ASCII character gets from the key (and Shift) that
// types it on the PC keyboard; found from the BIOS table itself.
const std::array<std::optional<KeyStroke>, 128>& ascii_table() {
    static const auto table = [] {
        std::array<std::optional<KeyStroke>, 128> t{};
        for (const bool shift : {true, false})
            for (int make = 0x01; make <= 0x39; ++make) {
                host::ShiftState state;
                state.shift = shift;
                const auto k =
                    host::bios_keystroke({static_cast<std::uint8_t>(make), false}, state);
                if (k && k->ascii >= 0x20 && k->ascii < 0x7F) t[k->ascii] = k;
            }
        for (int c = 1; c <= 26; ++c) {
            host::ShiftState ctrl;
            ctrl.ctrl = true;
            const auto letter = t['a' + c - 1];
            if (letter) t[c] = host::bios_keystroke({letter->scan, false}, ctrl);
        }
        t[0x09] = KeyStroke{0x0F, 0x09};
        t[0x0A] = KeyStroke{0x1C, 0x0D}; // LF: Enter, as a terminal in raw mode may send it
        t[0x0D] = KeyStroke{0x1C, 0x0D};
        t[0x08] = KeyStroke{0x0E, 0x08};
        t[0x1B] = KeyStroke{0x01, 0x1B};
        t[0x7F] = KeyStroke{0x0E, 0x08}; // DEL: the Backspace key
        return t;
    }();
    return table;
}

std::optional<KeyStroke> named(std::string_view name) {
    return key_by_name(name);
}

// The final letters that CSI and SS3 sequences share: the arrows, Home,
// End and F1-F4.
std::optional<KeyStroke> letter_key(char c) {
    switch (c) {
    case 'A':
        return named("Up");
    case 'B':
        return named("Down");
    case 'C':
        return named("Right");
    case 'D':
        return named("Left");
    case 'H':
        return named("Home");
    case 'F':
        return named("End");
    case 'P':
        return named("F1"); // ESC [ 1;2P and kin
    case 'Q':
        return named("F2");
    case 'R':
        return named("F3");
    case 'S':
        return named("F4");
    default:
        return std::nullopt;
    }
}

// The key of a CSI sequence with parameters `params` and final byte `final`.
std::optional<KeyStroke> csi_key(std::string_view params, char final) {
    if (final != '~') return letter_key(final);
    int n = 0;
    for (const char c : params) {
        if (c == ';') break;
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    switch (n) {
    case 1:
    case 7:
        return named("Home");
    case 2:
        return named("Insert");
    case 3:
        return named("Delete");
    case 4:
    case 8:
        return named("End");
    case 5:
        return named("PageUp");
    case 6:
        return named("PageDown");
    case 11:
        return named("F1");
    case 12:
        return named("F2");
    case 13:
        return named("F3");
    case 14:
        return named("F4");
    case 15:
        return named("F5");
    case 17:
        return named("F6");
    case 18:
        return named("F7");
    case 19:
        return named("F8");
    case 20:
        return named("F9");
    case 21:
        return named("F10");
    default:
        return std::nullopt; // F11, F12 (not delivered by function 00h), others
    }
}

// The key of SS3 followed by `c`.
std::optional<KeyStroke> ss3_key(char c) {
    if (const auto k = letter_key(c)) return k;
    switch (c) {
    case 'M':
        return named("KPEnter");
    case 'j':
        return named("KP*");
    case 'k':
        return named("KP+");
    case 'm':
        return named("KP-");
    case 'n':
        return named("KP.");
    case 'o':
        return named("KP/");
    default:
        break;
    }
    if (c >= 'p' && c <= 'y') {
        const char name[] = {'K', 'P', static_cast<char>('0' + (c - 'p')), 0};
        return named(name);
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyStroke> ascii_keystroke(std::uint8_t c) {
    if (c >= 128) return std::nullopt;
    return ascii_table()[c];
}

bool InputDecoder::step(std::vector<KeyStroke>& out) {
    const auto b0 = static_cast<unsigned char>(buf_[0]);
    if (b0 != 0x1B) {
        if (b0 < 0x80) {
            if (const auto k = ascii_keystroke(b0)) out.push_back(*k);
            buf_.erase(0, 1);
            return true;
        }
        // A UTF-8 character: dropped whole (lead byte and continuations).
        std::size_t n = 1;
        while (n < buf_.size() && (static_cast<unsigned char>(buf_[n]) & 0xC0) == 0x80) ++n;
        if (n == buf_.size() && n < 4 && (b0 & 0xC0) == 0xC0) {
            const std::size_t want = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
            if (n < want) return false;
        }
        buf_.erase(0, n);
        return true;
    }
    if (buf_.size() < 2) return false;
    const char b1 = buf_[1];
    if (b1 == '[') {
        // CSI: parameter bytes 30h-3Fh, intermediates 20h-2Fh, final 40h-7Eh.
        std::size_t i = 2;
        while (i < buf_.size() && buf_[i] >= 0x20 && buf_[i] <= 0x3F) ++i;
        if (i == buf_.size()) return false;
        const char final = buf_[i];
        if (final >= 0x40 && final <= 0x7E) {
            if (const auto k = csi_key(std::string_view(buf_).substr(2, i - 2), final))
                out.push_back(*k);
            buf_.erase(0, i + 1);
        } else {
            buf_.erase(0, i); // a broken sequence: dropped up to the odd byte
        }
        return true;
    }
    if (b1 == 'O') {
        if (buf_.size() < 3) return false;
        if (const auto k = ss3_key(buf_[2])) out.push_back(*k);
        buf_.erase(0, 3);
        return true;
    }
    if (b1 == 0x1B) {
        // Esc pressed twice, or Esc before a sequence: the first is the key.
        out.push_back(KeyStroke{0x01, 0x1B});
        buf_.erase(0, 1);
        return true;
    }
    const auto c = static_cast<unsigned char>(b1);
    if (c >= 0x20 && c < 0x7F) {
        // Alt with a key: the BIOS gives the scan code alone for letters
        // and digits and nothing for most others.
        if (const auto k = ascii_keystroke(c)) {
            host::ShiftState alt;
            alt.alt = true;
            if (const auto a = host::bios_keystroke({k->scan, false}, alt)) out.push_back(*a);
        }
        buf_.erase(0, 2);
        return true;
    }
    // ESC before a control character: the Esc key, then that character.
    out.push_back(KeyStroke{0x01, 0x1B});
    buf_.erase(0, 1);
    return true;
}

void InputDecoder::feed(std::string_view bytes, std::vector<KeyStroke>& out) {
    buf_.append(bytes);
    while (!buf_.empty() && step(out)) {
    }
}

void InputDecoder::timeout(std::vector<KeyStroke>& out) {
    if (buf_.empty()) return;
    if (buf_[0] == 0x1B) {
        out.push_back(KeyStroke{0x01, 0x1B});
        buf_.erase(0, 1);
    } else {
        buf_.clear(); // an unfinished UTF-8 character
    }
    while (!buf_.empty() && step(out)) {
    }
    if (!buf_.empty() && buf_[0] != 0x1B) buf_.clear();
}

} // namespace korvex::terminal
