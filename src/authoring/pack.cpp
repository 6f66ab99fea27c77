// SPDX-License-Identifier: MIT
// From the items of an issue to its three archive files on disk.
#include "authoring/issue.h"

#include "authoring/archive_file.h"
#include "authoring/whole_write.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// The archive files in the order they are built and reported.
constexpr std::array<int, 3> FILE_ORDER = {1, 2, 3};

} // namespace

// Walks the whole item map once per archive and keeps the items that archive_number_for assigns to
// it, so out[f] is the archive numbered FILE_ORDER[f]. The first archive that cannot be made ends
// the call with its message. The images are returned in memory; write_issue puts them on disk.
Result<std::array<ArchiveImage, 3>>
pack_issue(const std::map<ArchiveItemId, std::vector<std::uint8_t>>& items, CrunchMemo* memo) {
    using R = Result<std::array<ArchiveImage, 3>>;
    std::array<ArchiveImage, 3> out;
    for (std::size_t f = 0; f < FILE_ORDER.size(); ++f) {
        const int number = FILE_ORDER[f];
        std::vector<ArchiveItem> held;
        // The map iterates in rising id order, so held is sorted by id.
        for (const auto& [id, bytes] : items)
            if (archive_number_for(id) == number) held.push_back({id, bytes});
        ArchiveImage& a = out[f];
        a.name = archive_name(number);
        auto file = write_archive(held, number, true, memo);
        if (!file) return R::failure(file.message());
        a.bytes = std::move(*file);
        for (const ArchiveItem& item : held) {
            ++a.items;
            a.unpacked += item.data.size();
            // The record's length is the stored item's length or the stream's size.
            const std::size_t record =
                DIRECTORY_START + RECORD_SPACING * (item.id - archive_base(number));
            // The four bytes from offset 4 of the record are read lowest first: 34 12 00 80 gives
            // 0x80001234, and the mask below leaves 0x1234, 4,660 bytes.
            std::size_t length = 0;
            for (int i = 0; i < 4; ++i) length |= std::size_t{a.bytes[record + 4 + i]} << (8 * i);
            a.packed += length & 0xFF'FFFF; // the sheet's top byte carries flags
        }
    }
    return out;
}

Status write_issue(const fs::path& out, const std::array<ArchiveImage, 3>& archives,
                   Warnings* notes) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return Status::failure(out.string() + ": cannot create the folder: " + ec.message());
    std::vector<FileToWrite> files;
    for (const ArchiveImage& a : archives) files.push_back({a.name, a.bytes});
    // write_files_whole takes its notes by reference, so a null notes pointer needs a list to
    // stand in, dropped on return.
    Warnings ignored;
    return write_files_whole(out, files, notes ? *notes : ignored);
}

// Reads, packs and writes in that order; a failure at one step skips the rest, so write_issue runs
// only once all three images exist. bar_start is filled as soon as the sources are read, and so is
// set even when packing or writing fails later.
Result<std::array<ArchiveImage, 3>> build_issue(const fs::path& src, const fs::path& out,
                                                Warnings& warnings, const SourceOptions& options,
                                                std::string* bar_start) {
    using R = Result<std::array<ArchiveImage, 3>>;
    auto issue = read_issue_source(src, warnings, options);
    if (!issue) return R::failure(issue.message());
    if (bar_start) *bar_start = issue->bar_start;
    auto archives = pack_issue(issue->items);
    if (!archives) return archives;
    if (const Status s = write_issue(out, *archives, &warnings); !s) return R::failure(s.message());
    return archives;
}

std::string describe_build(const std::array<ArchiveImage, 3>& archives) {
    std::string out;
    char line[128];
    const auto add = [&](const char* name, std::size_t items, std::size_t unpacked,
                         std::size_t packed, std::size_t file) {
        // The share of the unpacked size that is left: 300 of 1,200 bytes gives 25.0%. The test
        // avoids a division by zero for an archive without items.
        const double percent =
            unpacked == 0 ? 0.0
                          : 100.0 * static_cast<double>(packed) / static_cast<double>(unpacked);
        std::snprintf(line, sizeof line,
                      "%-11s %4zu items %8zu bytes, crunched %7zu (%5.1f%%), file %7zu bytes\n",
                      name, items, unpacked, packed, percent, file);
        out += line;
    };
    std::size_t items = 0, unpacked = 0, packed = 0, file = 0;
    for (const ArchiveImage& a : archives) {
        add(a.name.c_str(), a.items, a.unpacked, a.packed, a.bytes.size());
        items += a.items, unpacked += a.unpacked, packed += a.packed, file += a.bytes.size();
    }
    // The total's percentage comes from the summed sizes; it is not the mean of the three
    // percentages above it.
    add("total", items, unpacked, packed, file);
    return out;
}

} // namespace korvex
