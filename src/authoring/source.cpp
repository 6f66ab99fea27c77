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
#include "textmode/screens.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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
    fs::path folder; // canonical
    bool outside_allowed = false;
};

// A source file must be a regular file of at most `limit` bytes within the
// source folder (after its links are followed) unless links out are
// allowed. Checked before anything is read, so that a FIFO or a device
// cannot hang the build or fill its memory.
Status check_source_file(const fs::path& path, std::string_view what, const SourceRoot& root,
                         std::uintmax_t limit) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return Status::failure(path.string() + ": cannot read " + std::string(what) + ": " +
                               ec.message());
    if (!root.outside_allowed) {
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

Result<std::string> read_text(const fs::path& path, std::string_view what, const SourceRoot& root) {
    if (const Status s = check_source_file(path, what, root, SOURCE_TEXT_MAX_BYTES); !s)
        return Error{s.message()};
    errno = 0;
    // Non-blocking, so that a file that became a FIFO since the check cannot hang the build.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        return Result<std::string>::failure(path.string() + ": cannot read " + std::string(what) +
                                            ": " + (e ? std::strerror(e) : "not a regular file"));
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return Result<std::string>::failure(path.string() + ": cannot read " +
                                                std::string(what) + ": " + std::strerror(e));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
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
    if (name.size() != 7 || name.substr(3) != ".txt") return std::nullopt;
    if (!std::all_of(name.begin(), name.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<ArchiveItemId>(std::stoi(name.substr(0, 3)));
}

// Why no article can have this id, or empty: an article is an item a menu
// row can open (0 to 253), and not one of the issue's own items.
std::string not_an_article_id(ArchiveItemId id) {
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

std::string article_name(ArchiveItemId id) {
    std::string digits = std::to_string(id);
    return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + ".txt";
}

// Reads a PNG that must be there; missing names what it should hold.
Result<RgbaImage> read_art(const fs::path& path, std::string_view what, const SourceRoot& root) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return Result<RgbaImage>::failure(path.string() + ": missing; it should hold " +
                                          std::string(what));
    if (const Status s = check_source_file(path, what, root, SOURCE_ART_MAX_BYTES); !s)
        return Error{s.message()};
    return read_png(path);
}

} // namespace

Result<IssueItems> read_issue_source(const fs::path& src, Warnings& warnings,
                                     const SourceOptions& options) {
    using R = Result<IssueItems>;
    IssueItems issue;
    std::error_code ec;
    SourceRoot root{fs::canonical(src, ec), options.allow_outside};
    if (ec) return R::failure(src.string() + ": cannot read the source folder: " + ec.message());

    // The contents, laid out as the reader's menu would be.
    const fs::path contents_path = src / "contents.txt";
    auto contents_text = read_text(contents_path, "the contents file", root);
    if (!contents_text) return R::failure(contents_text.message());
    auto contents = parse_contents(*contents_text, contents_path.string());
    if (!contents) return R::failure(contents.message());
    auto layout = layout_menu(*contents);
    if (!layout) return R::failure(layout.message());
    // The issue's own menu pages, item MENU_ITEM, exactly as the reader holds them.
    issue.items.emplace(
        MENU_ITEM,
        std::vector<std::uint8_t>(layout->bytes.begin(),
                                  layout->bytes.begin() + layout->page_count * MENU_PAGE_BYTES));
    issue.contents = std::move(*contents);

    // Every id the menu opens, with the line of its first row.
    std::map<ArchiveItemId, int> wanted;
    for (const ContentsRow* row : article_rows(issue.contents)) {
        if (row->id == BACKDROP_ITEM || row->id == SHEET_ITEM)
            return R::failure(contents_path.string() + ":" + std::to_string(row->line) + ": item " +
                              std::to_string(row->id) + " is the " +
                              (row->id == BACKDROP_ITEM ? "backdrop picture" : "graphics sheet") +
                              ", not an article");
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
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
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
    for (const auto& [id, path] : found)
        if (!wanted.count(id))
            warnings.push_back(path.string() + ": warning: no row of the contents opens item " +
                               std::to_string(id) + "; it is packed, but no reader will see it");

    // Every article is converted, so that one run reports the faults of all.
    std::string faults;
    for (const auto& [id, path] : found) {
        auto text = read_text(path, "the article", root);
        if (!text) return R::failure(text.message());
        auto bytes = convert_article(*text, path.string(), warnings, options);
        if (!bytes)
            faults += (faults.empty() ? "" : "\n") + bytes.message();
        else
            issue.items.emplace(id, std::move(*bytes));
    }
    if (!faults.empty()) return R::failure(faults);

    // The art.
    const fs::path backdrop_path = src / "art" / "backdrop.png";
    auto backdrop = read_art(backdrop_path,
                             "the backdrop picture (item 200), a 640x400 PNG in "
                             "the start palette's sixteen colours",
                             root);
    if (!backdrop) return R::failure(backdrop.message());
    std::size_t snapped = 0;
    auto picture = encode_picture(*backdrop, options.snap_colours, &snapped);
    if (!picture) return R::failure(backdrop_path.string() + ": " + picture.message());
    if (snapped > 0)
        warnings.push_back(backdrop_path.string() + ": warning: " + std::to_string(snapped) +
                           " pixel" + (snapped == 1 ? "" : "s") +
                           " off the start palette put on the nearest colour");
    if (auto colours = picture_colours(*backdrop, true, nullptr))
        for (const std::string& fault : backdrop_placement_faults(*colours))
            warnings.push_back(backdrop_path.string() + ": warning: " + fault);
    if (picture->size() > BACKDROP_BUDGET)
        warnings.push_back(backdrop_path.string() + ": warning: the packed picture takes " +
                           std::to_string(picture->size()) + " bytes, more than the " +
                           std::to_string(BACKDROP_BUDGET) +
                           " the art tools keep to (the room the period reader had); every "
                           "extra edge costs bytes");
    issue.items.emplace(BACKDROP_ITEM, std::move(*picture));

    const fs::path sheet_path = src / "art" / "sheet.png";
    auto sheet_image =
        read_art(sheet_path, "the graphics sheet (item 202), a 640x600 PNG in two colours", root);
    if (!sheet_image) return R::failure(sheet_image.message());
    auto sheet = image_to_sheet(*sheet_image, sheet_path.string());
    if (!sheet) return R::failure(sheet.message());
    issue.items.emplace(SHEET_ITEM, std::move(*sheet));

    // The closing screen, item CLOSING_ITEM; without it the reader shows its built-in one.
    const fs::path closing_path = src / "closing.txt";
    if (!fs::exists(fs::symlink_status(closing_path, ec))) {
        warnings.push_back(closing_path.string() +
                           ": warning: missing; the reader will show its built-in closing screen");
    } else {
        auto closing_text = read_text(closing_path, "the closing screen", root);
        if (!closing_text) return R::failure(closing_text.message());
        auto closing = screen::parse_screen_source(*closing_text, closing_path.string());
        if (!closing) return R::failure(closing.message());
        if (closing->offset != CLOSING_SCREEN_OFFSET)
            return R::failure(closing_path.string() + ": the closing screen's offset is " +
                              std::to_string(closing->offset) +
                              "; the reader draws it from offset 0, the top-left cell");
        auto stream = screen::encode_screen(*closing, closing_path.string());
        if (!stream) return R::failure(stream.message());
        if (stream->size() > CLOSING_ITEM_MAX)
            return R::failure(closing_path.string() + ": the closing screen needs " +
                              std::to_string(stream->size()) + " bytes; the reader holds " +
                              std::to_string(CLOSING_ITEM_MAX));
        issue.items.emplace(CLOSING_ITEM, std::move(*stream));
    }

    return issue;
}

} // namespace korvex
