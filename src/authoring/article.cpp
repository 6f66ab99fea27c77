// An article's text, from the author's UTF-8 file to the reader's bytes.
#include "authoring/issue.h"

#include "host/codepage.h"

#include <algorithm>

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

} // namespace

Result<std::vector<std::uint8_t>> convert_article(std::string_view utf8, std::string_view file_name,
                                                  Warnings& warnings) {
    using R = Result<std::vector<std::uint8_t>>;
    if (utf8.starts_with(BYTE_ORDER_MARK)) utf8.remove_prefix(BYTE_ORDER_MARK.size());

    std::vector<std::uint8_t> out;
    out.reserve(utf8.size() + utf8.size() / 40);
    std::size_t pos = 0;
    for (int line = 1;; ++line) {
        const std::size_t lf = utf8.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        std::string_view text = utf8.substr(pos, ended ? lf - pos : std::string_view::npos);
        if (ended && text.ends_with('\r')) text.remove_suffix(1);

        auto bytes = encode_code_page(text, file_name, line);
        if (!bytes) return R::failure(bytes.message());
        // The code page keeps a carriage return as it is; the encoding is
        // character for character, so its index is the column.
        const auto cr = std::find(bytes->begin(), bytes->end(), std::uint8_t{'\r'});
        if (cr != bytes->end())
            return R::failure(std::string(file_name) + ":" + std::to_string(line) + ":" +
                              std::to_string(cr - bytes->begin() + 1) +
                              ": a carriage return that does not end a line (line ends are "
                              "LF or CR LF)");

        const int width = line_width(*bytes);
        if (width > SCREEN_COLUMNS)
            warnings.push_back(where(file_name, line) + "warning: the line is " +
                               std::to_string(width) +
                               " columns wide; the reader wraps it after 80 and drops the "
                               "character at the wrap");
        else if (width == SCREEN_COLUMNS)
            warnings.push_back(where(file_name, line) +
                               "warning: the line fills all 80 columns; the reader shows its "
                               "line end as a character at the start of the next row");

        out.insert(out.end(), bytes->begin(), bytes->end());
        if (!ended) break;
        out.push_back('\r');
        out.push_back('\n');
        pos = lf + 1;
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
