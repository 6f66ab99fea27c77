// SPDX-License-Identifier: MIT
// korvex-pack verify: every item the reader can ask for, loaded as it loads them.
#include "authoring/verify.h"

#include "archive/decrunch.h"
#include "authoring/archive_file.h"
#include "authoring/picture_codec.h"
#include "backends/headless/headless.h"
#include "display/buffers.h"
#include "menu/menu.h"
#include "platform/pc.h"
#include "state/context.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

namespace korvex {

namespace {

// Checks an issue by loading its items through load_item into one shared reader context, and turns
// the outcome into rows and printable text. verify_issue loads the backdrop and sheet first, then
// the menu and closing screen if the issue carries them, and lets the menu pages that hold good
// decide which articles to load. Packed sizes are measured apart from those loads, straight from
// the archive file. The checksum functions are a separate pass over the archive files, with a
// summary and formatter of their own.
std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The item's bytes in its archive file, or 0 when its record or data cannot
// be read (the load then says why).
std::size_t packed_size(FileStore& store, ArchiveItemId id, std::vector<std::uint8_t>& scratch) {
    const auto file = store.open(archive_file_for(id));
    if (!file) return 0;
    std::uint8_t entry[8];
    // Records are 32 bytes each after the first 24 bytes of the file, so index 2 is read at 24 +
    // 64 = 88. The entry's first four bytes are the data's offset, low byte first.
    const std::uint32_t record = 24u + 32u * archive_index_for(id);
    if (file->read_at(record, entry, sizeof entry) != sizeof entry) return 0;
    const std::uint32_t offset = read_u32(entry);
    // Also keeps the subtractions from file->size() below from wrapping round.
    if (offset >= file->size()) return 0;
    // The stored item has no end mark to find, so its length comes from the low 16 bits of the
    // record's second word, cut to what the file still holds.
    if (id == STORED_ITEM)
        return std::min<std::size_t>(read_u32(entry + 4) & 0xFFFF, file->size() - offset);

    // The stream, as far as one that fills the scratch could reach (a byte
    // and a bit a byte, and the end mark), never the whole rest of the file.
    std::vector<std::uint8_t> stream(
        std::min<std::size_t>(file->size() - offset, scratch.size() + scratch.size() / 8 + 64));
    // A short read shrinks the stream, so that the unpacker sees only bytes that came from the
    // file.
    stream.resize(file->read_at(offset, stream.data(), stream.size()));
    // The unpacked bytes in scratch are not used; the run is made to learn how much of the stream
    // was consumed.
    const DecrunchReport r = decrunch_into(stream, scratch);
    return r.ok() ? r.consumed : 0;
}

// verify_issue puts this before the faults it words itself, and format_verify_table strips the
// same text again, so both must go on using this function.
std::string item_label(ArchiveItemId id) {
    return std::string(archive_file_for(id)) + ": item " + std::to_string(id) + ": ";
}

} // namespace

std::vector<ArchiveItemId> reader_item_ids() {
    return reader_item_ids(MENU_PAGES);
}

std::vector<ArchiveItemId> reader_item_ids(std::span<const std::uint8_t> pages) {
    // The set drops repeats and sorts: two rows that open item 5 give one id.
    std::set<ArchiveItemId> ids;
    // The division rounds down, so bytes after the last whole page are not read.
    for (std::size_t p = 0; p < pages.size() / MENU_PAGE_BYTES; ++p)
        for (int r = 0; r < MENU_ROWS; ++r) {
            const std::uint8_t id = pages[p * MENU_PAGE_BYTES + r * MENU_ROW_BYTES + 48];
            if (id != NO_ITEM) ids.insert(id);
        }
    ids.insert(BACKDROP_ITEM);
    ids.insert(SHEET_ITEM);
    return {ids.begin(), ids.end()};
}

std::vector<VerifyRow> verify_issue(const std::filesystem::path& dir) {
    headless::HeadlessHost host;
    DirectoryStore store(dir);
    EmulatedPc pc(host, store);
    Context k(pc);

    // Where the packed sizes are measured: room for any item the reader has a buffer for.
    std::vector<std::uint8_t> scratch(1u << 20);
    std::vector<VerifyRow> rows;
    // The packed size is taken before the load, so a row can show one even when its load then
    // fails.
    const auto start_row = [&](ArchiveItemId id) {
        VerifyRow row;
        row.id = id;
        row.file = archive_file_for(id);
        row.packed = packed_size(store, id, scratch);
        return row;
    };

    // The graphics first, as the reader loads them: the sheet's record says
    // whether the menu pages and the closing screen follow.
    {
        VerifyRow row = start_row(BACKDROP_ITEM);
        std::vector<std::uint8_t>& dest = k.buffers.backdrop_picture;
        const Status loaded = load_item(k, BACKDROP_ITEM, dest);
        // The loader's count belongs to the latest load, so it is copied into the row before the
        // next one starts.
        row.unpacked = k.loader.loaded;
        if (!loaded)
            row.fault = loaded.message();
        else if (auto picture = unpack_picture(std::span(dest.data(), row.unpacked)); !picture)
            row.fault = item_label(BACKDROP_ITEM) +
                        "the backdrop picture is not complete: " + picture.message();
        rows.push_back(std::move(row));
    }
    {
        VerifyRow row = start_row(SHEET_ITEM);
        const Status loaded = load_item(k, SHEET_ITEM, k.buffers.graphics_sheet);
        row.unpacked = k.loader.loaded;
        // A full output buffer is tested before the general failure, so that the row states the
        // limit that was passed. The menu, closing screen and articles follow the same order.
        if (k.loader.fault == LoadFault::OutputFull)
            row.fault = item_label(SHEET_ITEM) + "the graphics sheet is more than 48,000 bytes";
        else if (!loaded)
            row.fault = loaded.message();
        else if (row.unpacked != SHEET_BYTES)
            row.fault = item_label(SHEET_ITEM) + "the graphics sheet is " +
                        std::to_string(row.unpacked) + " bytes, not 48,000";
        rows.push_back(std::move(row));
    }
    const std::uint8_t tables = issue_table_flags(k);
    // Stays on the built-in pages unless the issue's own load and pass their check. With a damaged
    // menu, the articles checked are therefore those of the menu the reader would show. The
    // issue's pages are viewed in place in the context, not copied.
    std::span<const std::uint8_t> pages = MENU_PAGES;
    if (tables & CARRIES_MENU) {
        VerifyRow row = start_row(MENU_ITEM);
        auto& dest = k.menu.issue_pages.bytes;
        const Status loaded = load_item(k, MENU_ITEM, dest);
        row.unpacked = k.loader.loaded;
        if (k.loader.fault == LoadFault::OutputFull)
            row.fault = item_label(MENU_ITEM) + "the menu pages are more than 8 pages";
        else if (!loaded)
            row.fault = loaded.message();
        else if (const Status s = check_menu_pages(std::span(dest.data(), row.unpacked)); !s)
            row.fault = item_label(MENU_ITEM) + s.message();
        else
            pages = std::span(dest.data(), row.unpacked);
        // Must come after the tests above: added to a sound row, this text would itself make the
        // row a fault.
        if (!row.ok()) row.fault += "; the reader would show its built-in menu";
        rows.push_back(std::move(row));
    }
    if (tables & CARRIES_CLOSING) {
        VerifyRow row = start_row(CLOSING_ITEM);
        const Status loaded = load_item(k, CLOSING_ITEM, k.closing.bytes);
        row.unpacked = k.loader.loaded;
        if (k.loader.fault == LoadFault::OutputFull)
            row.fault = item_label(CLOSING_ITEM) + "the closing screen is more than " +
                        std::to_string(CLOSING_ITEM_MAX) + " bytes";
        else if (!loaded)
            row.fault = loaded.message();
        if (!row.ok()) row.fault += "; the reader would show its built-in closing screen";
        rows.push_back(std::move(row));
    }

    // Then every article a row of the menu opens.
    for (const ArchiveItemId id : reader_item_ids(pages)) {
        // reader_item_ids puts these two in its list whatever the menu says, and they already have
        // their rows.
        if (id == BACKDROP_ITEM || id == SHEET_ITEM) continue;
        VerifyRow row = start_row(id);
        std::vector<std::uint8_t>& dest = k.buffers.article_text;
        const Status loaded = load_item(k, id, dest);
        // The articles share one buffer, so this count, not the buffer's contents, tells whether
        // the load brought anything.
        row.unpacked = k.loader.loaded;
        if (k.loader.fault == LoadFault::OutputFull)
            row.fault =
                item_label(id) + "the article is more than 65,535 bytes; the reader cannot show it";
        else if (!loaded)
            row.fault = loaded.message();
        else if (row.unpacked == 0)
            row.fault = item_label(id) + "the article is empty; the reader would show a blank page";
        rows.push_back(std::move(row));
    }
    // Rows were added in load order, graphics first; this puts article 0 ahead of item 200.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const VerifyRow& a, const VerifyRow& b) { return a.id < b.id; });
    return rows;
}

std::optional<std::filesystem::path> find_archive_file(const std::filesystem::path& dir,
                                                       const std::string& name) {
    std::error_code ec;
    // An entry with the exact name wins over one that differs in case. symlink_status does not
    // follow links, so a link whose target is gone still counts as found.
    if (std::filesystem::exists(std::filesystem::symlink_status(dir / name, ec))) return dir / name;
    // Errors go to ec and end the search with nullopt, as for a directory that does not exist,
    // instead of throwing.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The sizes are compared first because std::equal is given no end for name and would read
        // past a shorter one.
        if (entry.size() == name.size() &&
            std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                // tolower is undefined for negative values, which a plain char above 127 can have.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return it->path();
    }
    return std::nullopt;
}

ChecksumSummary verify_checksums(const std::filesystem::path& dir) {
    ChecksumSummary out;
    for (const int number : {1, 2, 3}) {
        // Found in any case, as the reader's loads find it.
        const auto path = find_archive_file(dir, archive_name(number));
        // A file that is missing or cannot be opened counts neither as with nor as without
        // checksums.
        if (!path) continue; // the loads say so
        const auto file = FileSource::open(*path);
        if (!file) continue; // so do they
        const ChecksumCheck c = check_archive_checksums(**file, number);
        if (!c.carried) {
            ++out.files_without;
            continue;
        }
        ++out.files_with;
        out.records += c.records;
        out.faults.insert(out.faults.end(), c.faults.begin(), c.faults.end());
    }
    return out;
}

std::string format_checksums(const ChecksumSummary& c) {
    // Also the answer when no archive file could be opened, as files_with is then 0 too.
    if (c.files_with == 0)
        return "the archives carry no checksums: only the loads above were checked\n";
    std::string out;
    for (const std::string& f : c.faults) out += "FAILED: " + f + "\n";
    out += "checksums: " + std::to_string(c.records) + " records in " +
           std::to_string(c.files_with) + " files, " +
           (c.faults.empty()
                ? std::string("all sound")
                : std::to_string(c.faults.size()) + (c.faults.size() == 1 ? " fault" : " faults")) +
           "\n";
    if (c.files_without > 0)
        out += std::to_string(c.files_without) + " file(s) carry no checksums\n";
    return out;
}

std::string format_verify_table(const std::vector<VerifyRow>& rows) {
    std::string out = " id  file         packed  unpacked  result\n";
    std::size_t failed = 0;
    char line[96];
    for (const VerifyRow& r : rows) {
        // Only the fixed columns go through the 96-byte buffer. The fault is appended to the
        // string directly, so a long one is not cut off.
        std::snprintf(line, sizeof line, "%3u  %-11s %7zu  %8zu  ", static_cast<unsigned>(r.id),
                      r.file.c_str(), r.packed, r.unpacked);
        out += line;
        if (r.ok()) {
            out += "ok\n";
        } else {
            ++failed;
            // The fault without the file and item, which the row already shows.
            const std::string label = item_label(r.id);
            // A fault that does not start with the label is printed whole.
            out +=
                "FAILED: " + (r.fault.starts_with(label) ? r.fault.substr(label.size()) : r.fault) +
                "\n";
        }
    }
    out += std::to_string(rows.size()) + " items checked, " +
           (failed == 0 ? std::string("all sound") : std::to_string(failed) + " failed") + "\n";
    return out;
}

} // namespace korvex
