// SPDX-License-Identifier: MIT
// A small issue for the menu and reader tests: the three archive files made
// in memory from a few items, a graphics sheet with a pattern that tells
// every strip, backing row and marker apart, and functions that read the text
// page back as characters.
#pragma once

#include "support/harness.h"

#include "authoring/issue.h"

#include "display/buffers.h"
#include "display/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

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

// Items by id, installed as the three archive files of the machine's
// memory store by the toolkit's archive writer. The sheet and a blank
// backdrop are added unless the test gives items 202 and 200 itself.
struct Issue {
    std::map<std::uint16_t, Bytes> items;

    void install(Machine& m) const {
        auto all = items;
        if (!all.count(202)) all[202] = test_sheet();
        if (!all.count(200)) all[200] = blank_backdrop();
        auto archives = pack_issue(std::map<ArchiveItemId, Bytes>(all.begin(), all.end()));
        ASSERT_TRUE(archives.ok()) << archives.message();
        for (const auto& a : *archives) m.memory().files[a.name] = a.bytes;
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
