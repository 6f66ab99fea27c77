// SPDX-License-Identifier: MIT
// KeyboardEvent.code names to PC key positions: one table, the window's
// scancode table by the browser's names.
#include "backends/web/key_codes.h"

#include <array>

namespace korvex::web {

namespace {

// Turns the browser's name for a key position into the PC key at that place, and sorts names into
// Alt and modifier keys. pc_key_of_code searches a constant table; the other two functions compare
// against short lists of their own and never consult it. Nothing here keeps state, so the calls
// may come in any order. The lists need not agree: AltGraph counts as a modifier but has no entry
// in the table.
struct Entry {
    // Views a string literal, which lives as long as the program, so the table owns no text.
    std::string_view code;
    PcKey pc;
};

// Grey keys come behind E0h; Pause sends its own sequence (PAUSE_KEY).
// Browsers name the ISO key beside Enter "Backslash" and the one beside the
// left Shift "IntlBackslash".
constexpr Entry TABLE[] = {
    {"Escape", {0x01}},
    {"Digit1", {0x02}},
    {"Digit2", {0x03}},
    {"Digit3", {0x04}},
    {"Digit4", {0x05}},
    {"Digit5", {0x06}},
    {"Digit6", {0x07}},
    {"Digit7", {0x08}},
    {"Digit8", {0x09}},
    {"Digit9", {0x0A}},
    {"Digit0", {0x0B}},
    {"Minus", {0x0C}},
    {"Equal", {0x0D}},
    {"Backspace", {0x0E}},
    {"Tab", {0x0F}},
    {"KeyQ", {0x10}},
    {"KeyW", {0x11}},
    {"KeyE", {0x12}},
    {"KeyR", {0x13}},
    {"KeyT", {0x14}},
    {"KeyY", {0x15}},
    {"KeyU", {0x16}},
    {"KeyI", {0x17}},
    {"KeyO", {0x18}},
    {"KeyP", {0x19}},
    {"BracketLeft", {0x1A}},
    {"BracketRight", {0x1B}},
    {"Enter", {0x1C}},
    {"ControlLeft", {0x1D}},
    {"KeyA", {0x1E}},
    {"KeyS", {0x1F}},
    {"KeyD", {0x20}},
    {"KeyF", {0x21}},
    {"KeyG", {0x22}},
    {"KeyH", {0x23}},
    {"KeyJ", {0x24}},
    {"KeyK", {0x25}},
    {"KeyL", {0x26}},
    {"Semicolon", {0x27}},
    {"Quote", {0x28}},
    {"Backquote", {0x29}},
    {"ShiftLeft", {0x2A}},
    {"Backslash", {0x2B}},
    {"IntlHash", {0x2B}},
    {"KeyZ", {0x2C}},
    {"KeyX", {0x2D}},
    {"KeyC", {0x2E}},
    {"KeyV", {0x2F}},
    {"KeyB", {0x30}},
    {"KeyN", {0x31}},
    {"KeyM", {0x32}},
    {"Comma", {0x33}},
    {"Period", {0x34}},
    {"Slash", {0x35}},
    {"ShiftRight", {0x36}},
    {"NumpadMultiply", {0x37}},
    {"AltLeft", {0x38}},
    {"Space", {0x39}},
    {"CapsLock", {0x3A}},
    {"F1", {0x3B}},
    {"F2", {0x3C}},
    {"F3", {0x3D}},
    {"F4", {0x3E}},
    {"F5", {0x3F}},
    {"F6", {0x40}},
    {"F7", {0x41}},
    {"F8", {0x42}},
    {"F9", {0x43}},
    {"F10", {0x44}},
    {"NumLock", {0x45}},
    {"ScrollLock", {0x46}},
    {"Numpad7", {0x47}},
    {"Numpad8", {0x48}},
    {"Numpad9", {0x49}},
    {"NumpadSubtract", {0x4A}},
    {"Numpad4", {0x4B}},
    {"Numpad5", {0x4C}},
    {"Numpad6", {0x4D}},
    {"NumpadAdd", {0x4E}},
    {"Numpad1", {0x4F}},
    {"Numpad2", {0x50}},
    {"Numpad3", {0x51}},
    {"Numpad0", {0x52}},
    {"NumpadDecimal", {0x53}},
    {"IntlBackslash", {0x56}},
    {"F11", {0x57}},
    {"F12", {0x58}},
    {"NumpadEnter", {0x1C, true}},
    {"ControlRight", {0x1D, true}},
    {"NumpadDivide", {0x35, true}},
    {"PrintScreen", {0x37, true}},
    {"AltRight", {0x38, true}},
    {"Home", {0x47, true}},
    {"ArrowUp", {0x48, true}},
    {"PageUp", {0x49, true}},
    {"ArrowLeft", {0x4B, true}},
    {"ArrowRight", {0x4D, true}},
    {"End", {0x4F, true}},
    {"ArrowDown", {0x50, true}},
    {"PageDown", {0x51, true}},
    {"Insert", {0x52, true}},
    {"Delete", {0x53, true}},
    {"MetaLeft", {0x5B, true}},
    {"MetaRight", {0x5C, true}},
    {"ContextMenu", {0x5D, true}},
    {"Pause", host::PAUSE_KEY},
};

} // namespace

// Scans from the top and returns the first exact match, so case counts: "Digit1" gives 0x02,
// "digit1" gives nothing. Two names may share a position, as Backslash and IntlHash both give
// 0x2B, so the table has no unique way back from key to name.
std::optional<PcKey> pc_key_of_code(std::string_view code) {
    for (const auto& e : TABLE)
        if (e.code == code) return e.pc;
    return std::nullopt;
}

// AltGraph is not matched here, though is_modifier_code accepts it, so its release ends no
// composition.
bool is_alt_code(std::string_view code) {
    return code == "AltLeft" || code == "AltRight";
}

// Goes by the name alone and does not say that the PC has such a key. WebHost::key_down therefore
// asks pc_key_of_code as well before a press on the final screen counts.
bool is_modifier_code(std::string_view code) {
    constexpr std::string_view MODIFIERS[] = {
        "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
        "MetaLeft",  "MetaRight",  "AltGraph",    "CapsLock",     "NumLock", "ScrollLock",
    };
    for (const auto m : MODIFIERS)
        if (m == code) return true;
    return false;
}

} // namespace korvex::web
