// SPDX-License-Identifier: MIT
// Readable screen sources: the parser, the encoder to the shortest (or an
// exact-length) crunched stream, and the way back from a stream.
#include "formats/screen_source.h"

#include "util/codepage.h"

#include <array>
#include <cstdio>
#include <map>

namespace korvex::screen {

namespace {

// Converts between editable screen text and the crunched byte stream that paints a text-mode
// screen. Parsing turns either section form into rows of cells placed from a screen offset.
// Encoding groups equal neighbours, prices each group as literal bytes or runs, stretches the
// result to a requested length, and emits it. Each emitted stream is then decoded again and
// compared with the cells before it is returned. The way back decodes a stream into cells, prints
// them as grids, and parses that text to learn whether the stream's length can be kept.
constexpr std::uint8_t BLANK = 0x20;
constexpr std::uint8_t NEW_LINE = 0x18;
constexpr std::uint8_t BLANK_RUN = 0x19;
constexpr std::uint8_t CHAR_RUN = 0x1A;
constexpr std::uint8_t BLACK_BACKGROUND = 0x10;
constexpr std::uint8_t BLINK_TOGGLE = 0x1B;
// A run's count byte holds the length less one, so 256 cells are stored as FFh and a longer group
// needs several runs.
constexpr std::size_t MAX_RUN = 256;
// The stream's size is handed to decode_crunched as a 16-bit number, so a longer stream must be
// refused before that cast.
constexpr std::size_t MAX_STREAM = 65535;

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFFu);
    return buf;
}

std::string where(std::string_view file, std::size_t line) {
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

// Only characters above 20h are shown as glyphs. A blank or a lower code would be invisible or
// confusing in a message, so it appears by its hex value alone.
std::string describe_cell(std::uint8_t ch) {
    std::string s;
    if (ch > BLANK) {
        s = "'";
        append_utf8(s, cp437_to_unicode(ch));
        s += "' ";
    }
    return s + "(" + hex2(ch) + ")";
}

// Decodes one line of UTF-8; on bad bytes returns the 1-based column.
std::optional<std::u32string> decode_utf8(std::string_view s, std::size_t& bad_column) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char u = decode_utf8_at(s, i);
        if (u.length == 0) {
            // Counts characters already decoded, not bytes: after one two-byte character, a bad
            // byte is reported in column 2.
            bad_column = out.size() + 1;
            return std::nullopt;
        }
        out += u.c;
        i += u.length;
    }
    return out;
}

// Returns 0 to 15 for a hex digit of either case. A failed match is nullopt, never 0, because 0 is
// itself a valid colour.
std::optional<int> colour_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    return std::nullopt;
}

std::optional<std::size_t> parse_number(std::string_view s) {
    // Nine digits at most keep the value below 1,000,000,000, so the sum cannot overflow even a
    // 32-bit size_t. Signs and surrounding blanks are refused by the digit test below.
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return v;
}

// --- Encoding -----------------------------------------------------------------

// Cells of one row that repeat one character in one colour.
struct Group {
    std::uint8_t ch = BLANK;
    int colour = ANY_COLOUR;
    int background = 0;
    bool blink = false;
    std::size_t count = 0;
    // Emitted ahead of the runs, so count - literal cells are left for runs. It must never exceed
    // count, or the unsigned subtraction wraps.
    std::size_t literal = 0; // cells written as characters; the rest as runs
};

// Rounds up to whole runs of 256 cells; zero cells cost nothing. A blank run takes two bytes
// (code, count) and any other run three (code, count, character), so 257 blanks cost 4 bytes and
// 257 of another character cost 6. This must agree with what emit writes.
std::size_t run_cost(const Group& g, std::size_t cells) {
    const std::size_t runs = (cells + MAX_RUN - 1) / MAX_RUN;
    return runs * (g.ch == BLANK ? 2 : 3);
}

std::size_t cost(const Group& g, std::size_t literal) {
    return literal + run_cost(g, g.count - literal);
}

// The choices of literal cells that make sense for the group: characters
// below 20h only as runs; others never longer than all literal.
std::vector<std::size_t> literal_choices(const Group& g) {
    // Bytes below 20h act as codes in the stream, so such a character can appear only as the data
    // byte of a run.
    if (g.ch < BLANK) return {0};
    std::vector<std::size_t> out;
    // All cells literal costs exactly count, so the list is never empty. For three letters the
    // choices are 0 and 3, each costing 3 bytes; one literal plus a run would cost 4 and two would
    // cost 5, so both are dropped.
    for (std::size_t l = 0; l <= g.count; ++l)
        if (cost(g, l) <= g.count) out.push_back(l);
    return out;
}

// Joins neighbours within a row while character, background and blink agree and the colours do not
// conflict. Groups never span rows, because emit puts a new-line code between them. An empty row
// stays as an empty list, so row numbers and the new-line count remain right.
std::vector<std::vector<Group>> group_rows(const ScreenSource& source) {
    std::vector<std::vector<Group>> rows;
    for (const auto& row : source.rows) {
        std::vector<Group> groups;
        for (const SourceCell& cell : row) {
            if (!groups.empty()) {
                Group& g = groups.back();
                const bool fits = g.ch == cell.ch && g.background == cell.background &&
                                  g.blink == cell.blink &&
                                  (g.colour == ANY_COLOUR || cell.colour == ANY_COLOUR ||
                                   g.colour == cell.colour);
                if (fits) {
                    // A group that began with cells of any colour takes the first definite colour
                    // it meets, and from then on refuses a different one. Blanks marked any, any,
                    // 4, 2 therefore become a group of three in colour 4 and a group of one in
                    // colour 2.
                    if (g.colour == ANY_COLOUR) g.colour = cell.colour;
                    ++g.count;
                    continue;
                }
            }
            groups.push_back({cell.ch, cell.colour, cell.background, cell.blink, 1, 0});
        }
        rows.push_back(std::move(groups));
    }
    return rows;
}

// The stream opens with this colour, so the first group that needs a colour costs no further code.
// Colour 7 serves when no cell asks for one. Both fixed_cost and emit start from it and must keep
// doing so, or the computed size departs from the real one.
int first_colour(const std::vector<std::vector<Group>>& rows) {
    for (const auto& row : rows)
        for (const Group& g : row)
            if (g.colour != ANY_COLOUR) return g.colour;
    return 7;
}

// Bytes other than the groups' cells: the two start codes, the colour
// codes and the new-line codes.
std::size_t fixed_cost(const ScreenSource& source, const std::vector<std::vector<Group>>& rows) {
    // Follows the same state changes as emit without writing anything: colour, background and
    // blink carry over from row to row. A code added to or removed from emit must be matched here,
    // because the length arithmetic relies on this count.
    std::size_t n = 2;
    int current = first_colour(rows), background = 0;
    bool blink = false;
    for (const auto& row : rows)
        for (const Group& g : row) {
            if (g.background != background) ++n, background = g.background;
            if (g.blink != blink) ++n, blink = g.blink;
            if (g.colour != ANY_COLOUR && g.colour != current) {
                ++n;
                current = g.colour;
            }
        }
    // New-line codes stand between rows, so there is one fewer than the rows. The test keeps an
    // empty grid from wrapping 0 - 1.
    if (!rows.empty()) n += rows.size() - 1;
    return n + static_cast<std::size_t>(source.newlines_after);
}

// Sets each group's literal count to its cheapest choice. For 257 blanks, no literals cost 4 bytes
// (two runs), while one literal and a run of 256 cost 3, so one is chosen. Groups can be settled
// separately because their split does not affect the colour or new-line codes.
void choose_shortest(std::vector<std::vector<Group>>& rows) {
    for (auto& row : rows)
        for (Group& g : row) {
            std::size_t best = 0;
            for (std::size_t l : literal_choices(g))
                if (cost(g, l) <= cost(g, best)) best = l; // ties: more literal cells
            g.literal = best;
        }
}

// Writes the stream from groups whose literal counts are already chosen. Attribute codes are
// written only on a change, and a group's changes come before its cells. Rows that hold nothing
// still yield their new-line code, which keeps the rows below them in place.
std::vector<std::uint8_t> emit(const ScreenSource& source,
                               const std::vector<std::vector<Group>>& rows) {
    std::vector<std::uint8_t> out;
    int current = first_colour(rows), background = 0;
    bool blink = false;
    out.push_back(static_cast<std::uint8_t>(current));
    out.push_back(BLACK_BACKGROUND);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out.push_back(NEW_LINE);
        for (const Group& g : rows[r]) {
            if (g.background != background) {
                // Backgrounds 0 to 7 become codes 10h to 17h, clear of the colour codes 00h to 0Fh
                // and of the new-line code 18h.
                out.push_back(static_cast<std::uint8_t>(BLACK_BACKGROUND + g.background));
                background = g.background;
            }
            if (g.blink != blink) {
                // The code flips the blink state instead of setting it, so the local flag has to
                // follow every toggle; one too many would invert the rest of the screen.
                out.push_back(BLINK_TOGGLE);
                blink = g.blink;
            }
            if (g.colour != ANY_COLOUR && g.colour != current) {
                out.push_back(static_cast<std::uint8_t>(g.colour));
                current = g.colour;
            }
            out.insert(out.end(), g.literal, g.ch);
            for (std::size_t left = g.count - g.literal; left > 0;) {
                const std::size_t n = std::min(left, MAX_RUN);
                if (g.ch == BLANK) {
                    out.push_back(BLANK_RUN);
                } else {
                    out.push_back(CHAR_RUN);
                }
                // Five cells are stored as 04h and a full run of 256 as FFh. The loop never
                // reaches here with n at zero, which would wrap to FFh.
                out.push_back(static_cast<std::uint8_t>(n - 1));
                if (g.ch != BLANK) out.push_back(g.ch);
                left -= n;
            }
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(source.newlines_after), NEW_LINE);
    return out;
}

} // namespace

std::optional<std::uint8_t> cp437_from_unicode(char32_t c) {
    // A cell holds a character: tab, line feed and carriage return are none.
    if (c < 0x20) return std::nullopt;
    return to_code_page(c);
}

// Bytes without a character, or whose character would be a control code, become U+FFFD, so no tab
// or line break can slip into a row of text and split it.
char32_t cp437_to_unicode(std::uint8_t b) {
    const auto c = from_code_page(b);
    return c && *c >= 0x20 ? *c : U'\uFFFD';
}

// Applies the parameters from left to right to a VGA attribute and returns the new one; numbers it
// does not know change nothing. From 07h, "0;1;34" resets to grey on black, sets bright, then maps
// ANSI blue (4) to VGA 1, giving 09h.
std::uint8_t apply_sgr(std::uint8_t attribute, std::string_view parameters) {
    // ANSI numbers its colours red, green, yellow first; the VGA blue first.
    static constexpr int VGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The attribute byte holds the colour in bits 0 to 2, brightness in bit 3, the background in
    // bits 4 to 6 and blink in bit 7.
    int fg = attribute & 7, bright = (attribute >> 3) & 1, bg = (attribute >> 4) & 7,
        blink = attribute >> 7;
    std::size_t at = 0;
    // The body runs at least once and the test includes the end position, so an empty list counts
    // as one zero and resets the attribute. "1;" likewise sets bright and then resets, because an
    // empty parameter follows the semicolon.
    do {
        const std::size_t semi = std::min(parameters.find(';', at), parameters.size());
        const auto n = parse_number(parameters.substr(at, semi - at));
        const std::size_t p = n ? *n : 0; // an empty parameter is 0
        if (p == 0)
            fg = 7, bright = 0, bg = 0, blink = 0;
        else if (p == 1)
            bright = 1;
        else if (p == 5 || p == 6)
            blink = 1;
        else if (p == 22)
            bright = 0;
        else if (p == 25)
            blink = 0;
        else if (p >= 30 && p <= 37)
            fg = VGA[p - 30];
        else if (p == 39)
            fg = 7, bright = 0;
        else if (p >= 40 && p <= 47)
            bg = VGA[p - 40];
        else if (p == 49)
            bg = 0;
        else if (p >= 90 && p <= 97)
            fg = VGA[p - 90], bright = 1;
        else if (p >= 100 && p <= 107)
            bg = VGA[p - 100], blink = 1; // bright backgrounds share the blink bit
        at = semi + 1;
    } while (at <= parameters.size());
    return static_cast<std::uint8_t>(blink << 7 | bg << 4 | bright << 3 | fg);
}

// Writes one row in the [text] form, with a colour run only where the attribute changes. The
// attribute is both input and output: pass the same variable for successive rows, starting at 07h,
// because parse_text_rows starts there and carries its attribute from line to line in the same
// way.
std::string text_row(std::span<const std::pair<std::uint8_t, std::uint8_t>> cells,
                     std::uint8_t& attribute) {
    std::string out;
    for (const auto& [ch, attr] : cells) {
        // A blank shows only its background.
        const std::uint8_t want = ch == BLANK ? static_cast<std::uint8_t>(attr & 0x7F) : attr;
        // Colour and blink cannot be seen on a blank, so only background bits 4 to 6 are compared.
        // With 0Fh in force, a blank of 07h writes no run, and the next 0Fh character needs none
        // either.
        const bool differs = ch == BLANK ? (attribute & 0x70) != (want & 0x70) : attribute != want;
        if (differs) {
            char buf[8];
            // One digit suffices for a black, steady cell: 0Eh gives {E} and 1Fh gives {1F}.
            std::snprintf(buf, sizeof buf, want < 0x10 ? "{%X}" : "{%02X}", want);
            out += buf;
            attribute = want;
        }
        if (ch == '{')
            out += "{{";
        else
            append_utf8(out, cp437_to_unicode(ch));
    }
    return out;
}

namespace {

// The [text] form: the rows from lines[at + 1] to the [end] line.
Status parse_text_rows(const std::vector<std::string_view>& lines, std::size_t at,
                       std::string_view file_name, ScreenSource& source) {
    std::size_t end = at + 1;
    while (end < lines.size() && lines[end] != "[end]") ++end;
    if (end == lines.size()) return Status::failure(std::string(file_name) + ": no [end] line");
    // Only empty lines and '#' comments may follow the end line, so rows left behind by a
    // misplaced marker are reported and not silently lost.
    for (std::size_t j = end + 1; j < lines.size(); ++j)
        if (!lines[j].empty() && !lines[j].starts_with('#'))
            return Status::failure(where(file_name, j + 1) + "text after [end]");
    // An offset counts bytes, two to a cell. With 160 bytes in a row, offset 330 is row 2, column
    // 5.
    const std::uint32_t first_row = source.offset / ROW_BYTES;
    const std::uint32_t first_column = source.offset % ROW_BYTES / 2;
    if (first_row + (end - at - 1) > 25)
        return Status::failure(where(file_name, at + 1) + std::to_string(end - at - 1) +
                               " rows from screen row " + std::to_string(first_row) +
                               " run past row 24");
    // Declared outside the loop because a colour stays in force across line ends until the next
    // colour run or ANSI code.
    std::uint8_t attribute = 0x07;
    for (std::size_t l = at + 1; l < end; ++l) {
        std::size_t bad = 0;
        const auto chars = decode_utf8(lines[l], bad);
        const auto fail = [&](std::size_t column, const std::string& message) {
            return Status::failure(where(file_name, l + 1) + "column " + std::to_string(column) +
                                   ": " + message);
        };
        if (!chars) return fail(bad, "not UTF-8");
        std::vector<SourceCell> row;
        for (std::size_t c = 0; c < chars->size(); ++c) {
            const char32_t ch = (*chars)[c];
            if (ch == 0x1B) {
                std::size_t e = c + 1;
                if (e >= chars->size() || (*chars)[e] != U'[')
                    return fail(c + 1, "an escape that begins no ANSI code (ESC [ ... m)");
                std::string parameters;
                for (++e; e < chars->size() &&
                          (((*chars)[e] >= U'0' && (*chars)[e] <= U'9') || (*chars)[e] == U';');
                     ++e)
                    parameters += static_cast<char>((*chars)[e]);
                if (e >= chars->size() || (*chars)[e] != U'm')
                    return fail(c + 1, "only the ANSI colour code (ESC [ ... m) stands in a "
                                       "screen's text; korvex-pack import reads the others");
                attribute = apply_sgr(attribute, parameters);
                // Leaves c on the closing 'm'; the loop's own step then moves past it. The code
                // adds no cell to the row.
                c = e;
                continue;
            }
            // The doubled brace must be tested before the colour run, or "{{" would be read as a
            // run with a bad digit. Here ch stays '{' and goes on to become an ordinary cell.
            if (ch == U'{' && c + 1 < chars->size() && (*chars)[c + 1] == U'{') {
                ++c; // a '{' written twice is the character
            } else if (ch == U'{') {
                std::size_t e = c + 1;
                std::string digits;
                for (; e < chars->size() && (*chars)[e] != U'}'; ++e)
                    digits += static_cast<char>((*chars)[e] & 0x7F);
                const auto d0 = digits.size() >= 1 ? colour_digit(digits[0]) : std::nullopt;
                const auto d1 = digits.size() == 2 ? colour_digit(digits[1]) : std::nullopt;
                if (e >= chars->size() || !d0 || (digits.size() == 2 && !d1) || digits.size() > 2)
                    return fail(c + 1, "a colour run is {F} or {BF} in hex digits ({{ for a '{')");
                // A single digit sets the foreground and clears background and blink, so {E} is
                // 0Eh. With two, the first fills the high half: {9F} is 9Fh, which means blinking,
                // background 1, colour 15.
                attribute = static_cast<std::uint8_t>(digits.size() == 1 ? *d0 : *d0 << 4 | *d1);
                c = e;
                continue;
            }
            const auto b = cp437_from_unicode(ch);
            if (!b) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
                return fail(row.size() + 1, std::string(buf) + " has no place in the code page");
            }
            SourceCell cell{*b, attribute & 0x0F, (attribute >> 4) & 7, (attribute & 0x80) != 0};
            // Blink never shows on a blank, and on black neither does its colour. Dropping both
            // lets the blank join its neighbours' group and spares the stream needless codes. On
            // another background the colour is kept as written.
            if (*b == BLANK) {
                cell.blink = false;
                if (cell.background == 0) cell.colour = ANY_COLOUR;
            }
            row.push_back(cell);
        }
        // Trims trailing blanks on black, but keeps those on a coloured background because they
        // are visible. Cells beyond the width are not part of the source, and verify_stream then
        // refuses a stream that writes them.
        std::size_t width = 0;
        for (std::size_t c = 0; c < row.size(); ++c)
            if (row[c].ch != BLANK || row[c].background != 0) width = c + 1;
        row.resize(width);
        if (first_column + width > 80)
            return Status::failure(where(file_name, l + 1) + "the row runs past screen column 79");
        source.rows.push_back(std::move(row));
    }
    return {};
}

} // namespace

// Reads the settings, then either the single [text] section or the paired [characters] and
// [colours] grids. Settings must come before the section, since the offset decides how many rows
// and columns fit. An offset is required; without a length, the encoder picks the shortest stream.
Result<ScreenSource> parse_screen_source(std::string_view text, std::string_view file_name) {
    using R = Result<ScreenSource>;
    // The entries are views into text, not copies, and their index plus one is the line number
    // used in messages.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }

    ScreenSource source;
    bool have_offset = false;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line.starts_with('#')) continue;
        if (line == "[characters]" || line == "[text]") break;
        const std::size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        const auto number = parse_number(value);
        if (key != "offset" && key != "length" && key != "newlines-after")
            return R::failure(where(file_name, i + 1) + "unknown setting '" + std::string(key) +
                              "' (known: offset, length, newlines-after, then [characters])");
        if (!number)
            return R::failure(where(file_name, i + 1) + "'" + std::string(key) +
                              "' needs a decimal number, got '" + std::string(value) + "'");
        if (key == "offset") {
            // A cell is two bytes, character then attribute, so an odd offset would start in the
            // middle of one.
            if (*number >= SCREEN_BYTES || *number % 2)
                return R::failure(where(file_name, i + 1) +
                                  "offset must be even and below 4000, got " +
                                  std::to_string(*number));
            source.offset = static_cast<std::uint16_t>(*number);
            have_offset = true;
        } else if (key == "length") {
            if (*number == 0 || *number > MAX_STREAM)
                return R::failure(where(file_name, i + 1) + "length must be 1 to 65535, got " +
                                  std::to_string(*number));
            source.length = *number;
        } else {
            if (*number > 100)
                return R::failure(where(file_name, i + 1) + "newlines-after must be 0 to 100");
            source.newlines_after = static_cast<int>(*number);
        }
    }
    if (i == lines.size())
        return R::failure(std::string(file_name) + ": no [characters] or [text] section");
    if (!have_offset) return R::failure(std::string(file_name) + ": no 'offset' setting");
    if (lines[i] == "[text]") {
        if (const Status s = parse_text_rows(lines, i, file_name, source); !s)
            return R::failure(s.message());
        return source;
    }

    // Collects the indices of the lines before the marker and reports the marker's own index
    // through next. Lines inside are taken as they are: an empty line is an empty row and a line
    // starting with '#' is a row of characters, not a comment. Finding no marker gives nullopt,
    // whereas a section without lines is a valid empty list.
    auto section = [&](std::size_t from, std::string_view end_marker,
                       std::size_t& next) -> std::optional<std::vector<std::size_t>> {
        std::vector<std::size_t> rows;
        for (std::size_t j = from; j < lines.size(); ++j) {
            if (lines[j] == end_marker) {
                next = j;
                return rows;
            }
            rows.push_back(j);
        }
        return std::nullopt;
    };
    std::size_t colours_at = 0, end_at = 0;
    const auto char_lines = section(i + 1, "[colours]", colours_at);
    if (!char_lines) return R::failure(std::string(file_name) + ": no [colours] section");
    const auto colour_lines = section(colours_at + 1, "[end]", end_at);
    if (!colour_lines) return R::failure(std::string(file_name) + ": no [end] line");
    // Rows are paired by position, so the two grids need equal row counts. The lines themselves
    // may differ in length; the shorter one is filled out below.
    if (colour_lines->size() != char_lines->size())
        return R::failure(where(file_name, end_at + 1) + "[colours] has " +
                          std::to_string(colour_lines->size()) + " rows, [characters] has " +
                          std::to_string(char_lines->size()));
    for (std::size_t j = end_at + 1; j < lines.size(); ++j)
        if (!lines[j].empty() && !lines[j].starts_with('#'))
            return R::failure(where(file_name, j + 1) + "text after [end]");

    const std::uint32_t first_row = source.offset / ROW_BYTES;
    const std::uint32_t first_column = source.offset % ROW_BYTES / 2;
    if (first_row + char_lines->size() > 25)
        return R::failure(where(file_name, i + 1) + std::to_string(char_lines->size()) +
                          " rows from screen row " + std::to_string(first_row) +
                          " run past row 24");

    for (std::size_t r = 0; r < char_lines->size(); ++r) {
        const std::size_t cl = (*char_lines)[r], kl = (*colour_lines)[r];
        std::size_t bad = 0;
        const auto chars = decode_utf8(lines[cl], bad);
        if (!chars)
            return R::failure(where(file_name, cl + 1) + "column " + std::to_string(bad) +
                              ": not UTF-8");
        const auto colours = decode_utf8(lines[kl], bad);
        if (!colours)
            return R::failure(where(file_name, kl + 1) + "column " + std::to_string(bad) +
                              ": not UTF-8");
        std::vector<std::uint8_t> bytes;
        for (std::size_t c = 0; c < chars->size(); ++c) {
            const auto b = cp437_from_unicode((*chars)[c]);
            if (!b) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>((*chars)[c]));
                return R::failure(where(file_name, cl + 1) + "column " + std::to_string(c + 1) +
                                  ": " + buf + " has no place in the code page");
            }
            bytes.push_back(*b);
        }
        std::vector<int> digits;
        for (std::size_t c = 0; c < colours->size(); ++c) {
            const char32_t d = (*colours)[c];
            if (d == U' ' || d == U'.') {
                digits.push_back(ANY_COLOUR);
            } else if (const auto v = colour_digit(d)) {
                digits.push_back(*v);
            } else {
                return R::failure(where(file_name, kl + 1) + "column " + std::to_string(c + 1) +
                                  ": a colour is a hex digit, '.' or a blank");
            }
        }
        // The width reaches the last visible character or the last definite colour, whichever is
        // further right. Characters "AB" with colours "77.4" make four cells: A, B, a blank of any
        // colour, and a blank in colour 4. A colour digit is thus how a trailing blank is kept in
        // the grid.
        std::size_t width = 0;
        for (std::size_t c = 0; c < bytes.size(); ++c)
            if (bytes[c] != BLANK) width = c + 1;
        for (std::size_t c = 0; c < digits.size(); ++c)
            if (digits[c] != ANY_COLOUR) width = std::max(width, c + 1);
        if (first_column + width > 80)
            return R::failure(where(file_name, cl + 1) + "the row runs past screen column 79");
        std::vector<SourceCell> row(width);
        for (std::size_t c = 0; c < width; ++c) {
            row[c].ch = c < bytes.size() ? bytes[c] : BLANK;
            row[c].colour = c < digits.size() ? digits[c] : ANY_COLOUR;
            // A blank may leave its colour open, but a visible character may not, since the
            // encoder would then let it take whatever colour is in force.
            if (row[c].ch != BLANK && row[c].colour == ANY_COLOUR)
                return R::failure(where(file_name, cl + 1) + "column " + std::to_string(c + 1) +
                                  ": " + describe_cell(row[c].ch) + " has no colour (line " +
                                  std::to_string(kl + 1) + ")");
        }
        source.rows.push_back(std::move(row));
    }
    return source;
}

// Sums the cheapest and dearest choice of each group on top of the fixed codes. A single row of
// five letters in one colour has 2 fixed bytes and a group costing 3 to 5, so its streams are 5 to
// 7 bytes long.
EncodedRange encoded_range(const ScreenSource& source) {
    auto rows = group_rows(source);
    EncodedRange range;
    range.shortest = range.longest = fixed_cost(source, rows);
    for (const auto& row : rows)
        for (const Group& g : row) {
            std::size_t lo = SIZE_MAX, hi = 0;
            for (std::size_t l : literal_choices(g)) {
                lo = std::min(lo, cost(g, l));
                hi = std::max(hi, cost(g, l));
            }
            range.shortest += lo;
            range.longest += hi;
        }
    return range;
}

Result<std::vector<std::uint8_t>> encode_screen(const ScreenSource& source,
                                                std::string_view file_name,
                                                std::optional<std::size_t> length) {
    using R = Result<std::vector<std::uint8_t>>;
    // The caller's length wins over the one in the source; with neither, the shortest stream is
    // written.
    if (!length) length = source.length;
    auto rows = group_rows(source);
    choose_shortest(rows);
    const EncodedRange range = encoded_range(source);
    if (range.shortest > MAX_STREAM)
        return R::failure(std::string(file_name) + ": the screen needs " +
                          std::to_string(range.shortest) + " bytes, more than 65535");
    if (length && (*length < range.shortest || *length > range.longest))
        return R::failure(std::string(file_name) + ": cannot be encoded in exactly " +
                          std::to_string(*length) + " bytes: its streams are " +
                          std::to_string(range.shortest) + " to " + std::to_string(range.longest) +
                          " bytes long");
    if (length) {
        // Lengthen runs into literal cells, from the first run on.
        std::size_t extra = *length - range.shortest;
        for (auto& row : rows)
            for (Group& g : row) {
                if (extra == 0) break;
                const std::size_t base = cost(g, g.literal);
                std::size_t best = g.literal, best_gain = 0;
                // Takes the largest gain that still fits the bytes left. To encode five letters in
                // 6 bytes instead of 5, one byte is wanted: one literal and a run of four gain 1
                // and are chosen, while five literals gain 2 and are passed over.
                for (std::size_t l : literal_choices(g)) {
                    if (cost(g, l) <= base) continue;
                    const std::size_t gain = cost(g, l) - base;
                    if (gain <= extra && gain > best_gain) {
                        best = l;
                        best_gain = gain;
                    }
                }
                g.literal = best;
                extra -= best_gain;
            }
        if (extra != 0)
            return R::failure(std::string(file_name) + ": cannot be encoded in exactly " +
                              std::to_string(*length) + " bytes (" + std::to_string(extra) +
                              " too few after lengthening every run)");
    }
    std::vector<std::uint8_t> stream = emit(source, rows);
    // Decodes the finished stream and compares it with the source, so a disagreement between the
    // cost functions, emit and the decoder ends as an error and not as a wrong screen.
    if (const Status s = verify_stream(source, stream, file_name); !s.ok())
        return Error{s.message()};
    return stream;
}

// Decodes the stream and demands that it write every cell of the source exactly once, with the
// right contents, and nothing else. Failures name the first wrong cell in grid order, counting
// rows and columns from 0 at the grid's own corner, not the screen's.
Status verify_stream(const ScreenSource& source, std::span<const std::uint8_t> stream,
                     std::string_view file_name) {
    if (stream.size() > MAX_STREAM)
        return Status::failure(std::string(file_name) + ": the stream is longer than 65535 bytes");
    std::map<std::uint32_t, std::pair<std::uint16_t, int>> written; // cell and times written
    decode_crunched(stream, static_cast<std::uint16_t>(stream.size()), source.offset,
                    [&](std::uint32_t position, std::uint16_t cell) {
                        auto& w = written[position];
                        w.first = cell;
                        ++w.second;
                    });
    const std::string name(file_name);
    auto at = [&](std::size_t r, std::size_t c) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + " of the grid";
    };
    std::size_t expected = 0;
    for (std::size_t r = 0; r < source.rows.size(); ++r)
        for (std::size_t c = 0; c < source.rows[r].size(); ++c) {
            ++expected;
            const SourceCell& want = source.rows[r][c];
            // Each row starts one full screen row below the last, at the offset's column. From
            // offset 330, grid row 1, column 2 lies at 330 + 160 + 4 = 494.
            const std::uint32_t p =
                source.offset + static_cast<std::uint32_t>(r * ROW_BYTES + 2 * c);
            const auto it = written.find(p);
            if (it == written.end())
                return Status::failure(name + ": the stream does not write " + at(r, c));
            const auto [cell, times] = it->second;
            const auto ch = static_cast<std::uint8_t>(cell);
            const auto attribute = static_cast<std::uint8_t>(cell >> 8);
            if (times != 1)
                return Status::failure(name + ": the stream writes " + at(r, c) + " " +
                                       std::to_string(times) + " times");
            if (ch != want.ch)
                return Status::failure(name + ": " + at(r, c) + " is " + describe_cell(ch) +
                                       ", should be " + describe_cell(want.ch));
            const int background = (attribute >> 4) & 7;
            const bool blink = (attribute & 0x80) != 0;
            if (background != want.background || blink != want.blink)
                return Status::failure(
                    name + ": " + at(r, c) + " has attribute " + hex2(attribute) +
                    (want.background == 0 && !want.blink
                         ? std::string(", not black and steady")
                         : ", should have background " + std::to_string(want.background) +
                               (want.blink ? ", blinking" : ", steady")));
            // A cell of any colour accepts whatever the stream gives it; background and blink were
            // still checked above.
            if (want.colour != ANY_COLOUR && (attribute & 0x0F) != want.colour)
                return Status::failure(name + ": " + at(r, c) + " has colour " +
                                       hex2(attribute & 0x0Fu) + ", should be " +
                                       hex2(static_cast<unsigned>(want.colour)));
        }
    // All expected cells have been found by now, so a different count means that the stream also
    // wrote elsewhere. The loop then looks for the first such position to name it.
    if (written.size() != expected) {
        for (const auto& [p, w] : written) {
            const std::uint32_t rel = p - source.offset;
            const std::size_t r = rel / ROW_BYTES, c = rel % ROW_BYTES / 2;
            // The subtraction above wraps for a position before the offset, so that case is tested
            // first, ahead of the row and column derived from it.
            if (p < source.offset || r >= source.rows.size() || c >= source.rows[r].size())
                return Status::failure(name + ": the stream writes screen offset " +
                                       std::to_string(p) + ", outside the grid");
        }
    }
    return {};
}

// Decodes the stream into cells, rebuilds the rows and prints them as [characters] and [colours].
// It fails on what those grids cannot express: backgrounds, blinking, gaps inside a row, and cells
// off the screen or left of the starting column.
Result<std::string> stream_to_source(std::span<const std::uint8_t> stream, std::uint16_t offset,
                                     std::string_view file_name) {
    using R = Result<std::string>;
    const std::string name(file_name);
    if (stream.size() > MAX_STREAM) return R::failure(name + ": longer than 65535 bytes");
    if (offset % 2 || offset >= SCREEN_BYTES)
        return R::failure(name + ": offset must be even and below 4000");
    const std::uint32_t first_row = offset / ROW_BYTES, first_column = offset % ROW_BYTES / 2;
    std::map<std::uint32_t, std::uint16_t> cells;
    std::optional<std::string> fault;
    decode_crunched(stream, static_cast<std::uint16_t>(stream.size()), offset,
                    [&](std::uint32_t p, std::uint16_t cell) {
                        // The callback cannot stop the decoder, so after a first fault it ignores
                        // the remaining cells and keeps that first message.
                        if (fault) return;
                        const std::string at = "offset " + std::to_string(p);
                        if (p >= SCREEN_BYTES)
                            fault = name + ": writes past the screen at " + at;
                        else if ((cell >> 8) & 0xF0)
                            fault = name + ": uses a background colour or blink at " + at +
                                    ", which the grids of a screen source cannot hold";
                        else if (p % ROW_BYTES / 2 < first_column)
                            fault = name + ": writes left of the offset's column at " + at;
                        cells[p] = cell;
                    });
    if (fault) return R::failure(*fault);

    std::vector<std::vector<std::uint16_t>> rows;
    // The map yields positions in ascending order, so cells arrive row by row and left to right,
    // whatever order the stream wrote them in.
    for (const auto& [p, cell] : cells) {
        const std::size_t r = p / ROW_BYTES - first_row, c = p % ROW_BYTES / 2 - first_column;
        if (rows.size() <= r) rows.resize(r + 1);
        // The next cell must land exactly at the row's present end. Columns 0, 1 and 3 fail at 3,
        // because the row holds only two cells by then. A row with no cells at all is accepted and
        // stays empty.
        if (rows[r].size() != c)
            return R::failure(name + ": leaves a cell unwritten inside screen row " +
                              std::to_string(r + first_row));
        rows[r].push_back(cell);
    }
    std::size_t trailing = 0;
    while (trailing < stream.size() && stream[stream.size() - 1 - trailing] == NEW_LINE) ++trailing;

    std::string chars, colours;
    for (const auto& row : rows) {
        // Characters are printed only up to the last one that is not blank. Blanks after it
        // survive as colour digits alone, which parse_screen_source counts in the row's width;
        // blanks before it become '.' and give up their colour.
        std::size_t last_char = 0;
        for (std::size_t c = 0; c < row.size(); ++c)
            if ((row[c] & 0xFF) != BLANK) last_char = c + 1;
        std::string line_chars, line_colours;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto ch = static_cast<std::uint8_t>(row[c]);
            if (c < last_char) append_utf8(line_chars, cp437_to_unicode(ch));
            line_colours +=
                ch == BLANK && c < last_char ? '.' : "0123456789ABCDEF"[row[c] >> 8 & 15];
        }
        while (line_colours.ends_with('.')) line_colours.pop_back();
        chars += line_chars + "\n";
        colours += line_colours + "\n";
    }

    std::string out = "# Screen source decoded from " + name + " (" +
                      std::to_string(stream.size()) + " bytes).\n";
    out += "offset " + std::to_string(offset) + "\n";
    // Kept apart from the header because the length line, decided only after parsing, has to stand
    // among the settings before [characters].
    std::string body = "newlines-after " + std::to_string(trailing) + "\n[characters]\n" + chars +
                       "[colours]\n" + colours + "[end]\n";
    // Keep the length when the source can be encoded in it again.
    auto parsed = parse_screen_source(out + body, name);
    if (!parsed) return R::failure(parsed.message());
    const EncodedRange range = encoded_range(*parsed);
    // A length outside the range would make encode_screen refuse the source, so it is then
    // replaced by a '#' line, which the parser skips, and encoding yields the shortest stream.
    if (stream.size() >= range.shortest && stream.size() <= range.longest)
        out += "length " + std::to_string(stream.size()) + "\n";
    else
        out += "# (its cells encode in " + std::to_string(range.shortest) + " to " +
               std::to_string(range.longest) + " bytes)\n";
    return out + body;
}

} // namespace korvex::screen
