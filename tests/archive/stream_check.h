// SPDX-License-Identifier: MIT
// Shared pieces of the archive tests: byte strings, test text, and unpacking by both decoders.
#pragma once

#include "archive/decrunch.h"
#include "oracle/reference_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

// "77 04 41" -> {0x77, 0x04, 0x41}
inline Bytes hex(std::string_view text) {
    Bytes out;
    std::istringstream in{std::string(text)};
    unsigned v;
    while (in >> std::hex >> v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes text_bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

struct Decoded {
    DecrunchReport report;
    Bytes bytes; // the whole destination
};

// Unpacks with the fast decoder and with the bit-serial one into
// destinations of `capacity` bytes (filled with 0xEE first) and checks that
// both give the same report and the same destination.
inline Decoded decode_both(const Bytes& stream, std::size_t capacity) {
    Decoded fast{{}, Bytes(capacity, 0xEE)};
    Decoded slow{{}, Bytes(capacity, 0xEE)};
    fast.report = decrunch_into(stream, fast.bytes);
    slow.report = reference_decrunch(stream, slow.bytes);
    EXPECT_EQ(fast.report, slow.report)
        << "fast: " << describe(fast.report) << " / reference: " << describe(slow.report);
    EXPECT_TRUE(fast.bytes == slow.bytes) << "the decoders wrote different bytes";
    return fast;
}

// The bytes an intact stream unpacks to (both decoders agreeing), with the
// stream consumed to its last byte.
inline Bytes unpack(const Bytes& stream, std::size_t capacity = 1 << 20) {
    Decoded d = decode_both(stream, capacity);
    EXPECT_TRUE(d.report.ok()) << describe(d.report);
    EXPECT_EQ(d.report.consumed, stream.size());
    d.bytes.resize(d.report.written);
    return d.bytes;
}

// Text-like test data: words from a small vocabulary, with some repeats.
inline Bytes sample_text(std::size_t size, unsigned seed = 1) {
    static const char* const words[] = {
        "the ",   "disk ", "magazine ", "reader ", "of ",    "and ",   "a ",      "screen ",
        "VGA ",   "page ", "text ",     "fade ",   "menu ",  "item ",  "packed ", "stream ",
        "bytes ", "in ",   "to ",       "with ",   "\r\n",   "    ",   "is ",     "for ",
        "that ",  "it ",   "on ",       "demo ",   "scene ", "party ", "code ",   "music "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[rng() % std::size(words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        if (rng() % 7 == 0) out.push_back(static_cast<std::uint8_t>('A' + rng() % 26));
    }
    out.resize(size);
    return out;
}

} // namespace korvex::test
