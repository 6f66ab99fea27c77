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

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Gathers the bytes of each item of a source folder in one map keyed by item id. read_issue_source
// drives the work: it parses the contents first, since the ids in their rows decide which article
// files must be present, then converts the articles, then encodes the backdrop, the sheet and the
// closing screen. The helpers before it load text or a PNG and translate between an item id and
// its file name. A failure ends the run with a message, though the articles' conversion faults are
// collected before they end it. Lesser findings go to the caller's warnings list and the run goes
// on.
Result<std::string> read_text(const fs::path& path, std::string_view what) {
    // The stream reports that it failed but not why, so the reason is taken from errno. Clearing
    // it first keeps a value left by an earlier call out of the message, and a zero afterwards
    // means no reason was given.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Result<std::string>::failure(path.string() + ": cannot read " + std::string(what) +
                                            ": " +
                                            (errno ? std::strerror(errno) : "unknown error"));
    std::ostringstream ss;
    // An empty file inserts no characters, which sets the fail bit on ss and not on in, so it
    // comes back as an empty string and not as a failure.
    ss << in.rdbuf();
    if (in.bad())
        return Result<std::string>::failure(path.string() + ": cannot read " + std::string(what));
    return ss.str();
}

// The id of an article file name "NNN.txt", if it is one.
std::optional<ArchiveItemId> article_id(const std::string& name) {
    // The length is tested first, so substr(3) has something to cut. The match is exact: "7.txt",
    // "0007.txt" and "007.TXT" are all refused.
    if (name.size() != 7 || name.substr(3) != ".txt") return std::nullopt;
    if (!std::all_of(name.begin(), name.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // With three digits checked, stoi can neither throw nor overflow. It reads base ten in spite
    // of leading zeros, so "010.txt" is item 10.
    return static_cast<ArchiveItemId>(std::stoi(name.substr(0, 3)));
}

// The reverse of article_id: 7 gives one digit, so two zeros go in front and the name is
// "007.txt". The min keeps the unsigned subtraction from wrapping if there are ever more than
// three digits.
std::string article_name(ArchiveItemId id) {
    std::string digits = std::to_string(id);
    return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + ".txt";
}

// Reads a PNG that must be there; missing names what it should hold.
Result<RgbaImage> read_art(const fs::path& path, std::string_view what) {
    // The overload that takes an error code returns false instead of throwing, so a path that is
    // absent and one that is a folder end in the same message.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return Result<RgbaImage>::failure(path.string() + ": missing; it should hold " +
                                          std::string(what));
    return read_png(path);
}

} // namespace

// Works in the order contents, articles, backdrop, sheet, closing screen, and the first failing
// stage ends the call. Warnings added before a failure stay in the caller's list.
Result<IssueItems> read_issue_source(const fs::path& src, Warnings& warnings,
                                     const SourceOptions& options) {
    using R = Result<IssueItems>;
    IssueItems issue;

    // The contents, laid out as the reader's menu would be.
    const fs::path contents_path = src / "contents.txt";
    auto contents_text = read_text(contents_path, "the contents file");
    if (!contents_text) return R::failure(contents_text.message());
    auto contents = parse_contents(*contents_text, contents_path.string());
    if (!contents) return R::failure(contents.message());
    // Only the first page_count * MENU_PAGE_BYTES bytes of the layout become the menu item;
    // anything after the last page used is left out.
    auto layout = layout_menu(*contents);
    if (!layout) return R::failure(layout.message());
    // The issue's own menu pages, item MENU_ITEM, exactly as the reader holds them.
    issue.items.emplace(
        MENU_ITEM,
        std::vector<std::uint8_t>(layout->bytes.begin(),
                                  layout->bytes.begin() + layout->page_count * MENU_PAGE_BYTES));
    // Moved only now, after layout_menu has read it. From here on the rows must be taken from
    // issue.contents.
    issue.contents = std::move(*contents);

    // Every id the menu opens, with the line of its first row.
    std::map<ArchiveItemId, int> wanted;
    for (const ContentsRow* row : article_rows(issue.contents)) {
        // These two ids hold art and not text, so a row that opens one is refused by its line
        // number before any article file is looked for.
        if (row->id == BACKDROP_ITEM || row->id == SHEET_ITEM)
            return R::failure(contents_path.string() + ":" + std::to_string(row->line) + ": item " +
                              std::to_string(row->id) + " is the " +
                              (row->id == BACKDROP_ITEM ? "backdrop picture" : "graphics sheet") +
                              ", not an article");
        wanted.emplace(row->id, row->line);
    }

    // The article files, in name order.
    const fs::path articles_dir = src / "articles";
    std::error_code ec;
    if (!fs::is_directory(articles_dir, ec))
        return R::failure(articles_dir.string() + ": missing; it should hold the articles");
    std::map<ArchiveItemId, fs::path> found;
    std::vector<fs::path> entries;
    // If the folder cannot be opened, ec is set and the iterator starts at its end, so the loop
    // adds nothing and the check after it reports the reason.
    for (const auto& e : fs::directory_iterator(articles_dir, ec)) entries.push_back(e.path());
    if (ec) return R::failure(articles_dir.string() + ": cannot list the folder: " + ec.message());
    // A directory iterator gives its entries in no set order. Sorting makes the first failure the
    // same from one run to the next.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        // Hidden files, such as those that tools leave behind, are passed over; any other stray
        // name fails the build just below.
        if (name.starts_with('.')) continue;
        const auto id = article_id(name);
        // A folder that happens to be called 007.txt is refused as well, since the name alone does
        // not make an article.
        if (!id || !fs::is_regular_file(p, ec))
            return R::failure(p.string() +
                              ": not an article; articles are files named NNN.txt after their "
                              "item id, such as 007.txt");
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
    // An article without a row is no failure: it stays in found, so the loop below converts and
    // packs it like the others.
    for (const auto& [id, path] : found)
        if (!wanted.count(id))
            warnings.push_back(path.string() + ": warning: no row of the contents opens item " +
                               std::to_string(id) + "; it is packed, but no reader will see it");

    // Every article is converted, so that one run reports the faults of all.
    std::string faults;
    for (const auto& [id, path] : found) {
        auto text = read_text(path, "the article");
        if (!text) return R::failure(text.message());
        auto bytes = convert_article(*text, path.string(), warnings, options);
        // The newline goes before each message but the first, so the joined text has no blank line
        // at either end. A file that cannot be read, in contrast, ends the run at once.
        if (!bytes)
            faults += (faults.empty() ? "" : "\n") + bytes.message();
        else
            issue.items.emplace(id, std::move(*bytes));
    }
    // The art is not looked at until every article has converted, and the articles already put in
    // issue are dropped with it on this return.
    if (!faults.empty()) return R::failure(faults);

    // The art.
    const fs::path backdrop_path = src / "art" / "backdrop.png";
    auto backdrop = read_art(backdrop_path, "the backdrop picture (item 200), a 640x400 PNG in "
                                            "the start palette's sixteen colours");
    if (!backdrop) return R::failure(backdrop.message());
    std::size_t snapped = 0;
    auto picture = encode_picture(*backdrop, options.snap_colours, &snapped);
    // encode_picture is not given the path, so it is put in front of the message here;
    // image_to_sheet below takes the path itself.
    if (!picture) return R::failure(backdrop_path.string() + ": " + picture.message());
    if (snapped > 0)
        warnings.push_back(backdrop_path.string() + ": warning: " + std::to_string(snapped) +
                           " pixel" + (snapped == 1 ? "" : "s") +
                           " off the start palette put on the nearest colour");
    // Placement faults are advice: each becomes a warning and the picture is still packed. If
    // picture_colours gives no result, the check is skipped.
    if (auto colours = picture_colours(*backdrop, true, nullptr))
        for (const std::string& fault : backdrop_placement_faults(*colours))
            warnings.push_back(backdrop_path.string() + ": warning: " + fault);
    // A picture of exactly BACKDROP_BUDGET bytes draws no warning, and a larger one is still
    // packed. The size must be read before the move below.
    if (picture->size() > BACKDROP_BUDGET)
        warnings.push_back(backdrop_path.string() + ": warning: the packed picture takes " +
                           std::to_string(picture->size()) + " bytes, more than the " +
                           std::to_string(BACKDROP_BUDGET) +
                           " the art tools keep to (the room the period reader had); every "
                           "extra edge costs bytes");
    issue.items.emplace(BACKDROP_ITEM, std::move(*picture));

    const fs::path sheet_path = src / "art" / "sheet.png";
    auto sheet_image =
        read_art(sheet_path, "the graphics sheet (item 202), a 640x600 PNG in two colours");
    if (!sheet_image) return R::failure(sheet_image.message());
    auto sheet = image_to_sheet(*sheet_image, sheet_path.string());
    if (!sheet) return R::failure(sheet.message());
    issue.items.emplace(SHEET_ITEM, std::move(*sheet));

    // The closing screen, item CLOSING_ITEM; without it the reader shows its built-in one.
    const fs::path closing_path = src / "closing.txt";
    // The closing screen is the one optional part: contents, articles folder, backdrop and sheet
    // each fail the run when missing. Without the file, no CLOSING_ITEM is added here.
    if (!fs::exists(closing_path, ec)) {
        warnings.push_back(closing_path.string() +
                           ": warning: missing; the reader will show its built-in closing screen");
    } else {
        auto closing_text = read_text(closing_path, "the closing screen");
        if (!closing_text) return R::failure(closing_text.message());
        auto closing = screen::parse_screen_source(*closing_text, closing_path.string());
        if (!closing) return R::failure(closing.message());
        if (closing->offset != CLOSING_SCREEN_OFFSET)
            return R::failure(closing_path.string() + ": the closing screen's offset is " +
                              std::to_string(closing->offset) +
                              "; the reader draws it from offset 0, the top-left cell");
        auto stream = screen::encode_screen(*closing, closing_path.string());
        if (!stream) return R::failure(stream.message());
        // The limit applies to the encoded stream and not to the source text, so it can only be
        // tested after encoding. Unlike the backdrop's budget it is a hard limit, though a stream
        // of exactly CLOSING_ITEM_MAX bytes passes.
        if (stream->size() > CLOSING_ITEM_MAX)
            return R::failure(closing_path.string() + ": the closing screen needs " +
                              std::to_string(stream->size()) + " bytes; the reader holds " +
                              std::to_string(CLOSING_ITEM_MAX));
        issue.items.emplace(CLOSING_ITEM, std::move(*stream));
    }

    return issue;
}

} // namespace korvex
