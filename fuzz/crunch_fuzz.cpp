// SPDX-License-Identifier: MIT
// The toolkit's cruncher over arbitrary data (the input is the data).
//
// The stream must unpack to the data exactly through both decoders,
// consume itself to its last byte, need exactly the data's size of room,
// and be no longer than the same data as literals; finding the matches on
// a second thread must not change it.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "archive/decrunch.h"
#include "authoring/crunch.h"
#include "oracle/reference_decoder.h"

namespace korvex::fuzz {

int crunch_one(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const Bytes stream = crunch(input);

    if (size >= 2048)
        KORVEX_FUZZ_CHECK(crunch(input, Threading::Single) == stream,
                          "the cruncher on one thread gives another stream");

    const std::size_t literals = stream_size(size + 1, size + 3); // the end mark: 3 bits, byte FFh
    KORVEX_FUZZ_CHECK(stream.size() <= literals, "the stream is longer than the data as literals");

    Bytes fast(size + 16, 0xEE), slow(size + 16, 0xEE);
    const DecrunchReport a = decrunch_into(stream, fast);
    const DecrunchReport b = reference_decrunch(stream, slow);
    KORVEX_FUZZ_CHECK(a.ok() && b.ok(),
                      "the stream does not unpack: " + describe(a) + " / " + describe(b));
    KORVEX_FUZZ_CHECK(a == b, "the decoders' reports differ");
    KORVEX_FUZZ_CHECK(a.written == size, "unpacks to " + std::to_string(a.written) +
                                             " bytes, not " + std::to_string(size));
    KORVEX_FUZZ_CHECK(std::equal(input.begin(), input.end(), fast.begin()),
                      "unpacks to other bytes");
    KORVEX_FUZZ_CHECK(fast == slow, "the decoders wrote different bytes");
    KORVEX_FUZZ_CHECK(a.consumed == stream.size(), "consumed " + std::to_string(a.consumed) +
                                                       " of " + std::to_string(stream.size()));

    // Exactly the size: one byte less of room is too little.
    if (size > 0) {
        Bytes tight(size - 1);
        KORVEX_FUZZ_CHECK(decrunch_into(stream, tight).fault == StreamFault::OutputFull,
                          "a destination one byte short is not reported full");
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::crunch_one(data, size);
}
#endif
