// SPDX-License-Identifier: MIT
// ANSI and code page 437 text screens read into cells, and written out as a
// screen source.
#include "formats/text_art.h"

#include "formats/screen_source.h"
#include "util/codepage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace korvex {

namespace {

// Reads an ANSI or code page text screen by playing its bytes onto a fixed grid of character and
// attribute pairs, then writes that grid out as a [text] screen source. read_text_art first has
// the SAUCE trailer cut off, so that its bytes are not drawn, then moves a cursor through the art,
// and the colour in force carries from cell to cell. text_art_source takes the resulting rows and
// tracks the colour again from 07h, so that codes appear only where it changes.
constexpr std::size_t SAUCE_BYTES = 128;
constexpr std::uint8_t BLANK = 0x20, DEFAULT_ATTRIBUTE = 0x07;

std::string field(std::string_view bytes, std::size_t at, std::size_t n) {
    std::string s(bytes.substr(at, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    // The fields are code page 437; keep what a comment line can show.
    std::string out;
    // Control characters are dropped, so a line break in a title cannot end the '#' line that
    // text_art_source puts it in.
    for (const char c : s) {
        const auto ch = from_code_page(static_cast<std::uint8_t>(c));
        if (ch && *ch >= 0x20) append_utf8(out, *ch);
    }
    return out;
}

// Splits off a SAUCE record and its comment block; returns the art's bytes.
std::string_view drop_sauce(std::string_view bytes, std::optional<Sauce>& sauce) {
    // The record can only be the last 128 bytes. Without one the input comes back whole and
    // `sauce` stays empty.
    if (bytes.size() < SAUCE_BYTES ||
        !bytes.substr(bytes.size() - SAUCE_BYTES).starts_with("SAUCE00"))
        return bytes;
    const std::string_view record = bytes.substr(bytes.size() - SAUCE_BYTES);
    Sauce s;
    s.title = field(record, 7, 35);
    s.author = field(record, 42, 20);
    s.group = field(record, 62, 20);
    const auto data_type = static_cast<std::uint8_t>(record[94]);
    if (data_type == 1) // a character file: TInfo1 is its width
        s.width = static_cast<std::uint8_t>(record[96]) | static_cast<std::uint8_t>(record[97])
                                                              << 8;
    sauce = s;
    std::size_t end = bytes.size() - SAUCE_BYTES;
    const std::size_t comments = static_cast<std::uint8_t>(record[104]);
    // The block is a 5-byte mark and 64 bytes per comment line, so 2 lines take 133 bytes. It is
    // cut only if the mark stands where the count puts it; testing `end` first keeps the unsigned
    // subtraction from wrapping.
    const std::size_t block = 5 + 64 * comments;
    if (comments > 0 && end >= block && bytes.substr(end - block, 5) == "COMNT") end -= block;
    return bytes.substr(0, end);
}

// Zero-based. The column may be 80, meaning the row is full and the next character wraps; the row
// may lie below the screen until something is drawn there.
struct Cursor {
    int row = 0, column = 0;
};

} // namespace

Result<TextArt> read_text_art(std::string_view bytes, std::string_view file_name) {
    using R = Result<TextArt>;
    TextArt art;
    bytes = drop_sauce(bytes, art.sauce);

    using Cell = std::pair<std::uint8_t, std::uint8_t>;
    std::vector<std::vector<Cell>> screen(
        TEXT_ART_ROWS, std::vector<Cell>(TEXT_ART_COLUMNS, {BLANK, DEFAULT_ATTRIBUTE}));
    // Raised only by drawn characters, spaces included, not by cursor moves or erasing.
    int used_rows = 0;
    std::uint8_t attribute = DEFAULT_ATTRIBUTE;
    Cursor cursor, saved;
    int line = 1;
    const auto past = [&] {
        return R::failure(std::string(file_name) + ":" + std::to_string(line) +
                          ": the art runs past row 24 of the screen; a closing screen is one "
                          "text screen, 80 by 25");
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1A) break;
        // Also returns to column 0. After exactly 80 characters the wrap is still pending, so this
        // moves down one row, not two.
        if (b == '\n') {
            ++line;
            ++cursor.row;
            cursor.column = 0;
            continue;
        }
        if (b == '\r') {
            cursor.column = 0;
            continue;
        }
        if (b == '\t') {
            // Goes to the next multiple of 8: from column 3 to 8, from 8 to 16, from 75 to 80,
            // where the next character wraps.
            cursor.column = std::min(TEXT_ART_COLUMNS, (cursor.column / 8 + 1) * 8);
            continue;
        }
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t e = i + 2;
            while (e < bytes.size() && ((bytes[e] >= '0' && bytes[e] <= '9') || bytes[e] == ';' ||
                                        bytes[e] == '?' || bytes[e] == '='))
                ++e;
            // A sequence cut short by the end of the input ends the art.
            if (e >= bytes.size()) break;
            const std::string_view parameters = bytes.substr(i + 2, e - i - 2);
            std::vector<int> n;
            // The `<=` gives an empty list one 0 and keeps empty entries: "5;;7" reads as 5, 0, 7.
            // Text that is no number also leaves 0.
            for (std::size_t at = 0; at <= parameters.size();) {
                const std::size_t semi = std::min(parameters.find(';', at), parameters.size());
                int v = 0;
                std::from_chars(parameters.data() + at, parameters.data() + semi, v);
                n.push_back(v);
                at = semi + 1;
            }
            // A missing or zero parameter takes the fallback, so ESC[0A moves one row just as
            // ESC[A does.
            const auto arg = [&](std::size_t k, int fallback) {
                return k < n.size() && n[k] > 0 ? n[k] : fallback;
            };
            switch (bytes[e]) {
            case 'm':
                attribute = screen::apply_sgr(attribute, parameters);
                break;
            case 'A':
                cursor.row = std::max(0, cursor.row - arg(0, 1));
                break;
            case 'B':
                // The row is not limited here; going too far fails only once a character is drawn.
                cursor.row += arg(0, 1);
                break;
            case 'C':
                cursor.column = std::min(TEXT_ART_COLUMNS - 1, cursor.column + arg(0, 1));
                break;
            case 'D':
                // A pending wrap counts as column 79, so one step left from a full row lands on
                // 78.
                cursor.column =
                    std::max(0, std::min(cursor.column, TEXT_ART_COLUMNS - 1) - arg(0, 1));
                break;
            case 'H':
            case 'f':
                // Positions count from 1: "5;10" is row 4, column 9.
                cursor.row = arg(0, 1) - 1;
                cursor.column = std::min(TEXT_ART_COLUMNS, arg(1, 1)) - 1;
                break;
            case 'J':
                if (arg(0, 0) == 2) {
                    for (auto& r : screen)
                        std::fill(r.begin(), r.end(), Cell{BLANK, DEFAULT_ATTRIBUTE});
                    // Rows drawn before the clear no longer count; the colour in force and the
                    // saved position stay.
                    used_rows = 0;
                    cursor = {};
                }
                break;
            case 'K':
                // Erased cells take the current attribute, so a background colour fills the rest
                // of the row.
                if (cursor.row < TEXT_ART_ROWS)
                    for (int c = cursor.column; c < TEXT_ART_COLUMNS; ++c)
                        screen[cursor.row][c] = {BLANK, attribute};
                break;
            case 's':
                saved = cursor;
                break;
            case 'u':
                cursor = saved;
                break;
            default:
                break;
            }
            // Stops on the final letter; the loop's own increment steps past it.
            i = e;
            continue;
        }
        // A character: past the row's end it goes on in the next row.
        if (cursor.column >= TEXT_ART_COLUMNS) {
            // Wrapping waits for a character, so art that fills all 25 rows is accepted and one
            // more character fails.
            ++cursor.row;
            cursor.column = 0;
        }
        if (cursor.row >= TEXT_ART_ROWS) return past();
        // The bytes without a character (00h, 06h, 07h, 7Fh) are blanks here.
        screen[cursor.row][cursor.column] = {from_code_page(b) ? b : BLANK, attribute};
        used_rows = std::max(used_rows, cursor.row + 1);
        ++cursor.column;
    }
    screen.resize(used_rows);
    art.rows = std::move(screen);
    return art;
}

std::string text_art_source(const TextArt& art, std::string_view file_name) {
    std::string out =
        "# The closing screen, imported from " + std::string(file_name) + " by korvex-pack import";
    if (art.sauce) {
        out += " (SAUCE: \"" + art.sauce->title + "\"";
        if (!art.sauce->author.empty()) out += " by " + art.sauce->author;
        if (!art.sauce->group.empty()) out += ", " + art.sauce->group;
        out += ")";
    }
    out += ".\n# Each row of [text] is a screen row; {BF} sets the colour: B the background\n"
           "# (0-7, +8 to blink), F the foreground (0-F); {{ is a '{'.\n"
           "offset 0\n"
           "newlines-after 1\n"
           "[text]\n";
    std::uint8_t attribute = DEFAULT_ATTRIBUTE;
    for (const auto& row : art.rows) {
        // Trailing blanks on black write nothing.
        std::size_t width = row.size();
        // 70h masks the background bits: a trailing blank in 07h is cut, one in 1Fh is kept
        // because its background shows.
        while (width > 0 && row[width - 1].first == BLANK && (row[width - 1].second & 0x70) == 0)
            --width;
        // Taken before text_row moves `attribute` on to the colour at the row's end.
        const std::uint8_t before = attribute;
        std::string line = screen::text_row(std::span(row.data(), width), attribute);
        // A row that reads as the section's end mark starts with its colour, so it stays a row.
        if (line == "[end]") {
            // A line that is just "[end]" changed no colour, so repeating the one in force alters
            // nothing: 07h gives "{7}[end]", 1Fh gives "{1F}[end]".
            char run[8];
            std::snprintf(run, sizeof run, before < 0x10 ? "{%X}" : "{%02X}", before);
            line = run + line;
        }
        out += line + "\n";
    }
    return out + "[end]\n";
}

} // namespace korvex
