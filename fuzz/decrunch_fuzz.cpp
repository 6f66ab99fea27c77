// SPDX-License-Identifier: MIT
// decrunch over arbitrary streams.
//
// Input: one byte that picks the destination's size, one that picks where
// the stream starts in its file (so that block boundaries fall anywhere),
// then the stream. Checks that the fast decoder, the bit-serial reference
// and the reader's file path (through InputBuffer) agree on every byte and
// on the report, that nothing is written past what the report says, and
// that the growing decoder of the toolkit gives the same result.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "archive/decrunch.h"
#include "oracle/reference_decoder.h"

#include <algorithm>
#include <array>

namespace korvex::fuzz {

namespace {

constexpr std::array<std::size_t, 8> CAPACITIES = {0, 1, 2, 17, 300, 4'096, 65'535, 140'000};
constexpr std::uint8_t FILL = 0xEE;

} // namespace

int decrunch_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::size_t capacity = CAPACITIES[in.byte() % CAPACITIES.size()];
    const std::size_t lead = in.byte() * 9u; // 0 to 2,295 bytes before the stream
    const auto stream = in.rest();

    Bytes fast(capacity, FILL), slow(capacity, FILL);
    const DecrunchReport a = decrunch_into(stream, fast);
    const DecrunchReport b = reference_decrunch(stream, slow);
    KORVEX_FUZZ_CHECK(a == b, "fast: " + describe(a) + " / reference: " + describe(b));
    KORVEX_FUZZ_CHECK(fast == slow, "the fast and bit-serial decoders wrote different bytes");
    KORVEX_FUZZ_CHECK(a.written <= capacity, "wrote past the destination");
    KORVEX_FUZZ_CHECK(std::all_of(fast.begin() + static_cast<std::ptrdiff_t>(a.written), fast.end(),
                                  [](std::uint8_t v) { return v == FILL; }),
                      "bytes changed past the reported end");
    if (a.ok()) {
        // The word that an end mark on a 16th bit makes the decoder load may
        // lie past the end; nothing else may.
        KORVEX_FUZZ_CHECK(a.consumed <= stream.size() + 2, "consumed past the end of the stream");
        KORVEX_FUZZ_CHECK(describe(a).empty(), "a message for a good stream");
    } else {
        const std::string line = describe(a);
        KORVEX_FUZZ_CHECK(!line.empty() && line.find('\n') == std::string::npos,
                          "the fault is not one line: " + line);
    }
    if (a.fault == StreamFault::BeforeStart)
        KORVEX_FUZZ_CHECK(a.distance > a.written,
                          "a distance inside the output reported as before the start");

    // The reader's path: the stream inside a file, read in 2,000-byte blocks.
    static Machine m;
    Bytes file(lead, 0x5A);
    file.insert(file.end(), stream.begin(), stream.end());
    m.files.files["stream.dat"] = std::move(file);
    const auto handle = m.pc.dos_open("stream.dat");
    KORVEX_FUZZ_CHECK(handle.has_value(), "cannot open the stream's file");
    (void)m.pc.dos_seek(*handle, static_cast<std::uint32_t>(lead));
    Bytes through(capacity, FILL);
    const DecrunchReport c =
        decrunch(m.k, *handle, static_cast<std::uint32_t>(stream.size()), through);
    m.pc.dos_close(*handle);
    KORVEX_FUZZ_CHECK(c == a, "from the file: " + describe(c) + " / in memory: " + describe(a));
    KORVEX_FUZZ_CHECK(through == fast, "the file path wrote other bytes than the memory path");
    KORVEX_FUZZ_CHECK(m.k.input.position == INPUT_BLOCK, "InputBuffer not left empty");

    // The toolkit's decoder grows its output up to the bound.
    if (capacity > 0) {
        const auto whole = decrunch_bytes(stream, capacity);
        KORVEX_FUZZ_CHECK(whole.ok() == a.ok(), "decrunch_bytes disagrees: " + whole.message());
        if (whole.ok())
            KORVEX_FUZZ_CHECK(std::equal(whole->begin(), whole->end(), fast.begin(),
                                         fast.begin() + static_cast<std::ptrdiff_t>(a.written)) &&
                                  whole->size() == a.written,
                              "decrunch_bytes unpacked other bytes");
        else
            KORVEX_FUZZ_CHECK(whole.message() == describe(a),
                              "decrunch_bytes: " + whole.message() + " / " + describe(a));
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::decrunch_one(data, size);
}
#endif
