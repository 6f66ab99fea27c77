// SPDX-License-Identifier: MIT
// Checking a built issue the way the reader will read it.
//
// verify_issue loads every item the reader can ask for: the backdrop
// picture (200) and the graphics sheet (202), the issue's menu pages (254)
// and closing screen (255) where the sheet's record says the issue carries
// them, and each item id that a row of the menu opens (the issue's pages, or
// the built-in ones where it has none or they are damaged). Each goes through load_item on an
// emulated PC over the issue's directory, into the reader's own buffer for it, one load after the
// other in one context, exactly as a run of the reader loads them. Then:
//   - an article must load whole into the 65,535 bytes of ArticleText, and
//     not be empty (a menu row that opens nothing but a blank page);
//   - the backdrop must be a complete picture: 1,600 rows of runs, no run
//     crossing a row's end (display/picture_runs.h, unpack_picture);
//   - the sheet must be exactly 48,000 bytes;
//   - the menu pages must pass check_menu_pages (menu/menu.h), and the
//     closing screen fit the reader's buffer for it.
// verify_checksums then checks the CRC-32s that the toolkit keeps in the
// directory records (authoring/archive_file.h), naming every item whose bytes
// or record changed, and a changed header.
// The packed size is the item's size in its archive file: the stored item's
// length, or the bytes of the packed stream up to and with its end mark.
#pragma once

#include "archive/loader.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvex {

struct VerifyRow {
    ArchiveItemId id = 0;
    std::string file;         // the archive file that holds the id
    std::size_t packed = 0;   // bytes in the file (0 when the record cannot be read)
    std::size_t unpacked = 0; // bytes the load wrote
    std::string fault;        // empty when the item is sound; else "FILE: item N: fault"

    bool ok() const { return fault.empty(); }
};

// The ids the reader can load, in increasing order: the menu's, then 200 and
// 202; of the built-in menu, or of stored pages.
std::vector<ArchiveItemId> reader_item_ids();
std::vector<ArchiveItemId> reader_item_ids(std::span<const std::uint8_t> pages);

// One row per item loaded, in increasing order of id.
std::vector<VerifyRow> verify_issue(const std::filesystem::path& dir);

struct ChecksumSummary {
    int files_with = 0, files_without = 0; // archive files that carry checksums, or not
    std::size_t records = 0;               // records checked
    std::vector<std::string> faults;       // "korvex2.dat: item 10: its bytes changed ..."
    bool ok() const { return faults.empty(); }
};

// The archive file of that name in dir, in any case (korvex1.dat or
// KORVEX1.DAT), as the reader's loads find it.
std::optional<std::filesystem::path> find_archive_file(const std::filesystem::path& dir,
                                                       const std::string& name);

// The checksums of the archive files in dir, found in any case (a missing
// file is left to the loads).
ChecksumSummary verify_checksums(const std::filesystem::path& dir);

// The lines korvex-pack verify prints after the table: a FAILED line per
// fault and a count, or one line saying that the archives carry none.
std::string format_checksums(const ChecksumSummary& summary);

// The table korvex-pack verify prints: a header, a line per row, and a last
// line that counts the items and the failures.
std::string format_verify_table(const std::vector<VerifyRow>& rows);

} // namespace korvex
