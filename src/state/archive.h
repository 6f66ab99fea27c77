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
};

inline constexpr std::uint16_t INPUT_BLOCK = 2000;

struct InputBuffer {
    std::array<std::uint8_t, INPUT_BLOCK> bytes{};
    std::uint16_t position = INPUT_BLOCK; // INPUT_BLOCK: empty
};

} // namespace korvex
