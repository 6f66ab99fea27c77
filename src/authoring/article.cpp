// SPDX-License-Identifier: MIT
// An article's text, from the author's UTF-8 file to the reader's bytes:
// NFC, the code page (every character it lacks reported, with the stand-in
// the font can show where there is one), line ends and the screen's width.
#include "authoring/issue.h"

#include "authoring/source_text.h"
#include "util/codepage.h"
#include "util/utf8.h"

#include <algorithm>

namespace korvex {

namespace {

// The columns a line takes as the reader lays it out.
int line_width(std::span<const std::uint8_t> line) {
    int width = 0;
    for (const std::uint8_t b : line) width += b == '\t' ? ARTICLE_TAB_COLUMNS : 1;
    return width;
}

std::string where(std::string_view file_name, int line) {
    return std::string(file_name) + ":" + std::to_string(line) + ": ";
}

// How many screen rows a line of this width takes (a line of exactly 80
// columns shows its line end on the next row).
int rows_taken(int width) {
    return width / SCREEN_COLUMNS + 1;
}

} // namespace

Result<std::vector<std::uint8_t>> convert_article(std::string_view utf8, std::string_view file_name,
                                                  Warnings& warnings) {
    return convert_article(utf8, file_name, warnings, SourceOptions{});
}

Result<std::vector<std::uint8_t>> convert_article(std::string_view source,
                                                  std::string_view file_name, Warnings& warnings,
                                                  const SourceOptions& options) {
    using R = Result<std::vector<std::uint8_t>>;
    std::vector<std::string> errors;
    const SourceText read = read_source_text(source, file_name, SourceKind::Article,
                                             options.encoding, options.replace_characters, errors);
    const std::string_view utf8 = read.text;
    const std::size_t replaced = read.replaced;

    std::vector<std::uint8_t> out;
    out.reserve(utf8.size() + utf8.size() / 40);
    // The width warnings, given only for an article without faults (a file
    // of binary bytes would make one line wider than any screen).
    Warnings widths;
    int screen_row = 0; // rows of the reader's layout before this line
    std::size_t pos = 0;
    for (int line = 1;; ++line) {
        const std::size_t lf = utf8.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        std::string_view text = utf8.substr(pos, ended ? lf - pos : std::string_view::npos);
        if (ended && text.ends_with('\r')) text.remove_suffix(1);

        // Every character is the code page's now (a fault's place holds '?').
        std::vector<std::uint8_t> bytes;
        bytes.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            const auto [c, n] = decode_utf8_at(text, i);
            i += n;
            if (c == '\r') continue;
            bytes.push_back(to_code_page(c).value_or('?'));
        }

        const int width = line_width(bytes);
        const int rows = rows_taken(width);
        const auto place = [&](int row) {
            return "page " + std::to_string(row / MENU_ROWS_PER_PAGE + 1) + ", row " +
                   std::to_string(row % MENU_ROWS_PER_PAGE + 1);
        };
        if (width > SCREEN_COLUMNS)
            widths.push_back(where(file_name, line) + "warning: the line is " +
                             std::to_string(width) +
                             " columns wide; the reader wraps it after 80 and drops the "
                             "character at the wrap; it takes " +
                             std::to_string(rows) + " rows from " + place(screen_row) +
                             ", and every row after it moves down " + std::to_string(rows - 1) +
                             " (from " + place(screen_row + 1) + ")");
        else if (width == SCREEN_COLUMNS)
            widths.push_back(where(file_name, line) +
                             "warning: the line fills all 80 columns; the reader shows its "
                             "line end as a character at the start of the next row, " +
                             place(screen_row + 1) + ", and every row after it moves down 1");
        screen_row += rows;

        out.insert(out.end(), bytes.begin(), bytes.end());
        if (!ended) break;
        out.push_back('\r');
        out.push_back('\n');
        pos = lf + 1;
    }
    if (replaced > 0)
        warnings.push_back(std::string(file_name) + ": warning: " + std::to_string(replaced) +
                           " character" + (replaced == 1 ? "" : "s") +
                           " the font lacks replaced by what it shows in their place");
    if (errors.empty()) warnings.insert(warnings.end(), widths.begin(), widths.end());
    if (!errors.empty()) {
        std::string message;
        for (const std::string& e : errors) message += (message.empty() ? "" : "\n") + e;
        return R::failure(message);
    }

    // As verify has it: a finished issue has no row that opens a blank page.
    if (out.empty())
        return R::failure(std::string(file_name) +
                          ": the article is empty; the reader would show a blank page");
    if (out.size() > ARTICLE_MAX_BYTES)
        return R::failure(std::string(file_name) + ": the article is " +
                          std::to_string(out.size()) +
                          " bytes in the code page; the reader takes at most 65,535");
    return out;
}

} // namespace korvex
