// SPDX-License-Identifier: MIT
// An article's text, from the author's UTF-8 file to the reader's bytes:
// NFC, the code page (every character it lacks reported, with the stand-in
// the font can show where there is one), line ends and the screen's width.
#include "authoring/issue.h"

#include "util/codepage.h"
#include "util/utf8.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace korvex {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The columns a line takes as the reader lays it out.
int line_width(std::span<const std::uint8_t> line) {
    int width = 0;
    for (const std::uint8_t b : line) width += b == '\t' ? ARTICLE_TAB_COLUMNS : 1;
    return width;
}

std::string where(std::string_view file_name, int line) {
    return std::string(file_name) + ":" + std::to_string(line) + ": ";
}

// Characters the font lacks, and what it can show in their place.
struct StandIn {
    char32_t c;
    const char* with;
};
constexpr StandIn STAND_INS[] = {
    {U'\u2019', "'"}, {U'\u2018', "'"},   {U'\u2013', "-"},
    {U'\u2014', "-"}, {U'\u2026', "..."}, {U'\u201E', "\""},
};

const char* stand_in_for(char32_t c) {
    for (const StandIn& s : STAND_INS)
        if (s.c == c) return s.with;
    return nullptr;
}

// The text in Unicode's composed form (NFC), so that an e and a combining
// acute accent are the one character the code page has. Text that is not
// UTF-8 is left as it is, for the conversion to report where.
std::string composed(std::string_view utf8) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                     static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) return std::string(utf8);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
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
    if (source.starts_with(BYTE_ORDER_MARK)) source.remove_prefix(BYTE_ORDER_MARK.size());
    const std::string normal = composed(source);
    const std::string_view utf8 = normal;

    std::vector<std::uint8_t> out;
    out.reserve(utf8.size() + utf8.size() / 40);
    // The first few faults in full, the rest only counted: a file of
    // binary bytes must not make a line and a few hundred bytes of each.
    std::vector<std::string> errors;
    std::size_t more_errors = 0;
    const auto fault = [&](int line, int column, const std::string& what) {
        if (errors.size() >= ARTICLE_FAULTS_SHOWN) {
            ++more_errors;
            return;
        }
        errors.push_back(std::string(file_name) + ":" + std::to_string(line) + ":" +
                         std::to_string(column) + ": " + what);
    };
    std::size_t replaced = 0;
    int screen_row = 0; // rows of the reader's layout before this line
    std::size_t pos = 0;
    for (int line = 1;; ++line) {
        const std::size_t lf = utf8.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        std::string_view text = utf8.substr(pos, ended ? lf - pos : std::string_view::npos);
        if (ended && text.ends_with('\r')) text.remove_suffix(1);

        std::vector<std::uint8_t> bytes;
        bytes.reserve(text.size());
        int column = 1;
        for (std::size_t i = 0; i < text.size(); ++column) {
            const auto [c, n] = decode_utf8_at(text, i);
            if (n == 0) {
                fault(line, column, "the text is not UTF-8");
                ++i;
                continue;
            }
            i += n;
            if (c == '\r') {
                fault(line, column,
                      "a carriage return that does not end a line (line ends are LF or CR LF)");
                continue;
            }
            if (const auto b = to_code_page(c)) {
                bytes.push_back(*b);
                continue;
            }
            const char* with = stand_in_for(c);
            if (with && options.replace_characters) {
                bytes.insert(bytes.end(), with, with + std::char_traits<char>::length(with));
                ++replaced;
                continue;
            }
            fault(line, column,
                  describe_char(c) + " has no place in the code page" +
                      (with ? std::string("; the font shows ") + with +
                                  " in its place (build --replace-characters puts it there)"
                            : std::string()));
        }

        const int width = line_width(bytes);
        const int rows = rows_taken(width);
        const auto place = [&](int row) {
            return "page " + std::to_string(row / MENU_ROWS_PER_PAGE + 1) + ", row " +
                   std::to_string(row % MENU_ROWS_PER_PAGE + 1);
        };
        if (width > SCREEN_COLUMNS)
            warnings.push_back(where(file_name, line) + "warning: the line is " +
                               std::to_string(width) +
                               " columns wide; the reader wraps it after 80 and drops the "
                               "character at the wrap; it takes " +
                               std::to_string(rows) + " rows from " + place(screen_row) +
                               ", and every row after it moves down " + std::to_string(rows - 1) +
                               " (from " + place(screen_row + 1) + ")");
        else if (width == SCREEN_COLUMNS)
            warnings.push_back(where(file_name, line) +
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
    if (!errors.empty()) {
        std::string message;
        for (const std::string& e : errors) message += (message.empty() ? "" : "\n") + e;
        if (more_errors > 0)
            message += "\n" + std::string(file_name) + ": " + std::to_string(more_errors) +
                       " more character fault" + (more_errors == 1 ? "" : "s") + " (the first " +
                       std::to_string(ARTICLE_FAULTS_SHOWN) + " are shown)";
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
