// SPDX-License-Identifier: MIT
// Key scripts: names such as Down, KP8 or key:4D:36 to the keystrokes the BIOS
// delivers.
#include "platform/keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace korvex {

namespace {

// Translates between key names and the scan and ASCII pairs the program receives. parse_key_script
// cuts a script into words, strips a repeat count from each and looks the rest up with
// key_by_name, which tries single characters, then the key:scan:ascii form, then the NAMED table.
// key_name goes the other way through the same table. Where several names share a pair, the order
// of NAMED decides which one key_name returns, so esc comes back rather than escape.
struct NamedKey {
    const char* name;
    std::uint8_t scan, ascii;
};

// Grey keys as INT 16h function 00h reports them (the E0h marker turned to 00h).
constexpr NamedKey NAMED[] = {
    {"up", 0x48, 0x00},        {"down", 0x50, 0x00},   {"left", 0x4B, 0x00},
    {"right", 0x4D, 0x00},     {"enter", 0x1C, 0x0D},  {"esc", 0x01, 0x1B},
    {"escape", 0x01, 0x1B},    {"space", 0x39, 0x20},  {"tab", 0x0F, 0x09},
    {"backspace", 0x0E, 0x08}, {"pageup", 0x49, 0x00}, {"pagedown", 0x51, 0x00},
    {"pgup", 0x49, 0x00},      {"pgdn", 0x51, 0x00},   {"home", 0x47, 0x00},
    {"end", 0x4F, 0x00},       {"insert", 0x52, 0x00}, {"delete", 0x53, 0x00},
    {"f1", 0x3B, 0x00},        {"f2", 0x3C, 0x00},     {"f3", 0x3D, 0x00},
    {"f4", 0x3E, 0x00},        {"f5", 0x3F, 0x00},     {"f6", 0x40, 0x00},
    {"f7", 0x41, 0x00},        {"f8", 0x42, 0x00},     {"f9", 0x43, 0x00},
    {"f10", 0x44, 0x00},       {"f11", 0x85, 0x00},    {"f12", 0x86, 0x00},
    {"kp0", 0x52, '0'},        {"kp1", 0x4F, '1'},     {"kp2", 0x50, '2'},
    {"kp3", 0x51, '3'},        {"kp4", 0x4B, '4'},     {"kp5", 0x4C, '5'},
    {"kp6", 0x4D, '6'},        {"kp7", 0x47, '7'},     {"kp8", 0x48, '8'},
    {"kp9", 0x49, '9'},        {"kp.", 0x53, '.'},     {"kp+", 0x4E, '+'},
    {"kp-", 0x4A, '-'},        {"kp*", 0x37, '*'},     {"kp/", 0x35, '/'},
    {"kpenter", 0x1C, 0x0D},   {"ctrl-c", 0x2E, 0x03},
};

// Scan codes of the letters a-z and the digits 0-9 on the main block.
constexpr std::array<std::uint8_t, 26> LETTER_SCAN = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit's value, so 0 comes first although its scan code follows that of 9.
constexpr std::array<std::uint8_t, 10> DIGIT_SCAN = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                     0x06, 0x07, 0x08, 0x09, 0x0A};

std::optional<std::uint8_t> hex_byte(std::string_view s) {
    unsigned v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // With at most two digits the value cannot exceed FFh, so the cast below keeps all of it.
    if (s.empty() || s.size() > 2 || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

} // namespace

std::optional<KeyStroke> key_by_name(std::string_view name) {
    // Single characters are handled before the name is lowered, because case matters here: a and A
    // share scan code 1Eh but give ASCII 61h and 41h.
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '0' && c <= '9')
            return KeyStroke{DIGIT_SCAN[c - '0'], static_cast<std::uint8_t>(c)};
        if (c >= 'a' && c <= 'z')
            return KeyStroke{LETTER_SCAN[c - 'a'], static_cast<std::uint8_t>(c)};
        if (c >= 'A' && c <= 'Z')
            return KeyStroke{LETTER_SCAN[c - 'A'], static_cast<std::uint8_t>(c)};
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Seven characters is the shortest complete form, as in key:1:2. For key:4D:36 the rest is
    // 4d:36, split at the colon into scan 4Dh and ASCII 36h; from_chars reads hex digits in either
    // case.
    if (lower.starts_with("key:") && lower.size() >= 7) {
        const std::string_view rest = std::string_view(lower).substr(4);
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto scan = hex_byte(rest.substr(0, colon));
        const auto ascii = hex_byte(rest.substr(colon + 1));
        if (!scan || !ascii) return std::nullopt;
        return KeyStroke{*scan, *ascii};
    }
    for (const auto& k : NAMED)
        if (lower == k.name) return KeyStroke{k.scan, k.ascii};
    return std::nullopt;
}

Result<std::vector<KeyStroke>> parse_key_script(std::string_view script) {
    std::vector<KeyStroke> keys;
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        // Skips to the newline but does not consume it; the whitespace branch takes it on the next
        // pass.
        if (c == '#') {
            while (i < script.size() && script[i] != '\n') ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < script.size() && !std::isspace(static_cast<unsigned char>(script[j])) &&
               script[j] != ',' && script[j] != '#')
            ++j;
        std::string_view word = script.substr(i, j - i);
        i = j;
        unsigned count = 1;
        // Looks for a repeat count after the last star: Down*3 gives Down three times, and kp**3
        // gives the keypad star three times. A star at either end of the word is not a count,
        // which leaves kp* whole for the table.
        if (const std::size_t star = word.rfind('*'); star != std::string_view::npos && star > 0 &&
                                                      star + 1 < word.size() &&
                                                      word.substr(0, star) != "kp") {
            const std::string_view n = word.substr(star + 1);
            const auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), count);
            // The number must fill the rest of the word. Otherwise the star stays in the word and
            // count goes back to 1, since from_chars may already have stored the leading digits,
            // as with the 3 in up*3x.
            if (ec == std::errc() && p == n.data() + n.size())
                word = word.substr(0, star);
            else
                count = 1;
        }
        const auto key = key_by_name(word);
        if (!key)
            return Result<std::vector<KeyStroke>>::failure("unknown key name '" +
                                                           std::string(word) + "'");
        // Bounds how many keystrokes a single word can add to the list. A count of 0 passes and
        // adds none.
        if (count > 100000)
            return Result<std::vector<KeyStroke>>::failure("repeat count too large in '" +
                                                           std::string(word) + "'");
        keys.insert(keys.end(), count, *key);
    }
    return keys;
}

// The table is searched first, so the keypad's 8 is named kp8, while the main block's 8, with
// another scan code, falls through to its plain character.
std::string key_name(KeyStroke k) {
    for (const auto& n : NAMED)
        if (n.scan == k.scan && n.ascii == k.ascii) return n.name;
    // Starts above the space, so a blank with a scan code not in the table gets the key: form
    // instead of an invisible name.
    if (k.ascii >= 0x21 && k.ascii < 0x7F) return std::string(1, static_cast<char>(k.ascii));
    // The text is always nine characters, such as key:4D:36, and key_by_name reads it back to the
    // same pair.
    char buf[16];
    std::snprintf(buf, sizeof buf, "key:%02X:%02X", k.scan, k.ascii);
    return buf;
}

} // namespace korvex
