// Checking a built issue the way the reader will read it.
//
// verify_issue loads every item the reader can ask for: each item id that a
// row of the built-in menu pages opens, the backdrop picture (200) and the
// graphics sheet (202). Each goes through load_item on an emulated PC over
// the issue's directory, into the reader's own buffer for it, one load after
// the other in one context, exactly as a run of the reader loads them. Then:
//   - an article must load whole into the 65,535 bytes of ArticleText, and
//     not be empty (a menu row that opens nothing but a blank page);
//   - the backdrop must be a complete picture: 1,600 rows of runs, no run
//     crossing a row's end (display/picture_runs.h, unpack_picture);
//   - the sheet must be exactly 48,000 bytes.
// The packed size is the item's size in its archive file: the stored item's
// length, or the bytes of the packed stream up to and with its end mark.
#pragma once

#include "archive/loader.h"

#include <cstddef>
#include <filesystem>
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

// The ids the reader can load, in increasing order: the menu's, then 200 and 202.
std::vector<ArchiveItemId> reader_item_ids();

// One row per id of reader_item_ids().
std::vector<VerifyRow> verify_issue(const std::filesystem::path& dir);

// The table korvex-pack verify prints: a header, a line per row, and a last
// line that counts the items and the failures.
std::string format_verify_table(const std::vector<VerifyRow>& rows);

} // namespace korvex
