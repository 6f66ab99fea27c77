// Stand-ins until the archive code lands.
#include "app/context.h"
#include "archive/loader.h"

namespace korvex {

const char* archive_file_for(ArchiveItemId id) {
    return id <= 99 ? "korvex2.dat" : id <= 199 ? "korvex3.dat" : "korvex1.dat";
}

std::uint16_t archive_index_for(ArchiveItemId id) {
    return static_cast<std::uint16_t>(id <= 99 ? id : id <= 199 ? id - 100 : id - 200);
}

// Fails for every id without opening a file or touching dest. The counts are zeroed and a fault is
// set first, so a caller that looks at the loader state instead of the status also sees nothing
// loaded.
Status load_item(Context& k, ArchiveItemId id, std::span<std::uint8_t> dest) {
    (void)dest;
    k.loader.item_end = 0;
    k.loader.loaded = 0;
    k.loader.fault = LoadFault::Damaged;
    return Status::failure(std::string(archive_file_for(id)) + ": item " + std::to_string(id) +
                           ": the loader is not built yet");
}

} // namespace korvex
