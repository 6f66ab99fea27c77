// SPDX-License-Identifier: MIT
// The toolkit's text-screen sources over arbitrary text.
//
// A source is refused with "FILE:LINE: ..." on one line, or it parses; a
// parsed source encodes (or is refused likewise) into streams, at its
// shortest and its longest length, that the source itself accepts cell by
// cell, and whose readable form parses back into a source that accepts
// them too.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "formats/screen_source.h"

#include <string_view>

namespace korvex::fuzz {

namespace {

void check_stream(const screen::ScreenSource& source, const Bytes& stream) {
    const Status same = screen::verify_stream(source, stream, "screen.txt");
    KORVEX_FUZZ_CHECK(same.ok(), "an encoded stream does not match its source: " + same.message());
    const auto text = screen::stream_to_source(stream, source.offset, "screen.txt");
    if (!text) {
        check_message(text.message(), "screen.txt");
        return;
    }
    const auto back = screen::parse_screen_source(*text, "screen.txt");
    KORVEX_FUZZ_CHECK(back.ok(),
                      "stream_to_source wrote a source that does not parse: " + back.message());
    const Status again = screen::verify_stream(*back, stream, "screen.txt");
    KORVEX_FUZZ_CHECK(again.ok(),
                      "the stream does not match the source read from it: " + again.message());
}

} // namespace

int screen_source_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto source = screen::parse_screen_source(text, "screen.txt");
    if (!source) {
        check_message(source.message(), "screen.txt:");
        return 0;
    }
    const auto stream = screen::encode_screen(*source, "screen.txt");
    if (!stream) {
        check_message(stream.message(), "screen.txt");
        return 0;
    }
    if (source->length)
        KORVEX_FUZZ_CHECK(stream->size() == *source->length, "not the length asked for");
    check_stream(*source, *stream);

    const screen::EncodedRange range = screen::encoded_range(*source);
    KORVEX_FUZZ_CHECK(range.shortest <= range.longest,
                      "the shortest stream is longer than the longest");
    if (range.longest <= 65'535) {
        for (const std::size_t length :
             {range.shortest, range.longest, (range.shortest + range.longest) / 2}) {
            const auto exact = screen::encode_screen(*source, "screen.txt", length);
            KORVEX_FUZZ_CHECK(exact.ok(), "no stream of " + std::to_string(length) +
                                              " bytes within the range: " + exact.message());
            KORVEX_FUZZ_CHECK(exact->size() == length, "a stream of another length");
            check_stream(*source, *exact);
        }
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::screen_source_one(data, size);
}
#endif
