// SPDX-License-Identifier: MIT
// The codes of a packed stream, shared by the decoders and the cruncher.
//
// A stream is a sequence of codes. Each code is a few control bits, taken
// one at a time from 16-bit bit words (bit 0 first), and exactly one data
// byte B, taken whole from the byte sequence right after the code's first
// bit (literal) or second bit (all others); long matches take a second data
// byte L after their last bit. Multi-bit values are read most significant
// bit first. A new bit word stands in the byte sequence wherever the decoder
// has just taken the 16th bit of the one before, so words and data bytes
// interleave in exactly the order of consumption.
//
//   literal    1 B                           append B
//   near pair  0 0 B 0                       B = 255: end mark; else copy 2 from 256 - B
//   far pair   0 0 B 1 vvv                   copy 2 from 2304 - 256 v - B   (257..2304)
//   match      0 1 B <high code> <length>    copy n from 65536 - (256 H + B) (1..8192)
//
// Every copy source is the 16-bit offset 256 H + B taken as a negative
// number: H = 255 for the near pair, 247 + v for the far pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex::stream {

inline constexpr unsigned MIN_MATCH = 3;
inline constexpr unsigned MAX_MATCH = 272;
inline constexpr unsigned MAX_DISTANCE = 8192;
inline constexpr unsigned NEAR_PAIR_MAX = 256; // near pairs: distances 2..256
inline constexpr unsigned FAR_PAIR_MAX = 2304; // far pairs: distances 257..2304
inline constexpr std::uint8_t END_BYTE = 0xFF; // the near pair's B that means "end"

// Bits of the codes other than the match (the data byte not counted).
inline constexpr unsigned LITERAL_BITS = 1;
inline constexpr unsigned NEAR_PAIR_BITS = 3;
inline constexpr unsigned FAR_PAIR_BITS = 6;
inline constexpr unsigned END_BITS = 3;
inline constexpr unsigned MATCH_PREFIX_BITS = 2;

// The high code's bit count for a match distance (1..8192). The five classes
// hold distances up to 512, 1,024, 2,048, 4,096 and 8,192.
constexpr unsigned high_code_bits(unsigned distance) {
    return distance <= 512    ? 2
           : distance <= 1024 ? 3
           : distance <= 2048 ? 5
           : distance <= 4096 ? 7
                              : 8;
}

inline constexpr std::array<unsigned, 5> CLASS_LIMIT = {512, 1024, 2048, 4096, 8192};
inline constexpr std::array<unsigned, 5> CLASS_BITS = {2, 3, 5, 7, 8};

// The length code's bit count for n = 3..272 (17 and more also take byte L).
constexpr unsigned length_code_bits(unsigned n) {
    return n <= 6 ? n - 2 : n <= 8 ? 6 : n <= 16 ? 9 : 6;
}

// Control bits and data bytes of a match.
constexpr unsigned match_bits(unsigned distance, unsigned n) {
    return MATCH_PREFIX_BITS + high_code_bits(distance) + length_code_bits(n);
}
constexpr unsigned match_bytes(unsigned n) {
    return n >= 17 ? 2 : 1;
}

// --- Decoding tables ----------------------------------------------------
//
// Indexed by the next 8 (high code) or 9 (length code) bits of the bit
// sequence, bit 0 being the first bit taken; each entry says how many of
// those bits the code uses and what it means.

struct HighEntry {
    std::uint8_t bits; // 2, 3, 5, 7 or 8
    std::uint8_t high; // H, 224..255
};

struct LengthEntry {
    std::uint8_t bits;    // 1..9
    std::uint16_t length; // 3..16, or 0: byte L follows and the length is 17 + L
};

// The high code as the decoder forms it: H starts at 255, the first value
// bit is shifted in, then a 1 ends the code, taking D (2, 4, 8) off H after
// the first, second and third further value bit; three rounds without a 1
// take 16 off. `take` gives the next control bit.
template <class TakeBit> constexpr std::uint8_t read_high_code(TakeBit&& take) {
    unsigned h = (2 * 255 + take()) & 0xFF;
    if (take()) return static_cast<std::uint8_t>(h);
    unsigned d = 2;
    for (int round = 0; round < 3; ++round) {
        if (take()) return static_cast<std::uint8_t>(h - d);
        h = (2 * h + take()) & 0xFF;
        d *= 2;
    }
    return static_cast<std::uint8_t>(h - 16);
}

// The length code: 3..16, or 0 when byte L follows and the length is 17 + L.
template <class TakeBit> constexpr unsigned read_length_code(TakeBit&& take) {
    for (unsigned n = 3; n <= 6; ++n)
        if (take()) return n;
    if (take()) return 7 + take();
    if (take()) return 0;
    unsigned x = 0;
    for (int i = 0; i < 3; ++i) x = 2 * x + take();
    return 9 + x;
}

constexpr HighEntry decode_high(unsigned bits) {
    unsigned used = 0;
    const std::uint8_t h = read_high_code([&] { return (bits >> used++) & 1u; });
    return {static_cast<std::uint8_t>(used), h};
}

constexpr LengthEntry decode_length(unsigned bits) {
    unsigned used = 0;
    const unsigned n = read_length_code([&] { return (bits >> used++) & 1u; });
    return {static_cast<std::uint8_t>(used), static_cast<std::uint16_t>(n)};
}

// One code read bit by bit, as the format defines it: the step of the
// bit-serial decoders. `in` gives bit() (the next control bit), data_byte()
// (the next data byte) and offset() (the stream offset of the next byte).
struct SerialCode {
    bool literal = false;
    bool end = false;      // the end mark
    std::uint8_t byte = 0; // a literal's byte
    unsigned distance = 0; // a copy's
    unsigned length = 0;   // a copy's
    std::size_t at = 0;    // the offset of the code's data byte B
};

template <class Input> SerialCode read_serial_code(Input& in) {
    SerialCode c;
    if (in.bit()) {
        c.literal = true;
        c.at = static_cast<std::size_t>(in.offset());
        c.byte = in.data_byte();
        return c;
    }
    const unsigned is_match = in.bit();
    c.at = static_cast<std::size_t>(in.offset());
    const unsigned b = in.data_byte();
    c.length = 2;
    if (!is_match) {
        if (!in.bit()) {
            c.end = b == END_BYTE;
            c.distance = 256 - b;
        } else {
            unsigned v = 0;
            for (int i = 0; i < 3; ++i) v = 2 * v + in.bit();
            c.distance = 2304 - 256 * v - b;
        }
        return c;
    }
    c.distance = 65536u - 256u * read_high_code([&] { return in.bit(); }) - b;
    c.length = read_length_code([&] { return in.bit(); });
    if (c.length == 0) c.length = 17u + in.data_byte();
    return c;
}

inline constexpr auto HIGH_TABLE = [] {
    std::array<HighEntry, 256> t{};
    for (unsigned i = 0; i < 256; ++i) t[i] = decode_high(i);
    return t;
}();

inline constexpr auto LENGTH_TABLE = [] {
    std::array<LengthEntry, 512> t{};
    for (unsigned i = 0; i < 512; ++i) t[i] = decode_length(i);
    return t;
}();

} // namespace korvex::stream
