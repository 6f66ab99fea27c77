// A small issue for the menu and reader tests: the three archive files made
// in memory from a few items, a graphics sheet with a pattern that tells
// every strip, backing row and marker apart, and helpers that read the text
// page back as characters.
#pragma once

#include "support/harness.h"

#include "display/buffers.h"
#include "display/font.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

// A packed stream of literals only: a bit word ahead of every 16 codes, a
// 1 bit and the byte for each literal, then the end mark (0 0 FFh 0).
inline Bytes pack_literals(std::span<const std::uint8_t> data) {
    Bytes out = {0, 0};
    std::size_t word = 0;
    int bits = 0;
    const auto put_bit = [&](int bit) {
        if (bit) out[word + bits / 8] |= static_cast<std::uint8_t>(1u << (bits % 8));
        if (++bits == 16) {
            word = out.size();
            out.insert(out.end(), {0, 0});
            bits = 0;
        }
    };
    for (const std::uint8_t b : data) {
        put_bit(1);
        out.push_back(b);
    }
    put_bit(0);
    put_bit(0);
    out.push_back(0xFF);
    put_bit(0);
    return out;
}

// One archive file: 24 header bytes, a 32-byte slot for each index up to
// the highest, then the items' data.
inline Bytes archive_file(const std::map<std::uint16_t, Bytes>& by_index) {
    const std::size_t slots = by_index.empty() ? 0 : by_index.rbegin()->first + 1u;
    Bytes out(24 + 32 * slots, 0);
    for (const auto& [index, data] : by_index) {
        const auto put32 = [&](std::size_t at, std::size_t v) {
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(24 + 32u * index, out.size());
        put32(28 + 32u * index, data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// The sheet: strip s (columns s..s+7) holds s / 8 + 1 in the top half of
// each byte (10h-7Fh) and the row's low bits below; the backing (columns
// 70-79) holds bytes of 80h and above; the marker pictures hold numbers
// that no marker repeats and that never invert to FFh.
inline Bytes test_sheet() {
    Bytes sheet(SHEET_BYTES, 0);
    for (int row = 0; row < 300; ++row) {
        for (int c = 0; c < 56; ++c)
            sheet[row * 80 + c] = static_cast<std::uint8_t>((c / 8 + 1) << 4 | (row + c) % 16);
        for (int c = 70; c < 80; ++c)
            sheet[row * 80 + c] = static_cast<std::uint8_t>(0x80 | (row + c) % 128);
    }
    for (int row = 377; row < 400; ++row)
        for (int c = 0; c < 12; ++c)
            sheet[row * 80 + c] = static_cast<std::uint8_t>(1 + c * 20 + row - 377);
    return sheet;
}

// A backdrop of colour 0 only: every row one repeat run of 80 zeros.
inline Bytes blank_backdrop() {
    Bytes p(4, 0);
    for (int row = 0; row < 1600; ++row) p.insert(p.end(), {0xB1, 0x00});
    return p;
}

// Items by id; install packs every item (id 32 is stored as it is) into
// the archive files of the machine's memory store. The sheet and a blank
// backdrop are added unless the test gives items 202 and 200 itself.
struct Issue {
    std::map<std::uint16_t, Bytes> items;

    void install(Machine& m) const {
        std::map<std::uint16_t, Bytes> files[3];
        auto all = items;
        if (!all.count(202)) all[202] = test_sheet();
        if (!all.count(200)) all[200] = blank_backdrop();
        for (const auto& [id, data] : all) {
            const int file = id <= 99 ? 1 : id <= 199 ? 2 : 0;
            const auto index = static_cast<std::uint16_t>(id <= 99    ? id
                                                          : id <= 199 ? id - 100
                                                                      : id - 200);
            files[file][index] = id == 32 ? data : pack_literals(data);
        }
        m.memory().files["korvex1.dat"] = archive_file(files[0]);
        m.memory().files["korvex2.dat"] = archive_file(files[1]);
        m.memory().files["korvex3.dat"] = archive_file(files[2]);
    }
};

inline Bytes text_bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The character whose glyph fills text cell (row, column) of a one-plane
// bitmap with the screen's layout; ' ' for an empty cell, '?' for a cell
// that matches no glyph.
inline char cell_char(const std::uint8_t* plane, int row, int column) {
    std::uint8_t cell[16];
    bool empty = true;
    for (int r = 0; r < 16; ++r) {
        cell[r] = plane[(row * 16 + r) * 80 + column];
        empty = empty && cell[r] == 0;
    }
    if (empty) return ' ';
    for (int c = 1; c < 256; ++c)
        if (std::equal(cell, cell + 16, FONT.begin() + 16 * c)) return static_cast<char>(c);
    return '?';
}

// The 21 text rows of a bitmap as characters, trailing blanks dropped.
inline std::vector<std::string> text_rows(const std::uint8_t* plane, int first_column = 0,
                                          int columns = 80) {
    std::vector<std::string> rows;
    for (int row = 0; row < 21; ++row) {
        std::string s;
        for (int c = first_column; c < first_column + columns; ++c) s += cell_char(plane, row, c);
        s.erase(s.find_last_not_of(' ') + 1);
        rows.push_back(s);
    }
    return rows;
}

} // namespace korvex::test
