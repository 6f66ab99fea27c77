/*
 * Translates between Unicode text in UTF-8 and a one-byte code page, in both directions. One
 * 256-entry table, CHARS, holds the whole mapping; the Unicode-to-byte map is derived from it on
 * first use, so a changed entry shows up both ways. Encoding decodes one UTF-8 sequence at a time,
 * looks up its byte and stops at the first character that cannot be converted, reporting its place
 * in the text. Decoding cannot fail: a byte without a character becomes U+FFFD. The two are not
 * exact inverses, because two bytes share one character.
 */
#include "host/codepage.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace korvex {

namespace {

// The character of every byte; 0 where the byte has none.
constexpr std::array<char32_t, 256> CHARS = {
    // 00h-0Fh
    0, 0x2B06, 0x2B07, 0x27A1, 0x2B05, 0x25AE, 0, 0, 0x2713, 0x09, 0x0A, 0x2669, 0x2640, 0x0D,
    0x266B, 0x263C,
    // 10h-1Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Fh: ASCII; 7Fh is blank
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0,
    // 80h-8Fh: Ç ü é â ä à å ç ê ë è ï Í Í Ä Á
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xCD, 0xCD, 0xC4, 0xC1,
    // 90h-9Fh: É æ Æ ő ö Ó ű Ú Ű Ö Ü ¢ £ ¥ ¤ ƒ
    0xC9, 0xE6, 0xC6, 0x151, 0xF6, 0xD3, 0x171, 0xDA, 0x170, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0xA4,
    0x192,
    // A0h-AFh: á í ó ú ñ Ñ ª Ő ¿ “ ” ⁽ ⁾ ¡ « »
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0x150, 0xBF, 0x201C, 0x201D, 0x207D, 0x207E, 0xA1,
    0xAB, 0xBB,
    // B0h-BFh
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510,
    // C0h-CFh
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567,
    // D0h-DFh
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // E0h-EFh: ß ˚ Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    0xDF, 0x2DA, 0x393, 0x3C0, 0x3A3, 0x3C3, 0xB5, 0x3C4, 0x3A6, 0x398, 0x3A9, 0x3B4, 0x221E, 0x3C6,
    0x3B5, 0x2229,
    // F0h-FFh: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■, FFh blank (no-break space)
    0x2261, 0xB1, 0x2265, 0x2264, 0x2320, 0x2321, 0xF7, 0x2248, 0xB0, 0x2219, 0xB7, 0x221A, 0x207F,
    0xB2, 0x25A0, 0xA0};

// Built once, on the first call, and shared by later ones; the reference stays valid because the
// map is a function-local static.
const std::unordered_map<char32_t, std::uint8_t>& reverse_table() {
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Counting down lets a later, lower byte overwrite a higher one: 8Dh enters U+00CD first,
        // then 8Ch replaces it. Byte 0 is left out, as its entry is the "no character" mark.
        for (int b = 255; b >= 1; --b) // the lower byte wins: Í is 8Ch
            if (CHARS[b] != 0) m[CHARS[b]] = static_cast<std::uint8_t>(b);
        return m;
    }();
    return table;
}

// Decodes one UTF-8 sequence at text[i]; returns the character and its
// length, or length 0 when the bytes are not UTF-8.
std::pair<char32_t, std::size_t> next_utf8(std::string_view text, std::size_t i) {
    // The caller must pass an i below text.size(); only the bytes after the first are checked
    // against the end.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    // The lead byte's high bits give the length, its low bits the top of the character. For C3h
    // 8Dh: n is 2, c starts as 3, and the loop makes it 3 << 6 | 0Dh = CDh.
    if ((b0 & 0xE0) == 0xC0)
        n = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4, c = b0 & 0x07;
    else
        return {0, 0};
    if (i + n > text.size()) return {0, 0};
    for (std::size_t j = 1; j < n; ++j) {
        const auto b = static_cast<unsigned char>(text[i + j]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (b & 0x3F);
    }
    // Indexed by length: the smallest character that needs that many bytes. C0h 80h would decode
    // to 0, below 80h, and is refused as an overlong form; surrogates and values past 10FFFFh are
    // refused too.
    static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < MIN[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, n};
}

} // namespace

// A character on two bytes comes back as the lower one, so 8Dh taken through from_code_page and
// back here gives 8Ch. U+0000 has no byte.
std::optional<std::uint8_t> to_code_page(char32_t c) {
    const auto& table = reverse_table();
    const auto it = table.find(c);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Nothing for 00h, 06h, 07h and 7Fh, whose table entries are 0.
std::optional<char32_t> from_code_page(std::uint8_t b) {
    if (CHARS[b] == 0) return std::nullopt;
    return CHARS[b];
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Six bits go into each continuation byte, the rest into the lead byte: U+2588 becomes E2h
        // 96h 88h.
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

std::string describe_char(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string s = buf;
    // Control characters (below 20h, 7Fh, 80h-9Fh) are given by number only, so that a message
    // never carries one raw.
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
        s += ' ';
        append_utf8(s, c);
    }
    return s;
}

Result<std::vector<std::uint8_t>> encode_code_page(std::string_view utf8,
                                                   std::string_view file_name, int first_line,
                                                   int first_column) {
    using R = Result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> out;
    // Enough for the whole result: each character takes at least one byte of UTF-8 and yields
    // exactly one here.
    out.reserve(utf8.size());
    int line = first_line, column = first_column;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [c, n] = next_utf8(utf8, i);
        // Taken before line and column move on, so it names the start of the offending character.
        // Columns count characters, not bytes; a tab counts as one.
        const std::string where = std::string(file_name) + ":" + std::to_string(line) + ":" +
                                  std::to_string(column) + ": ";
        // This must come before i += n: with a length of 0 the loop would never advance.
        if (n == 0) return R::failure(where + "the text is not UTF-8");
        const auto b = to_code_page(c);
        if (!b) return R::failure(where + describe_char(c) + " has no place in the code page");
        out.push_back(*b);
        i += n;
        if (c == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    return out;
}

std::string decode_code_page(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Only a lower bound, since many characters need two or three bytes of UTF-8; the string grows
    // as needed.
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) append_utf8(out, CHARS[b] != 0 ? CHARS[b] : 0xFFFD);
    return out;
}

} // namespace korvex
