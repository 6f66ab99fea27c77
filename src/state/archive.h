// SPDX-License-Identifier: MIT
// The archive's state: item ids, the loader's record of the last load and
// the decruncher's input buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex {

using ArchiveItemId = std::uint16_t;
inline constexpr ArchiveItemId STORED_ITEM = 32;
inline constexpr std::uint16_t BACKDROP_ITEM = 200;
inline constexpr std::uint16_t SHEET_ITEM = 202;
// The issue's own menu pages and closing screen, in korvex1.dat. No menu row
// can open them (a row's id is 0-253), so no article can take their place.
inline constexpr std::uint16_t MENU_ITEM = 254;
inline constexpr std::uint16_t CLOSING_ITEM = 255;
// The highest byte of the sheet's record (the top of its length field, which
// the loader reads but does not use for a packed item) says which of the two
// the file carries; archives written without them hold 0 there, and the
// reader then opens nothing more.
inline constexpr std::uint8_t CARRIES_MENU = 0x01;
inline constexpr std::uint8_t CARRIES_CLOSING = 0x02;

// Why the last load failed.
enum class LoadFault : std::uint8_t {
    None,
    MissingFile,   // the archive file cannot be opened
    RecordPastEnd, // the item's directory record lies past the end of the file
    OffsetPastEnd, // the item's data would start past the end of the file
    LengthPastEnd, // the stored item's length reaches past the end of the file
    StoredTooLong, // the stored item's length is 65,536 or more (its low 16 bits were loaded)
    Damaged,       // the packed stream is damaged
    OutputFull,    // the item is larger than its destination
};

struct LoaderState {
    std::array<std::uint8_t, 8> entry{}; // the last ArchiveEntry read
    std::uint16_t item_end = 0;          // end offset of the last load (16 bits, as stored)
    std::size_t loaded = 0;              // bytes the last load wrote, in full
    LoadFault fault = LoadFault::None;   // of the last load
    std::uint8_t issue_tables = 0;       // CARRIES_ bits of the sheet's record, once it is read
};

inline constexpr std::uint16_t INPUT_BLOCK = 2000;

struct InputBuffer {
    std::array<std::uint8_t, INPUT_BLOCK> bytes{};
    std::uint16_t position = INPUT_BLOCK; // INPUT_BLOCK: empty
};

} // namespace korvex
