// SPDX-License-Identifier: MIT
// gen_font: turns the ASCII-art font (src/data/font.txt) into a C++ table.
//
//   gen_font IN.txt OUT.cpp
//
// The input holds 256 blocks, one per character code from 00 to FF in order:
// a header line "== XX name" (two upper-case hex digits, then free text),
// followed by exactly 16 rows of exactly 8 cells, '#' for a set pixel and '.'
// for a clear one, top row first, leftmost cell = bit 7. Outside a block,
// lines starting with '#' are comments and blank (or all-space) lines are
// ignored; inside a block the 16 lines after the header are always pixel rows.
//
// Any fault is reported as "FILE:LINE: message" on stderr with exit status 1,
// and no output is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int GLYPHS = 256;
constexpr int ROWS = 16;
constexpr int COLUMNS = 8;

struct Glyph {
    std::array<std::uint8_t, ROWS> rows{};
    std::string name;
};

struct ParseError {
    std::size_t line;
    std::string message;
};

std::string hex2(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::string describe(char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
    return "byte 0x" + hex2(static_cast<unsigned char>(c));
}

// Parses one header line; returns the code or throws.
int parse_header(const std::string& text, std::size_t line, std::string& name) {
    if (text.rfind("== ", 0) != 0) throw ParseError{line, "expected a glyph header \"== XX name\""};
    if (text.size() < 5)
        throw ParseError{line, "glyph header needs a two-digit hex code after \"== \""};
    auto hi = hex_digit(text[3]);
    auto lo = hex_digit(text[4]);
    if (!hi || !lo)
        throw ParseError{line, "glyph code must be two upper-case hex digits, got \"" +
                                   text.substr(3, 2) + "\""};
    if (text.size() > 5 && text[5] != ' ')
        throw ParseError{line, "glyph code must be followed by a space or the end of the line"};
    name = text.size() > 6 ? text.substr(6) : std::string();
    return *hi * 16 + *lo;
}

std::uint8_t parse_row(const std::string& text, std::size_t line, int code, int row) {
    const std::string where = "glyph " + hex2(code) + " row " + std::to_string(row) + ": ";
    if (text.size() != COLUMNS)
        throw ParseError{line, where + "expected 8 cells, got " + std::to_string(text.size())};
    std::uint8_t bits = 0;
    for (int i = 0; i < COLUMNS; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (c == '#')
            bits = static_cast<std::uint8_t>(bits | (0x80u >> i));
        else if (c != '.')
            throw ParseError{line, where + "cell " + std::to_string(i) +
                                       " must be '#' or '.', got " + describe(c)};
    }
    return bits;
}

std::vector<Glyph> parse(std::istream& in) {
    std::vector<Glyph> glyphs;
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#') continue;

        Glyph glyph;
        const int code = parse_header(text, line, glyph.name);
        const int expected = static_cast<int>(glyphs.size());
        if (expected == GLYPHS)
            throw ParseError{line, "glyph " + hex2(code) + " after the last code FF"};
        if (code < expected) throw ParseError{line, "glyph " + hex2(code) + " given twice"};
        if (code > expected)
            throw ParseError{line,
                             "glyph " + hex2(code) + " out of order: expected " + hex2(expected)};

        for (int row = 0; row < ROWS; ++row) {
            if (!std::getline(in, text))
                throw ParseError{line + 1, "glyph " + hex2(code) + " ends after " +
                                               std::to_string(row) + " of 16 rows"};
            ++line;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            glyph.rows[static_cast<std::size_t>(row)] = parse_row(text, line, code, row);
        }
        glyphs.push_back(std::move(glyph));
    }
    if (glyphs.size() != GLYPHS) {
        const int next = static_cast<int>(glyphs.size());
        throw ParseError{line + 1, next == GLYPHS - 1 ? std::string("missing glyph FF")
                                                      : "missing glyphs " + hex2(next) + " to FF"};
    }
    return glyphs;
}

// Keeps a glyph name safe inside a // comment.
std::string comment_text(const std::string& name) {
    std::string out;
    for (char c : name) out += (c >= 0x20 && c <= 0x7E && c != '\\') ? c : '?';
    return out;
}

std::string render(const std::vector<Glyph>& glyphs) {
    std::ostringstream out;
    out << "// Generated by gen_font from font.txt. Do not edit; edit font.txt instead.\n"
        << "#include \"display/font.h\"\n\n"
        << "namespace korvex {\n\n"
        << "const std::array<std::uint8_t, 4096> FONT = {\n";
    for (int code = 0; code < GLYPHS; ++code) {
        const Glyph& g = glyphs[static_cast<std::size_t>(code)];
        out << "    // " << hex2(code);
        if (!g.name.empty()) out << ' ' << comment_text(g.name);
        out << "\n   ";
        for (std::uint8_t b : g.rows) out << " 0x" << hex2(b) << ',';
        out << '\n';
    }
    out << "};\n\n} // namespace korvex\n";
    return out.str();
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_font IN.txt OUT.cpp\n";
        return 1;
    }
    const std::string in_path = argv[1];
    const std::string out_path = argv[2];

    std::ifstream in(in_path, std::ios::binary);
    if (!in) {
        std::cerr << in_path << ": cannot open for reading\n";
        return 1;
    }
    std::vector<Glyph> glyphs;
    try {
        glyphs = parse(in);
    } catch (const ParseError& e) {
        std::cerr << base_name(in_path) << ':' << e.line << ": " << e.message << '\n';
        return 1;
    }

    const std::string text = render(glyphs);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) {
        std::cerr << out_path << ": cannot write\n";
        return 1;
    }
    return 0;
}
