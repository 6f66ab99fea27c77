// SPDX-License-Identifier: MIT
// The item loader: the archive file for an id, its 8-byte directory record,
// then a copy (the stored item) or decrunch into the destination.
#include "archive/loader.h"

#include "archive/decrunch.h"
#include "state/context.h"
#include "util/crc32.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace korvex {

namespace {

// Turns an item id into bytes in the caller's destination. The id picks an archive file and an
// index in it, the index gives the place of an 8-byte record, and the record gives the data's
// offset and length, low byte first. One item is copied as it stands; the others go through
// decrunch. The outcome is left in k.loader as well as in the returned Status, and loading the
// sheet also sets the flags that issue_table_flags hands out later.
std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

// load_item copies exactly 11 characters of the result, so each name must keep that length.
const char* archive_file_for(ArchiveItemId id) {
    return id <= 99 ? "korvex2.dat" : id <= 199 ? "korvex3.dat" : "korvex1.dat";
}

// The ranges must split at the same ids as in archive_file_for, or the index would point into
// another file's directory: 99 gives 99, 100 gives 0, 215 gives 15.
std::uint16_t archive_index_for(ArchiveItemId id) {
    return static_cast<std::uint16_t>(id <= 99 ? id : id <= 199 ? id - 100 : id - 200);
}

bool has_issue_tables_sign(std::span<const std::uint8_t, 8> record,
                           std::span<const std::uint8_t, 24> after) {
    if (std::memcmp(after.data(), ISSUE_TABLES_TAG, 4) != 0) return false;
    // The checksum runs over 16 bytes: the record, the tag and the 4 bytes after the tag.
    std::array<std::uint8_t, 16> sealed{};
    std::copy(record.begin(), record.end(), sealed.begin());
    std::copy(after.begin(), after.begin() + 8, sealed.begin() + 8);
    return crc32(sealed) == read_u32(after.data() + 8);
}

std::uint8_t issue_table_flags(const Context& k) {
    return k.loader.issue_tables;
}

Status load_item(Context& k, ArchiveItemId id, std::span<std::uint8_t> dest) {
    auto& st = k.loader;
    st.item_end = 0;
    st.loaded = 0;
    st.fault = LoadFault::None;
    // Cleared before the file is opened, so a failed load of the sheet leaves 0. Loading another
    // item keeps the sheet's flags.
    if (id == SHEET_ITEM) st.issue_tables = 0;

    // The period loader copies the 11-character name into a zero-terminated buffer.
    char name[12] = {};
    // The terminating zero is not copied; the twelfth byte is already zero.
    std::memcpy(name, archive_file_for(id), 11);
    const std::uint16_t index = archive_index_for(id);
    const std::string where = std::string(name) + ": item " + std::to_string(id) + ": ";

    const auto file = k.pc.dos_open(name);
    if (!file) {
        st.fault = LoadFault::MissingFile;
        return Status::failure(where + "cannot open the archive file");
    }
    const std::uint32_t size = k.pc.dos_file_size(*file);
    // Once the file is open, a return must go through here or close the file itself.
    auto fail = [&](LoadFault fault, const std::string& what) {
        k.pc.dos_close(*file);
        st.fault = fault;
        return Status::failure(where + what);
    };
    const std::string of_size = " (" + std::to_string(size) + " bytes)";

    // A 24-byte header, then one slot of 32 bytes per index: index 15 lies at 24 + 480 = 504. Only
    // the slot's first 8 bytes have to exist.
    const std::uint32_t record = 24u + 32u * index;
    if (record + 8u > size)
        return fail(LoadFault::RecordPastEnd, "directory record at byte " + std::to_string(record) +
                                                  " lies past the end of the file" + of_size);
    (void)k.pc.dos_seek(*file, record);
    (void)k.pc.dos_read(*file, st.entry.data(), st.entry.size());
    const std::uint32_t offset = read_u32(st.entry.data());
    if (id == SHEET_ITEM && (st.entry[7] & (CARRIES_MENU | CARRIES_CLOSING)) != 0) {
        // Another writer may leave any value in a packed item's length field:
        // the bits count only with the tag and the record's own checksum in
        // the 24 bytes after it, which no archive holds by chance.
        std::array<std::uint8_t, 24> sign{};
        // This read carries on at record + 8, where the last one stopped, so it must come before
        // the seek to the data.
        if (record + 32u <= size && k.pc.dos_read(*file, sign.data(), sign.size()) == sign.size() &&
            has_issue_tables_sign(st.entry, sign))
            st.issue_tables =
                static_cast<std::uint8_t>(st.entry[7] & (CARRIES_MENU | CARRIES_CLOSING));
    }

    if (id == STORED_ITEM) {
        // Only the low 16 bits of the length are used; a longer record is
        // loaded the same way but reported.
        const std::uint32_t full_length = read_u32(st.entry.data() + 4);
        // A length of 65,546 becomes 10 here.
        const std::uint16_t length = static_cast<std::uint16_t>(full_length);
        if (offset > size)
            return fail(LoadFault::OffsetPastEnd, "data offset " + std::to_string(offset) +
                                                      " lies past the end of the file" + of_size);
        (void)k.pc.dos_seek(*file, offset);
        const std::size_t want = std::min<std::size_t>(length, dest.size());
        const std::size_t got = k.pc.dos_read(*file, dest.data(), want);
        // Set before the length checks, so that a failure still tells how much dest holds.
        st.loaded = got;
        st.item_end = static_cast<std::uint16_t>(got);
        if (full_length > 0xFFFFu)
            return fail(LoadFault::StoredTooLong,
                        "stored length " + std::to_string(full_length) +
                            " is 65536 bytes or more; only its low 16 bits were loaded (" +
                            std::to_string(got) + " bytes)");
        // Added in 64 bits, because a large offset plus the length could wrap in 32.
        if (static_cast<std::uint64_t>(offset) + length > size)
            return fail(LoadFault::LengthPastEnd,
                        "stored length " + std::to_string(length) + " at offset " +
                            std::to_string(offset) + " reaches past the end of the file" + of_size);
        if (length > dest.size())
            return fail(LoadFault::OutputFull,
                        "stored length " + std::to_string(length) + " is more than the " +
                            std::to_string(dest.size()) + " bytes of its destination");
        k.pc.dos_close(*file);
        return {};
    }

    // An offset equal to the size is refused here but not for the stored item, which may be empty;
    // a stream has at least an end mark.
    if (offset >= size)
        return fail(LoadFault::OffsetPastEnd, "data offset " + std::to_string(offset) +
                                                  " lies past the end of the file" + of_size);
    (void)k.pc.dos_seek(*file, offset);
    const DecrunchReport r = decrunch(k, *file, size - offset, dest);
    st.loaded = r.written;
    st.item_end = static_cast<std::uint16_t>(r.written);
    if (!r.ok())
        return fail(r.fault == StreamFault::OutputFull ? LoadFault::OutputFull : LoadFault::Damaged,
                    describe(r));
    k.pc.dos_close(*file);
    return {};
}

} // namespace korvex
