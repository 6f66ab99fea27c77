// korvex-pack verify: every item the reader can ask for, loaded as it loads them.
#include "authoring/verify.h"

#include "archive/decrunch.h"
#include "authoring/picture_codec.h"
#include "display/buffers.h"
#include "menu/menu.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc.h"
#include "state/context.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

namespace korvex {

namespace {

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
    const std::uint32_t record = 24u + 32u * archive_index_for(id);
    if (file->read_at(record, entry, sizeof entry) != sizeof entry) return 0;
    const std::uint32_t offset = read_u32(entry);
    if (offset >= file->size()) return 0;
    if (id == STORED_ITEM)
        return std::min<std::size_t>(read_u32(entry + 4) & 0xFFFF, file->size() - offset);

    std::vector<std::uint8_t> stream(file->size() - offset);
    stream.resize(file->read_at(offset, stream.data(), stream.size()));
    const DecrunchReport r = decrunch_into(stream, scratch);
    return r.ok() ? r.consumed : 0;
}

std::string item_label(ArchiveItemId id) {
    return std::string(archive_file_for(id)) + ": item " + std::to_string(id) + ": ";
}

} // namespace

std::vector<ArchiveItemId> reader_item_ids() {
    std::set<ArchiveItemId> ids;
    for (int p = 0; p < MENU_PAGE_COUNT; ++p)
        for (int r = 0; r < MENU_ROWS; ++r) {
            const std::uint8_t id = MENU_PAGES[static_cast<std::size_t>(
                p * MENU_PAGE_BYTES + r * MENU_ROW_BYTES + MENU_ROW_BYTES - 1)];
            if (id != NO_ITEM) ids.insert(id);
        }
    ids.insert(BACKDROP_ITEM);
    ids.insert(SHEET_ITEM);
    return {ids.begin(), ids.end()};
}

std::vector<VerifyRow> verify_issue(const std::filesystem::path& dir) {
    HeadlessHost host;
    DirectoryStore store(dir);
    EmulatedPc pc(host, store);
    Context k(pc);

    // Where the packed sizes are measured: room for any item the reader has a buffer for.
    std::vector<std::uint8_t> scratch(1u << 20);
    std::vector<VerifyRow> rows;
    for (const ArchiveItemId id : reader_item_ids()) {
        VerifyRow row;
        row.id = id;
        row.file = archive_file_for(id);
        row.packed = packed_size(store, id, scratch);

        std::vector<std::uint8_t>& dest = id == BACKDROP_ITEM ? k.buffers.backdrop_picture
                                          : id == SHEET_ITEM  ? k.buffers.graphics_sheet
                                                              : k.buffers.article_text;
        const Status loaded = load_item(k, id, dest);
        row.unpacked = k.loader.loaded;
        const bool too_big = k.loader.fault == LoadFault::OutputFull;

        if (id == BACKDROP_ITEM) {
            if (!loaded)
                row.fault = loaded.message();
            else if (auto picture = unpack_picture(std::span(dest.data(), row.unpacked)); !picture)
                row.fault =
                    item_label(id) + "the backdrop picture is not complete: " + picture.message();
        } else if (id == SHEET_ITEM) {
            if (too_big)
                row.fault = item_label(id) + "the graphics sheet is more than 48,000 bytes";
            else if (!loaded)
                row.fault = loaded.message();
            else if (row.unpacked != SHEET_BYTES)
                row.fault = item_label(id) + "the graphics sheet is " +
                            std::to_string(row.unpacked) + " bytes, not 48,000";
        } else {
            if (too_big)
                row.fault = item_label(id) +
                            "the article is more than 65,535 bytes; the reader cannot show it";
            else if (!loaded)
                row.fault = loaded.message();
            else if (row.unpacked == 0)
                row.fault =
                    item_label(id) + "the article is empty; the reader would show a blank page";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string format_verify_table(const std::vector<VerifyRow>& rows) {
    std::string out = " id  file         packed  unpacked  result\n";
    std::size_t failed = 0;
    char line[96];
    for (const VerifyRow& r : rows) {
        std::snprintf(line, sizeof line, "%3u  %-11s %7zu  %8zu  ", static_cast<unsigned>(r.id),
                      r.file.c_str(), r.packed, r.unpacked);
        out += line;
        if (r.ok()) {
            out += "ok\n";
        } else {
            ++failed;
            // The fault without the file and item, which the row already shows.
            const std::string label = item_label(r.id);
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
