// SPDX-License-Identifier: MIT
// UTF-8, strictly: the one decoder of the project's readable sources and
// the one encoder of what it prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

struct Utf8Char {
    char32_t c = 0;
    std::size_t length = 0; // bytes taken; 0: the bytes at that place are not UTF-8
};

// Decodes the sequence that starts at text[i] (i < text.size()). Overlong
// forms, surrogates (D800h-DFFFh), values past 10FFFFh, stray continuation
// bytes and sequences cut short are not UTF-8.
inline Utf8Char decode_utf8_at(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0)
        n = 2, c = b0 & 0x1Fu;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3, c = b0 & 0x0Fu;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4, c = b0 & 0x07u;
    else
        return {};
    if (n > text.size() - i) return {};
    for (std::size_t j = 1; j < n; ++j) {
        const auto b = static_cast<unsigned char>(text[i + j]);
        if ((b & 0xC0) != 0x80) return {};
        c = (c << 6) | (b & 0x3Fu);
    }
    static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < MIN[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, n};
}

// Appends c (at most 10FFFFh) to out as UTF-8.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace korvex
