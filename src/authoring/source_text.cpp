// SPDX-License-Identifier: MIT
// Reading a text source: its encoding, Unicode's composed form, the
// character check and the stand-ins, the same for every source.
#include "authoring/source_text.h"

#include "util/codepage.h"
#include "util/utf8.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace korvex {

namespace {

// These three bytes are U+FEFF in UTF-8. They are dropped only at the very start of text read as
// UTF-8, before composing; anywhere else the mark goes through the character check like any other
// character.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr char32_t ESCAPE = 0x1B;
constexpr char32_t LOW_DOUBLE = U'\u201E', LOW_SINGLE = U'\u201A';
constexpr char32_t LEFT_DOUBLE = U'\u201C', LEFT_SINGLE = U'\u2018';

struct StandIn {
    char32_t c;
    const char* with;
};
constexpr StandIn STAND_INS[] = {
    {U'\u2019', "'"}, {U'\u2018', "'"},   {U'\u201A', "'"},  {U'\u2013', "-"},
    {U'\u2014', "-"}, {U'\u2026', "..."}, {U'\u201E', "\""}, {U'\u00D7', "x"},
};

// Composing lets a letter and a separate accent match a single code page character: "e" followed
// by U+0301 becomes U+00E9. The length is passed explicitly, so a zero byte does not end the text
// early.
std::string composed(std::string_view utf8) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                     static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // A negative result is an error code, not a length. The text then goes on uncomposed to the
    // character check instead of being lost.
    if (n < 0) return std::string(utf8);
    // utf8proc_map allocates the buffer with malloc and leaves it to the caller, so it must go
    // back through free. The guard does this even if building the string throws.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The first place that is not UTF-8, as line and column, if any.
bool first_bad_utf8(std::string_view s, int& line, int& column) {
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < s.size(); ++column) {
        const Utf8Char u = decode_utf8_at(s, i);
        if (u.length == 0) return true;
        if (u.c == '\n') line += 1, column = 0;
        i += u.length;
    }
    return false;
}

// Whether code page text shows anything but blanks: a file of nothing but
// spaces and no-break spaces (FFh) is taken for binary bytes, not text.
bool shows_something(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char u = decode_utf8_at(utf8, i);
        // A length of 0 marks a byte that does not decode; stepping over one byte keeps the loop
        // moving. Empty text falls through to false, as when the end-of-file byte 1Ah comes first.
        i += u.length ? u.length : 1;
        if (u.c != ' ' && u.c != '\t' && u.c != '\r' && u.c != '\n' && u.c != 0xA0) return true;
    }
    return false;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Which lines of a source are comments, statement by statement.
class Comments {
  public:
    explicit Comments(SourceKind kind) : kind_(kind) {}

    // Call this once for each line, in order, because a screen's answer depends on the section
    // lines seen before. A line reported as a comment is copied as it stands, without a character
    // check. The section lines count as comments too.
    bool comment(std::string_view line) {
        // Lines are split at LF, so a CR LF file leaves a CR here, and "[text]" would not compare
        // equal with it.
        if (line.ends_with('\r')) line.remove_suffix(1);
        switch (kind_) {
        case SourceKind::Article:
            return false;
        case SourceKind::Contents:
            return trim_left(line).starts_with('#');
        case SourceKind::Screen:
            if (line == "[characters]" || line == "[colours]" || line == "[text]") {
                in_grid_ = true;
                return true;
            }
            if (line == "[end]") {
                in_grid_ = false;
                return true;
            }
            // Inside the grid a '#' is a cell of the picture, so the row must be checked like any
            // other.
            return !in_grid_ && line.starts_with('#');
        }
        return false;
    }

  private:
    SourceKind kind_;
    bool in_grid_ = false;
};

} // namespace

const char* stand_in_for(char32_t c) {
    for (const StandIn& s : STAND_INS)
        if (s.c == c) return s.with;
    return nullptr;
}

// On false, utf8 still holds what was decoded before the bad byte, so a caller must clear it
// before using it for anything else.
bool decode_cp437_text(std::string_view bytes, std::string& utf8) {
    utf8.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1A) return true; // DOS end of file; a SAUCE record may follow
        // Only 1Bh directly before '[' stays an escape character. Any other 1Bh is looked up in
        // the code page like the rest.
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            utf8 += '\x1B';
            continue;
        }
        const auto c = from_code_page(b);
        if (!c) return false;
        append_utf8(utf8, *c);
    }
    return true;
}

// Settles the encoding first, giving valid UTF-8 in text, then checks that text row by row into
// out. A fault never stops the reading, so a caller learns of faults only by the growth of the
// vector.
SourceText read_source_text(std::string_view bytes, std::string_view file_name, SourceKind kind,
                            SourceEncoding encoding, bool replace_characters,
                            std::vector<std::string>& faults) {
    SourceText out;
    const std::string name(file_name);
    // The first few faults in full, the rest only counted.
    const std::size_t faults_before = faults.size();
    std::size_t more_faults = 0;
    // Takes the place of the vector for the fault messages below. Subtracting the size at entry
    // gives each source its own allowance: with 13 faults, ten are stored and three counted,
    // whatever earlier sources left in the vector.
    struct Count {
        std::vector<std::string>& all;
        std::size_t before;
        std::size_t& more;
        void push_back(std::string f) {
            if (all.size() - before >= SOURCE_FAULTS_SHOWN)
                ++more;
            else
                all.push_back(std::move(f));
        }
    } counted{faults, faults_before, more_faults};
    const auto at = [&](int line, int column) {
        return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
    };

    // The encoding, as declared or as the bytes show it.
    std::string text;
    int bad_line = 0, bad_column = 0;
    const bool utf8 = !first_bad_utf8(bytes, bad_line, bad_column);
    // Every byte not UTF-8 is a fault, the first with what can be done.
    const auto not_utf8 = [&](const std::string& hint) {
        int line = 1, column = 1;
        bool first = true;
        for (std::size_t i = 0; i < bytes.size(); ++column) {
            const Utf8Char u = decode_utf8_at(bytes, i);
            if (u.length == 0) {
                counted.push_back(at(line, column) + "the text is not UTF-8" +
                                  (first ? hint : std::string()));
                first = false;
                text += '?';
                ++i;
                continue;
            }
            text.append(bytes.substr(i, u.length));
            i += u.length;
            if (u.c == '\n') ++line, column = 0;
        }
    };
    // A declared code page is not weighed against UTF-8: even bytes that are valid UTF-8 are read
    // as code page characters.
    if (encoding == SourceEncoding::Cp437) {
        if (decode_cp437_text(bytes, text)) {
            out.code_page = true;
        } else {
            counted.push_back(name + ": not code page 437 text: it holds a byte (00h, 06h, 07h or "
                                     "7Fh) that no character of the code page has");
            // The failed decoding left its first part in text, and not_utf8 appends to what is
            // there.
            text.clear();
            not_utf8("");
        }
    } else if (!utf8 && encoding == SourceEncoding::Detect && decode_cp437_text(bytes, text) &&
               shows_something(text)) {
        // The condition above has already filled text: the decoding must come before
        // shows_something, which reads its result.
        out.code_page = true;
    } else if (!utf8) {
        text.clear();
        not_utf8(encoding == SourceEncoding::Detect
                     ? " (nor code page 437 text, which holds no byte 00h, 06h, 07h or 7Fh and "
                       "shows more than blanks)"
                     : " (build --encoding cp437 reads it as code page 437)");
    } else {
        std::string_view body = bytes;
        if (body.starts_with(BYTE_ORDER_MARK)) body.remove_prefix(BYTE_ORDER_MARK.size());
        text = composed(body);
    }

    // The characters, line by line.
    Comments comments(kind);
    out.text.reserve(text.size());
    // Both variables live outside the row loop, so a pair of quotes may open on one line and close
    // on a later one. The closer has a meaning only while closing_pending is not null.
    const char* closing_pending = nullptr; // the stand-in that the next closing quote takes
    char32_t closer = 0;
    std::size_t pos = 0;
    // The loop ends at the row without a line feed, not at the end of the text, so the line feeds
    // come out as they went in. "a" with a final line feed gives the rows "a" and "", and one line
    // feed is written.
    for (int line = 1;; ++line) {
        const std::size_t lf = text.find('\n', pos);
        const std::string_view row = std::string_view(text).substr(
            pos, lf == std::string::npos ? std::string::npos : lf - pos);
        if (comments.comment(row)) {
            out.text.append(row);
        } else {
            int column = 1;
            for (std::size_t i = 0; i < row.size(); ++column) {
                // Every path above leaves valid UTF-8 in text, so the length is never 0 here; the
                // loop relies on that to advance.
                const Utf8Char u = decode_utf8_at(row, i);
                const std::string_view raw = row.substr(i, u.length);
                i += u.length;
                const char32_t c = u.c;
                // Here i is already past the character, so i == row.size() means that it was the
                // last of its row. In an article, CR before LF passes, while "a", CR, "b" is a
                // fault at column 2 and the CR is left out.
                if (c == '\r' && kind == SourceKind::Article &&
                    !(i == row.size() && lf != std::string::npos)) {
                    counted.push_back(at(line, column) + "a carriage return that does not end a "
                                                         "line (line ends are LF or CR LF)");
                    continue;
                }
                if (c == '\t' || c == '\r' || (c == ESCAPE && kind == SourceKind::Screen)) {
                    out.text.append(raw);
                    continue;
                }
                if (c == ESCAPE) {
                    counted.push_back(at(line, column) +
                                      "an escape code (ANSI art?) has no place in this text; "
                                      "korvex-pack import turns ANSI art into a closing screen");
                    out.text.append(raw); // kept, so that a later message quotes it as written
                    continue;
                }
                if (replace_characters && closing_pending && c == closer) {
                    out.text += closing_pending;
                    ++out.replaced;
                    closing_pending = nullptr;
                    continue;
                }
                // The lower bound keeps control characters out, whatever to_code_page answers for
                // them.
                if (to_code_page(c) && c >= 0x20) {
                    out.text.append(raw);
                    continue;
                }
                const char* with = stand_in_for(c);
                if (with && replace_characters) {
                    out.text += with;
                    ++out.replaced;
                    if (c == LOW_DOUBLE) closing_pending = with, closer = LEFT_DOUBLE;
                    if (c == LOW_SINGLE) closing_pending = with, closer = LEFT_SINGLE;
                    continue;
                }
                counted.push_back(at(line, column) + describe_char(c) +
                                  " has no place in the code page" +
                                  (with ? std::string("; the font shows ") + with +
                                              " in its place (build --replace-characters puts it "
                                              "there)"
                                        : std::string()));
                // A control character stays, so that a later message quotes the text as
                // written; any other stands as '?'.
                if (c < 0x20 || c == 0x7F)
                    out.text.append(raw);
                else
                    out.text += '?';
            }
        }
        if (lf == std::string::npos) break;
        out.text += '\n';
        pos = lf + 1;
    }
    // This goes straight into faults: through counted it would only be counted, as the allowance
    // is used up by now.
    if (more_faults > 0)
        faults.push_back(name + ": " + std::to_string(more_faults) + " more character fault" +
                         (more_faults == 1 ? "" : "s") + " (the first " +
                         std::to_string(SOURCE_FAULTS_SHOWN) + " are shown)");
    return out;
}

} // namespace korvex
