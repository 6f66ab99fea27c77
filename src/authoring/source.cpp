// SPDX-License-Identifier: MIT
// Reading an issue's source folder: the contents, the articles and the art.
#include "authoring/issue.h"

#include "authoring/art_rules.h"
#include "authoring/picture_codec.h"
#include "authoring/sheet_codec.h"
#include "formats/menu_table.h"
#include "formats/screen_source.h"
#include "image/png.h"
#include "menu/menu.h"
#include "state/menu.h"
#include "textmode/screens.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Where the sources may be read from: the folder itself, or anywhere when
// the options allow links out of it.
struct SourceRoot {
    // check_source_file compares this part by part with a file's canonical path, so it must have
    // its links and dot parts resolved as well.
    fs::path folder; // canonical
    // Lifts just the folder test in check_source_file; the tests for a regular file and for its
    // size still apply.
    bool outside_allowed = false;
};

// A source file must be a regular file of at most `limit` bytes within the
// source folder (after its links are followed) unless links out are
// allowed. Checked before anything is read, so that a FIFO or a device
// cannot hang the build or fill its memory.
Status check_source_file(const fs::path& path, std::string_view what, const SourceRoot& root,
                         std::uintmax_t limit) {
    // canonical follows every link and fails when the target does not exist, so a missing file and
    // a dangling link are both reported here.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return Status::failure(path.string() + ": cannot read " + std::string(what) + ": " +
                               ec.message());
    if (!root.outside_allowed) {
        // Compares whole path parts, not characters: for the folder /a/src the file /a/src2/x
        // stops at src against src2 and counts as outside, though the text of one path begins the
        // other. The four-iterator form also copes with a real path shorter than the folder's.
        const auto [end, _] =
            std::mismatch(root.folder.begin(), root.folder.end(), real.begin(), real.end());
        if (end != root.folder.end())
            return Status::failure(path.string() + ": a link to " + real.string() +
                                   ", outside the source folder; build --allow-outside reads it");
    }
    const fs::file_status st = fs::status(real, ec);
    if (ec || st.type() != fs::file_type::regular)
        return Status::failure(path.string() + ": not a regular file; " + std::string(what) +
                               " must be one");
    const std::uintmax_t size = fs::file_size(real, ec);
    if (!ec && size > limit)
        return Status::failure(path.string() + ": " + std::to_string(size) + " bytes; " +
                               std::string(what) + " may take at most " + std::to_string(limit));
    return {};
}

// Returns the file's bytes as they are, without decoding them. The path is checked first and the
// opened file again, since the file may be replaced or may grow in between.
Result<std::string> read_text(const fs::path& path, std::string_view what, const SourceRoot& root) {
    if (const Status s = check_source_file(path, what, root, SOURCE_TEXT_MAX_BYTES); !s)
        return Error{s.message()};
    // Cleared so that a file that opens but is not regular does not report an error left from an
    // earlier call: with errno still 0 the message says "not a regular file".
    errno = 0;
    // Non-blocking, so that a file that became a FIFO since the check cannot hang the build.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // fstat looks at the opened descriptor, not the path, so the file tested is the one read
    // below. st is looked at only when fstat has filled it in.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved first, because close may change errno before the message is made.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        return Result<std::string>::failure(path.string() + ": cannot read " + std::string(what) +
                                            ": " + (e ? std::strerror(e) : "not a regular file"));
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal may interrupt the read before any byte arrives; that is not a failure, so the
        // read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return Result<std::string>::failure(path.string() + ": cannot read " +
                                                std::string(what) + ": " + std::strerror(e));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested after each block, so a file that grows while it is read is stopped with at most
        // one buffer, 65,536 bytes, held beyond the limit.
        if (out.size() > SOURCE_TEXT_MAX_BYTES) {
            ::close(fd);
            return Result<std::string>::failure(path.string() + ": more than " +
                                                std::to_string(SOURCE_TEXT_MAX_BYTES) + " bytes; " +
                                                std::string(what) + " may take at most that");
        }
    }
    ::close(fd);
    return out;
}

// The id of an article file name "NNN.txt", if it is one.
std::optional<ArchiveItemId> article_id(const std::string& name) {
    // Seven characters are three digits and ".txt", so "007.txt" gives 7 while "7.txt" and
    // "0007.txt" are refused, and an id has just one file name. The length test comes first
    // because substr(3) throws on a name shorter than three.
    if (name.size() != 7 || name.substr(3) != ".txt") return std::nullopt;
    if (!std::all_of(name.begin(), name.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<ArchiveItemId>(std::stoi(name.substr(0, 3)));
}

// Why no article can have this id, or empty: an article is an item a menu
// row can open (0 to 253), and not one of the issue's own items.
std::string not_an_article_id(ArchiveItemId id) {
    // The issue's own items are named before the range test, so that 254 and 255 get their own
    // explanation and not the general one that, say, 300 gets.
    switch (id) {
    case BACKDROP_ITEM:
        return "item 200 is the backdrop picture (art/backdrop.png), not an article";
    case SHEET_ITEM:
        return "item 202 is the graphics sheet (art/sheet.png), not an article";
    case MENU_ITEM:
        return "item 254 is the menu pages (made from contents.txt), not an article";
    case CLOSING_ITEM:
        return "item 255 is the closing screen (closing.txt), not an article";
    default:
        break;
    }
    if (id > 253)
        return "no menu row can open item " + std::to_string(id) + " (rows open 0 to 253)";
    return {};
}

// The reverse of article_id: 7 gives "007.txt". The min keeps the subtraction from wrapping below
// zero for an id of more than three digits, which then stays unpadded.
std::string article_name(ArchiveItemId id) {
    std::string digits = std::to_string(id);
    return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + ".txt";
}

// Reads a PNG that must be there; missing names what it should hold.
Result<RgbaImage> read_art(const fs::path& path, std::string_view what, const SourceRoot& root) {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as present here and gets
    // its error from check_source_file instead of being called missing.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return Result<RgbaImage>::failure(path.string() + ": missing; it should hold " +
                                          std::string(what));
    if (const Status s = check_source_file(path, what, root, SOURCE_ART_MAX_BYTES); !s)
        return Error{s.message()};
    return read_png(path);
}

// Messages in one form: "FILE:LINE:COLUMN: message", where a part's own
// message says "FILE:LINE: column N: message".
std::string one_form(std::string message) {
    // "a.txt:12: column 5: bad" becomes "a.txt:12:5: bad". A message that does not fit the pattern
    // is returned unchanged.
    const std::size_t at = message.find(": column ");
    if (at == std::string::npos) return message;
    const std::size_t digits = at + 9;
    std::size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    // A digit must stand before the colon: without a line number there, ": column " is part of the
    // message's own words and is left alone.
    const bool line_before = at > 0 && message[at - 1] >= '0' && message[at - 1] <= '9';
    if (!line_before || end == digits || message.compare(end, 2, ": ") != 0) return message;
    return message.substr(0, at) + ":" + message.substr(digits, end - digits) + message.substr(end);
}

void note_replaced(const fs::path& path, std::size_t replaced, Warnings& warnings) {
    if (replaced > 0)
        warnings.push_back(path.string() + ": warning: " + std::to_string(replaced) + " character" +
                           (replaced == 1 ? "" : "s") +
                           " the font lacks replaced by what it shows in their place");
}

// A text for a screen source's [text] rows: '{' doubled.
std::string screen_text(std::string_view s) {
    // In a screen source a single '{' opens a colour code such as {D}, so a title holding one
    // would change the colours: "a{b" becomes "a{{b".
    std::string out;
    for (const char c : s) out += c == '{' ? std::string("{{") : std::string(1, c);
    return out;
}

// Counts the bytes that do not continue a UTF-8 character (those not of the form 10xxxxxx), so a
// letter stored as C3 A9 counts as one. The widths of the closing frame are reckoned in these
// characters, not in bytes.
int char_count(std::string_view s) {
    return static_cast<int>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

// The thanks are added whatever the contents hold, so the list is never empty, and they come last,
// which own_closing_source relies on when it picks the colours.
std::vector<std::string> own_closing_lines(const Contents& contents) {
    std::vector<std::string> lines;
    if (!contents.title.empty()) lines.push_back(contents.title);
    if (contents.number > 0) lines.push_back("Issue " + std::to_string(contents.number));
    lines.push_back("Thank you for reading");
    return lines;
}

std::string describe_own_closing(const Contents& contents) {
    std::string out;
    for (const std::string& l : own_closing_lines(contents))
        out += (out.empty() ? "'" : ", '") + l + "'";
    return out + " (write closing.txt, or korvex-pack import a text screen, for one of yours)";
}

// Writes a screen source, not cells: read_issue_source puts it through the same parser, encoder
// and checks as a closing.txt from the folder.
std::string own_closing_source(const Contents& contents) {
    const std::vector<std::string> lines = own_closing_lines(contents);
    // The width inside the frame is 38 to 78, with room for three blanks on either side of the
    // longest line: a title of 40 characters gives 46. With the two sides of the frame, 78 fills
    // the 80 columns.
    int width = 38;
    for (const std::string& l : lines) width = std::max(width, char_count(l) + 6);
    width = std::min(width, 78);
    // The line character takes three bytes in UTF-8, so it is appended as a string once per
    // column; the string constructor that repeats a char could not do it.
    std::string rule;
    for (int i = 0; i < width; ++i) rule += "\u2500";
    // The title in white, the number in grey, the thanks in yellow; the frame light magenta.
    std::string s = "offset 0\nnewlines-after 2\n[text]\n{D}\u250C" + rule + "\u2510\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Capping n at the width keeps both paddings from going negative.
        const int n = std::min(char_count(lines[i]), width);
        // An odd blank goes to the right: 21 characters in a width of 38 leave 17, which gives 8
        // on the left and 9 on the right.
        const int left = (width - n) / 2;
        // The last line is tested first. When there is no title the issue number stands at index
        // 0, and the title test then keeps it grey.
        const char colour = i + 1 == lines.size()               ? 'E'
                            : i == 0 && !contents.title.empty() ? 'F'
                                                                : '7';
        s += "\u2502{" + std::string(1, colour) + "}" +
             std::string(static_cast<std::size_t>(left), ' ') + screen_text(lines[i]) +
             std::string(static_cast<std::size_t>(width - n - left), ' ') + "{D}\u2502\n";
    }
    return s + "\u2514" + rule + "\u2518\n[end]\n";
}

// Finds the row the bar rests on when a run starts, from the laid-out bytes of page 0, then looks
// up the contents line behind that row. The layout must come from the same contents, since the two
// are matched by line number.
std::string describe_bar_start(const Contents& contents, const MenuLayout& layout) {
    const std::uint8_t* page = layout.bytes.data();
    // Reads a 16-bit value, low byte first: 05 00 gives 5.
    const auto word = [&](int at) { return page[at] | page[at + 1] << 8; };
    int row = MenuState{}.cursor_row; // where a run starts it
    // The starting row is brought up to the page's first row, then down to its last; the last row
    // has the final word.
    row = std::max(row, word(FIRST_ROW_AT));
    row = std::min(row, word(LAST_ROW_AT));
    // Byte 48 of a menu row holds the id of the item it opens.
    const std::uint8_t id = page[row * MENU_ROW_BYTES + 48];
    std::string out = "the bar starts on page 0, row " + std::to_string(row);
    // A row that matches no article line, such as a heading or a blank, falls through to "opens
    // nothing".
    for (const ContentsRow* r : article_rows(contents))
        if (r->line == layout.row_line[0][row] && r->kind == ContentsRowKind::Article)
            return out + ": item " + std::to_string(id) + ", '" + r->text + "' (" +
                   contents.file_name + ":" + std::to_string(r->line) + ")";
    return out + ", which opens nothing (" + contents.file_name + ":" +
           std::to_string(layout.row_line[0][row]) + ")";
}

// Gathers the items by id in the order menu pages, articles, closing screen, art. Two kinds of
// error exist: a source that cannot be read, or article files and menu rows that do not match, end
// the call at once, while faults inside a source are collected and reported together. Warnings go
// straight into the caller's list, so they remain there even when the call fails.
Result<IssueItems> read_issue_source(const fs::path& src, Warnings& warnings,
                                     const SourceOptions& options, SourceMemo* memo) {
    using R = Result<IssueItems>;
    IssueItems issue;
    std::error_code ec;
    SourceRoot root{fs::canonical(src, ec), options.allow_outside};
    if (ec) return R::failure(src.string() + ": cannot read the source folder: " + ec.message());
    // Every fault of every source, reported together at the end.
    std::vector<std::string> faults;
    const auto fault = [&](const std::string& message) {
        // Splits a message of several lines into one fault per line. For "a\nb" the cuts fall at 1
        // and 3, and the loop ends with at = 4, past the size of 3.
        for (std::size_t at = 0; at <= message.size();) {
            const std::size_t nl = std::min(message.find('\n', at), message.size());
            faults.push_back(one_form(message.substr(at, nl - at)));
            at = nl + 1;
        }
    };

    // The contents, laid out as the reader's menu would be.
    const fs::path contents_path = src / "contents.txt";
    auto contents_bytes = read_text(contents_path, "the contents file", root);
    if (!contents_bytes) return R::failure(contents_bytes.message());
    // Takes the faults list itself, so what it adds does not pass through fault and one_form.
    const SourceText contents_text =
        read_source_text(*contents_bytes, contents_path.string(), SourceKind::Contents,
                         options.encoding, options.replace_characters, faults);
    note_replaced(contents_path, contents_text.replaced, warnings);
    auto contents = parse_contents(contents_text.text, contents_path.string());
    // Stays empty when the contents cannot be parsed or laid out. The tests that need the menu are
    // then skipped, but articles and art are still read, so that their faults appear in the same
    // run.
    std::optional<MenuLayout> layout;
    if (!contents) {
        fault(contents.message());
    } else if (auto laid = layout_menu(*contents); !laid) {
        fault(laid.message());
    } else {
        layout = *laid;
        // The issue's own menu pages, item MENU_ITEM, exactly as the reader holds them.
        issue.items.emplace(MENU_ITEM,
                            std::vector<std::uint8_t>(layout->bytes.begin(),
                                                      layout->bytes.begin() +
                                                          layout->page_count * MENU_PAGE_BYTES));
        // Moved only once the layout has been made from it. The call below reads issue.contents,
        // so it must come after this line.
        issue.contents = std::move(*contents);
        issue.bar_start = describe_bar_start(issue.contents, *layout);
    }

    // Every id the menu opens, with the line of its first row.
    std::map<ArchiveItemId, int> wanted;
    if (layout)
        for (const ContentsRow* row : article_rows(issue.contents)) {
            if (row->id == BACKDROP_ITEM || row->id == SHEET_ITEM)
                return R::failure(
                    contents_path.string() + ":" + std::to_string(row->line) + ": item " +
                    std::to_string(row->id) + " is the " +
                    (row->id == BACKDROP_ITEM ? "backdrop picture" : "graphics sheet") +
                    ", not an article");
            // emplace keeps an entry that is already there, so further rows for the same item do
            // not replace the line number.
            wanted.emplace(row->id, row->line);
        }

    // The article files, in name order.
    const fs::path articles_dir = src / "articles";
    if (!fs::is_directory(articles_dir, ec))
        return R::failure(articles_dir.string() + ": missing; it should hold the articles");
    std::map<ArchiveItemId, fs::path> found;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(articles_dir, ec)) entries.push_back(e.path());
    if (ec) return R::failure(articles_dir.string() + ": cannot list the folder: " + ec.message());
    // Directory order is not defined; sorting makes the order of the checks, and so the first
    // error, the same from run to run.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        // Hidden files, such as those an editor or the system leaves behind, are passed over
        // without an error.
        if (name.starts_with('.')) continue;
        const auto id = article_id(name);
        if (!id)
            return R::failure(p.string() +
                              ": not an article; articles are files named NNN.txt after their "
                              "item id, such as 007.txt");
        if (const std::string why = not_an_article_id(*id); !why.empty())
            return R::failure(p.string() + ": " + why);
        found.emplace(*id, p);
    }

    // Every row must find its article, and every article its row.
    std::vector<std::pair<int, ArchiveItemId>> by_line;
    for (const auto& [id, line] : wanted) by_line.emplace_back(line, id);
    std::sort(by_line.begin(), by_line.end());
    for (const auto& [line, id] : by_line)
        if (!found.count(id))
            return R::failure(contents_path.string() + ":" + std::to_string(line) + ": item " +
                              std::to_string(id) + " has no article (" +
                              (articles_dir / article_name(id)).string() + " is missing)");
    // Without a layout wanted is empty, and every article would wrongly be reported as unopened.
    if (layout)
        for (const auto& [id, path] : found)
            if (!wanted.count(id))
                warnings.push_back(path.string() + ": warning: no row of the contents opens item " +
                                   std::to_string(id) +
                                   "; it is packed, but no reader will see it");

    // Every article is converted, so that one run reports the faults of all.
    for (const auto& [id, path] : found) {
        // A file that cannot be read ends the call here, unlike a fault in its text, which is
        // collected below so that the loop goes on to the next article.
        auto text = read_text(path, "the article", root);
        if (!text) return R::failure(text.message());
        auto bytes = convert_article(*text, path.string(), warnings, options);
        if (!bytes)
            fault(bytes.message());
        else
            issue.items.emplace(id, std::move(*bytes));
    }

    // The closing screen, item CLOSING_ITEM; without its source, one of the issue's own.
    const fs::path closing_path = src / "closing.txt";
    std::string closing_source;
    // As in read_art, a dangling link counts as present: it is reported as an error, and not
    // quietly replaced by a closing screen of the issue's own.
    if (!fs::exists(fs::symlink_status(closing_path, ec))) {
        closing_source = own_closing_source(issue.contents);
        warnings.push_back(closing_path.string() +
                           ": warning: missing; the issue gets a closing screen of its own: " +
                           describe_own_closing(issue.contents));
    } else {
        auto closing_bytes = read_text(closing_path, "the closing screen", root);
        if (!closing_bytes) return R::failure(closing_bytes.message());
        const SourceText text =
            read_source_text(*closing_bytes, closing_path.string(), SourceKind::Screen,
                             options.encoding, options.replace_characters, faults);
        note_replaced(closing_path, text.replaced, warnings);
        closing_source = text.text;
    }
    // Parse, offset, encoding and size are tested in turn, and the first that fails gives the
    // fault. Variables declared in an earlier condition stay in scope in the later branches, which
    // is why closing and stream can be used further down.
    if (auto closing = screen::parse_screen_source(closing_source, closing_path.string());
        !closing) {
        fault(closing.message());
    } else if (closing->offset != CLOSING_SCREEN_OFFSET) {
        fault(closing_path.string() + ": the closing screen's offset is " +
              std::to_string(closing->offset) +
              "; the reader draws it from offset 0, the top-left cell");
    } else if (auto stream = screen::encode_screen(*closing, closing_path.string()); !stream) {
        fault(stream.message());
    } else if (stream->size() > CLOSING_ITEM_MAX) {
        fault(closing_path.string() + ": the closing screen needs " +
              std::to_string(stream->size()) + " bytes; the reader holds " +
              std::to_string(CLOSING_ITEM_MAX));
    } else {
        issue.items.emplace(CLOSING_ITEM, std::move(*stream));
    }

    // The art: each picture encoded, or taken from the memo when its file is
    // the one encoded before.
    const auto art = [&](const fs::path& path, ArchiveItemId id, auto&& encode) {
        std::string file;
        if (memo) {
            // Only a file the checks let through is read; the encoding reports the others.
            std::optional<std::string> bytes;
            // The check comes before the stream is opened, because opening a FIFO could wait
            // without end. A file that fails is left to encode(), whose read_art finds the same
            // trouble and words the error, so nothing is reported twice.
            if (fs::exists(fs::symlink_status(path, ec)) &&
                check_source_file(path, "the picture", root, SOURCE_ART_MAX_BYTES)) {
                std::ifstream in(path, std::ios::binary);
                std::ostringstream ss;
                ss << in.rdbuf();
                if (in) bytes = ss.str();
            }
            // The key is the file's whole content, with a suffix when colours are snapped: the
            // same file built with the other setting does not match and is encoded again.
            if (bytes) file = std::move(*bytes) + (options.snap_colours ? "+snap" : "");
            const auto it = memo->art.find(path.string());
            // A match puts back the warnings of the earlier encoding along with its item, so a
            // build that uses the memo tells the user the same as one that does not.
            if (bytes && it != memo->art.end() && it->second.file == file) {
                warnings.insert(warnings.end(), it->second.warnings.begin(),
                                it->second.warnings.end());
                issue.items.emplace(id, it->second.item);
                return;
            }
        }
        // Remembered so that the lines after encode() can tell this picture's faults and warnings
        // from those of earlier sources.
        const std::size_t faults_before = faults.size(), warnings_before = warnings.size();
        encode();
        // Only a picture that added no fault and did leave an item is remembered; a faulty one is
        // encoded again next time, and its fault reported again.
        if (memo && faults.size() == faults_before && issue.items.count(id))
            memo->art[path.string()] = {
                std::move(file), issue.items.at(id),
                Warnings(warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before),
                         warnings.end())};
    };
    const fs::path backdrop_path = src / "art" / "backdrop.png";
    art(backdrop_path, BACKDROP_ITEM, [&] {
        auto backdrop = read_art(backdrop_path,
                                 "the backdrop picture (item 200), a 640x400 PNG in the start "
                                 "palette's sixteen colours",
                                 root);
        if (!backdrop) {
            fault(backdrop.message());
        } else if (std::size_t snapped = 0;
                   auto picture = encode_picture(*backdrop, options.snap_colours, &snapped)) {
            if (snapped > 0)
                warnings.push_back(
                    backdrop_path.string() + ": warning: " + std::to_string(snapped) + " pixel" +
                    (snapped == 1 ? "" : "s") + " off the start palette put on the nearest colour");
            // The colours are worked out a second time because encode_picture returns only packed
            // bytes. Snapping is harmless when the option is off: the encoding has then already
            // succeeded without it, so no pixel is off the palette.
            if (auto colours = picture_colours(*backdrop, true, nullptr))
                for (const std::string& f : backdrop_placement_faults(*colours))
                    warnings.push_back(backdrop_path.string() + ": warning: " + f);
            // Going over the budget is only a warning; the picture is still stored below.
            if (picture->size() > BACKDROP_BUDGET)
                warnings.push_back(backdrop_path.string() + ": warning: the packed picture takes " +
                                   std::to_string(picture->size()) + " bytes, more than the " +
                                   std::to_string(BACKDROP_BUDGET) +
                                   " the art tools keep to (the room the period reader had); every "
                                   "extra edge costs bytes");
            issue.items.emplace(BACKDROP_ITEM, std::move(*picture));
        } else {
            fault(backdrop_path.string() + ": " + picture.message());
        }
    });
    const fs::path sheet_path = src / "art" / "sheet.png";
    // Colour snapping plays no part in this encoding, but the memo key carries the suffix for the
    // sheet as well, so changing the option encodes it again.
    art(sheet_path, SHEET_ITEM, [&] {
        auto sheet_image = read_art(
            sheet_path, "the graphics sheet (item 202), a 640x600 PNG in two colours", root);
        if (!sheet_image) {
            fault(sheet_image.message());
        } else if (auto sheet = image_to_sheet(*sheet_image, sheet_path.string()); !sheet) {
            fault(sheet.message());
        } else {
            issue.items.emplace(SHEET_ITEM, std::move(*sheet));
        }
    });

    // One fault is enough to withhold the whole issue. The faults are joined by line breaks, one
    // to a line, in the order they were found.
    if (!faults.empty()) {
        std::string message;
        for (const std::string& f : faults) message += (message.empty() ? "" : "\n") + f;
        return R::failure(message);
    }
    return issue;
}

} // namespace korvex
