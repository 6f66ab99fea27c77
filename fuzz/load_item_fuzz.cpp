// SPDX-License-Identifier: MIT
// load_item over arbitrary archive files.
//
// Input: two item ids (2 bytes each), a byte that picks the destination of
// each, a byte whose bits 0-2 leave korvex1/2/3.dat out, the lengths of
// korvex1.dat and korvex2.dat (3 bytes each), then the three files' bytes
// (korvex3.dat takes the rest). Both ids are loaded in turn, in one
// Context. Each load must give what the directory record and the
// bit-serial reference decoder say it should, byte for byte, with the
// fault it names, touch nothing of its destination past what it reports,
// close its file and leave InputBuffer empty.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "archive/loader.h"
#include "display/buffers.h"
#include "oracle/reference_decoder.h"

#include <algorithm>
#include <array>

namespace korvex::fuzz {

namespace {

constexpr std::array<std::size_t, 6> DESTINATIONS = {
    ARTICLE_BYTES, BACKDROP_BYTES, SHEET_BYTES, 100, 1, 0};
constexpr std::uint8_t FILL = 0xEE;

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct Expected {
    LoadFault fault = LoadFault::None;
    Bytes bytes; // the destination as it must stand afterwards
    std::size_t loaded = 0;
};

// What the loader must do, from the record and the reference decoder.
Expected expect(const MemoryStore& files, ArchiveItemId id, std::size_t capacity) {
    Expected e;
    e.bytes.assign(capacity, FILL);
    const auto found = files.files.find(archive_file_for(id));
    if (found == files.files.end()) {
        e.fault = LoadFault::MissingFile;
        return e;
    }
    const Bytes& file = found->second;
    const std::size_t record = 24u + 32u * archive_index_for(id);
    if (record + 8 > file.size()) {
        e.fault = LoadFault::RecordPastEnd;
        return e;
    }
    const std::uint32_t offset = u32_at(file, record);
    if (id == STORED_ITEM) {
        const std::uint32_t full_length = u32_at(file, record + 4);
        const std::size_t length = full_length & 0xFFFF;
        if (offset > file.size()) {
            e.fault = LoadFault::OffsetPastEnd;
            return e;
        }
        e.loaded = std::min({length, capacity, file.size() - offset});
        std::copy_n(file.begin() + offset, e.loaded, e.bytes.begin());
        if (full_length > 0xFFFF)
            e.fault = LoadFault::StoredTooLong;
        else if (offset + length > file.size())
            e.fault = LoadFault::LengthPastEnd;
        else if (length > capacity)
            e.fault = LoadFault::OutputFull;
        return e;
    }
    if (offset >= file.size()) {
        e.fault = LoadFault::OffsetPastEnd;
        return e;
    }
    const DecrunchReport r =
        reference_decrunch(std::span<const std::uint8_t>(file).subspan(offset), e.bytes);
    e.loaded = r.written;
    e.fault = r.ok()                               ? LoadFault::None
              : r.fault == StreamFault::OutputFull ? LoadFault::OutputFull
                                                   : LoadFault::Damaged;
    return e;
}

void load_and_check(Machine& m, ArchiveItemId id, std::size_t capacity) {
    static std::array<Bytes, DESTINATIONS.size()> dests;
    Bytes& dest =
        dests[std::find(DESTINATIONS.begin(), DESTINATIONS.end(), capacity) - DESTINATIONS.begin()];
    dest.assign(capacity, FILL);

    const Status s = load_item(m.k, id, dest);
    const LoaderState& st = m.k.loader;
    const Expected e = expect(m.files, id, capacity);
    const std::string what = "item " + std::to_string(id) + ": ";

    KORVEX_FUZZ_CHECK(s.ok() == (st.fault == LoadFault::None), what + "status and fault disagree");
    KORVEX_FUZZ_CHECK(st.fault == e.fault, what + "fault " + std::to_string(int(st.fault)) +
                                               ", expected " + std::to_string(int(e.fault)) + " (" +
                                               s.message() + ")");
    KORVEX_FUZZ_CHECK(st.loaded == e.loaded, what + "loaded " + std::to_string(st.loaded) +
                                                 ", expected " + std::to_string(e.loaded));
    KORVEX_FUZZ_CHECK(st.loaded <= capacity, what + "loaded more than the destination holds");
    KORVEX_FUZZ_CHECK(st.item_end == static_cast<std::uint16_t>(st.loaded),
                      what + "item_end is not the low 16 bits of the loaded length");
    KORVEX_FUZZ_CHECK(dest == e.bytes, what + "the destination differs from the reference");
    KORVEX_FUZZ_CHECK(m.pc.open_file_count() == 0, what + "the archive file was left open");
    KORVEX_FUZZ_CHECK(m.k.input.position == INPUT_BLOCK, what + "InputBuffer not left empty");
    if (!s.ok()) check_message(s.message(), archive_file_for(id), "item " + std::to_string(id));
}

} // namespace

int load_item_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const ArchiveItemId first = in.u16(), second = in.u16();
    const std::uint8_t pick = in.byte();
    const std::uint8_t missing = in.byte();
    const std::size_t len1 = in.u16() | static_cast<std::size_t>(in.byte()) << 16;
    const std::size_t len2 = in.u16() | static_cast<std::size_t>(in.byte()) << 16;

    static Machine m;
    m.files.files.clear();
    const std::size_t lengths[3] = {len1, len2, in.left()};
    for (int i = 0; i < 3; ++i) {
        const auto bytes = in.take(lengths[i]);
        if (!(missing >> i & 1))
            m.files.files[ARCHIVE_NAMES[i]] = Bytes(bytes.begin(), bytes.end());
    }

    load_and_check(m, first, DESTINATIONS[(pick & 0x0F) % DESTINATIONS.size()]);
    load_and_check(m, second, DESTINATIONS[(pick >> 4) % DESTINATIONS.size()]);
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::load_item_one(data, size);
}
#endif
