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

// The archive file that holds an id, and the item's index in it.
const char* archive_file_for(ArchiveItemId id);
std::uint16_t archive_index_for(ArchiveItemId id);

// Loads the item into dest from offset 0 and sets item_end. On failure the
// message names the file, the item and the fault; dest then holds what was
// loaded so far and item_end says how much.
Status load_item(Context& k, ArchiveItemId id, std::span<std::uint8_t> dest);

} // namespace korvex
