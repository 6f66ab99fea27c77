// SPDX-License-Identifier: MIT
// The PC keyboard as the BIOS turns it into keystrokes: a key position and
// the shift states in, the scan code and character code of INT 16h function
// 00h out. Free of SDL, so that it can be tested on its own.
//
// Key positions are set-1 make codes, the codes the keyboard controller
// hands the BIOS: 01h Esc ... 58h F12, with `extended` set for the grey keys
// that the 101-key keyboard sends behind an E0h prefix (the grey arrows and
// navigation block, keypad Enter and keypad /, the right Ctrl and Alt).
//
// What function 00h delivers, as a PC BIOS of the period does:
//   - Alt outranks Ctrl, Ctrl outranks Shift.
//   - Letters follow Shift XOR CapsLock; Ctrl gives 01h-1Ah, Alt gives the
//     scan code with character 00h.
//   - The keypad sends digits when NumLock XOR Shift, else the navigation
//     codes (character 00h); the grey keys always send navigation codes.
//     Under function 00h a grey arrow and a keypad arrow are alike (48h:00h);
//     with NumLock on the keypad sends 48h:'8' instead.
//   - Keystrokes that only the enhanced keyboard's function 10h reports (F11
//     and F12, Alt+Esc, Ctrl+Up, Alt+Backspace ...) are discarded by function
//     00h, so they are not delivered at all.
//   - Alt held with keypad digits composes a character: the number (modulo
//     256) arrives with scan code 00h when Alt is released, if it is not 0.
//   - Ctrl+Break puts 00h:00h in the buffer.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvex::host {

// A key position: set-1 make code, and whether it comes behind E0h.
struct PcKey {
    std::uint8_t make = 0;
    bool extended = false;
    bool operator==(const PcKey&) const = default;
};

// The Pause key: it has no make code of its own (E1h 1Dh 45h); Ctrl+Pause
// is Ctrl+Break.
inline constexpr PcKey PAUSE_KEY{0x45, true};

// Shift states and locks at the moment of a key press.
struct ShiftState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
    bool caps_lock = false;
};

namespace bios_detail {

// One key's four keystrokes (scan << 8 | character); 0 for none.
struct Row {
    std::uint16_t normal, shift, ctrl, alt;
};

// The main block and the keypad, indexed by make code (00h-58h).
// Letters and the keypad's digit keys are handled apart.
inline constexpr std::array<Row, 0x59> MAIN = [] {
    std::array<Row, 0x59> t{};
    t[0x01] = {0x011B, 0x011B, 0x011B, 0};
    // The digit row: Alt+1 ... Alt+= are 78h-83h.
    constexpr char digits[] = "1234567890-=";
    constexpr char shifted[] = "!@#$%^&*()_+";
    for (int i = 0; i < 12; ++i) {
        const auto scan = static_cast<std::uint16_t>((0x02 + i) << 8);
        t[0x02 + i] = {static_cast<std::uint16_t>(scan | digits[i]),
                       static_cast<std::uint16_t>(scan | shifted[i]), 0,
                       static_cast<std::uint16_t>((0x78 + i) << 8)};
    }
    t[0x03].ctrl = 0x0300; // Ctrl+2: NUL
    t[0x07].ctrl = 0x071E; // Ctrl+6: RS
    t[0x0C].ctrl = 0x0C1F; // Ctrl+-: US
    t[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0};
    t[0x0F] = {0x0F09, 0x0F00, 0, 0};
    t[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0};
    t[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0};
    t[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0};
    t[0x27] = {0x273B, 0x273A, 0, 0};
    t[0x28] = {0x2827, 0x2822, 0, 0};
    t[0x29] = {0x2960, 0x297E, 0, 0};
    t[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0};
    t[0x33] = {0x332C, 0x333C, 0, 0};
    t[0x34] = {0x342E, 0x343E, 0, 0};
    t[0x35] = {0x352F, 0x353F, 0, 0};
    t[0x37] = {0x372A, 0x372A, 0, 0};
    t[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};
    // F1-F10: shifted 54h-5Dh, with Ctrl 5Eh-67h, with Alt 68h-71h.
    for (int i = 0; i < 10; ++i)
        t[0x3B + i] = {static_cast<std::uint16_t>((0x3B + i) << 8),
                       static_cast<std::uint16_t>((0x54 + i) << 8),
                       static_cast<std::uint16_t>((0x5E + i) << 8),
                       static_cast<std::uint16_t>((0x68 + i) << 8)};
    t[0x4A] = {0x4A2D, 0x4A2D, 0, 0};
    t[0x4E] = {0x4E2B, 0x4E2B, 0, 0};
    return t;
}();

// Letter keys by make code: the letter, or 0.
inline constexpr std::array<char, 0x59> LETTER = [] {
    std::array<char, 0x59> t{};
    constexpr char rows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int starts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) t[starts[r] + i] = rows[r][i];
    return t;
}();

// The keypad's ten digit keys, 47h-53h: the digit (or '.'), its navigation
// keystroke, and Ctrl's.
struct PadKey {
    std::uint8_t make;
    char digit;
    std::uint16_t ctrl;
};
inline constexpr PadKey PAD[] = {
    {0x47, '7', 0x7700}, {0x48, '8', 0},      {0x49, '9', 0x8400}, {0x4B, '4', 0x7300},
    {0x4C, '5', 0},      {0x4D, '6', 0x7400}, {0x4F, '1', 0x7500}, {0x50, '2', 0},
    {0x51, '3', 0x7600}, {0x52, '0', 0},      {0x53, '.', 0},
};

inline const PadKey* pad_key(std::uint8_t make) {
    for (const auto& p : PAD)
        if (p.make == make) return &p;
    return nullptr;
}

inline std::optional<KeyStroke> stroke(std::uint16_t word) {
    if (word == 0) return std::nullopt;
    return KeyStroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

} // namespace bios_detail

// The keystroke that pressing `key` gives under `state`, or nothing for
// shift keys, locks and combinations that function 00h does not deliver.
// The Alt+keypad composition is KeyboardState's business, not this one's.
inline std::optional<KeyStroke> bios_keystroke(PcKey key, ShiftState state) {
    using namespace bios_detail;
    const std::uint8_t m = key.make;
    if (key == PAUSE_KEY) {
        if (state.ctrl) return KeyStroke{0x00, 0x00}; // Ctrl+Break
        return std::nullopt;
    }
    if (key.extended) {
        // The grey keys: function 00h reports them as their keypad twins
        // with the E0h marker cleared.
        switch (m) {
        case 0x1C: // keypad Enter
            if (state.alt) return std::nullopt;
            return KeyStroke{0x1C, static_cast<std::uint8_t>(state.ctrl ? 0x0A : 0x0D)};
        case 0x35: // keypad /
            if (state.alt || state.ctrl) return std::nullopt;
            return KeyStroke{0x35, '/'};
        default:
            break;
        }
        const PadKey* p = pad_key(m);
        if (!p || state.alt) return std::nullopt;
        if (state.ctrl) return stroke(p->ctrl);
        if (m == 0x4C) return std::nullopt; // no grey key has this position
        return KeyStroke{m, 0x00};
    }
    if (m >= MAIN.size()) return std::nullopt;
    if (const char letter = LETTER[m]) {
        if (state.alt) return KeyStroke{m, 0x00};
        if (state.ctrl) return KeyStroke{m, static_cast<std::uint8_t>(letter - 'a' + 1)};
        const bool upper = state.shift != state.caps_lock;
        return KeyStroke{m, static_cast<std::uint8_t>(upper ? letter - 'a' + 'A' : letter)};
    }
    if (const PadKey* p = pad_key(m)) {
        if (state.alt) return std::nullopt; // composing (or Ctrl+Alt+Del)
        if (state.ctrl) return stroke(p->ctrl);
        if (state.num_lock != state.shift) return KeyStroke{m, static_cast<std::uint8_t>(p->digit)};
        if (m == 0x4C) return std::nullopt; // keypad 5 without NumLock
        return KeyStroke{m, 0x00};
    }
    const Row& r = MAIN[m];
    if (state.alt) return stroke(r.alt);
    if (state.ctrl) return stroke(r.ctrl);
    if (state.shift) return stroke(r.shift);
    return stroke(r.normal);
}

// The digit a keypad key gives while Alt composes a character, if any.
inline std::optional<int> keypad_digit(PcKey key) {
    if (key.extended) return std::nullopt;
    const bios_detail::PadKey* p = bios_detail::pad_key(key.make);
    if (!p || p->digit == '.') return std::nullopt;
    return p->digit - '0';
}

// The BIOS keyboard buffer: 15 keystrokes; a keystroke that finds it full
// is dropped (the BIOS beeps).
class KeyBuffer {
  public:
    static constexpr std::size_t CAPACITY = 15;

    bool push(KeyStroke k) {
        if (count_ == CAPACITY) return false;
        keys_[(head_ + count_) % CAPACITY] = k;
        ++count_;
        return true;
    }
    std::optional<KeyStroke> pop() {
        if (count_ == 0) return std::nullopt;
        const KeyStroke k = keys_[head_];
        head_ = (head_ + 1) % CAPACITY;
        --count_;
        return k;
    }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

  private:
    std::array<KeyStroke, CAPACITY> keys_{};
    std::size_t head_ = 0, count_ = 0;
};

// Alt+keypad composition: digits typed while Alt is held, delivered on
// Alt's release.
class AltCompose {
  public:
    void digit(int d) {
        value_ = (value_ * 10 + d) % 256;
        active_ = true;
    }
    // Alt released: the composed keystroke, if any.
    std::optional<KeyStroke> release() {
        const bool had = active_ && value_ != 0;
        const auto v = static_cast<std::uint8_t>(value_);
        active_ = false;
        value_ = 0;
        if (!had) return std::nullopt;
        return KeyStroke{0x00, v};
    }

  private:
    int value_ = 0;
    bool active_ = false;
};

} // namespace korvex::host
