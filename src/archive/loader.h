// SPDX-License-Identifier: MIT
// The three archive files and the item loader.
#pragma once

#include "state/archive.h"

#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

struct Context;

// The CARRIES_ bits of the sheet's record, from the last load of the sheet
// (0 before it, when its record could not be read, or when the record does
// not carry the sign below).
std::uint8_t issue_table_flags(const Context& k);

// The sign that the CARRIES_ bits of the sheet's record are meant: the 24
// bytes after the 8-byte record begin with ISSUE_TABLES_TAG, and their bytes
// 8-11 hold the CRC-32 of the record and of their own first 8 bytes (the
// checksums that the toolkit keeps there). The loader reads those 24 bytes
// only when a bit is set.
inline constexpr char ISSUE_TABLES_TAG[] = "KXCK";
bool has_issue_tables_sign(std::span<const std::uint8_t, 8> record,
                           std::span<const std::uint8_t, 24> after);

// The archive file that holds an id, and the item's index in it.
const char* archive_file_for(ArchiveItemId id);
std::uint16_t archive_index_for(ArchiveItemId id);

// Loads the item into dest from offset 0 and sets item_end. On failure the
// message names the file, the item and the fault; dest then holds what was
// loaded so far and item_end says how much.
Status load_item(Context& k, ArchiveItemId id, std::span<std::uint8_t> dest);

} // namespace korvex
