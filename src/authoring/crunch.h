// SPDX-License-Identifier: MIT
// The cruncher: packs any bytes into the smallest stream that the decoder
// (decrunch.h) unpacks to them, and the stream writer it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace korvex {

// The size in bytes of a stream whose codes take `data_bytes` data bytes and
// `bits` control bits in all, the end mark included. The writer reserves a
// bit word at the start and another each time it puts the 16th bit into
// one, and writes every reserved word at the end, so a stream holds
// 1 + bits / 16 (rounded down) words, wherever they fall among the data
// bytes: its size depends on the two totals alone.
constexpr std::size_t stream_size(std::size_t data_bytes, std::size_t bits) {
    return data_bytes + 2 * (1 + bits / 16);
}

// Writes codes into a stream, placing the bit words as the decoder takes
// them: two bytes are reserved for the first word at the start, and for the
// next word at the current end of the output at the moment the 16th bit of
// a word is put, before any further data byte.
class StreamWriter {
  public:
    StreamWriter();

    void put_bit(unsigned bit);
    void put_bits(unsigned value, unsigned count); // most significant bit first
    void put_byte(std::uint8_t byte);

    // Codes. copy() takes a length of 2 with a distance of 2 to 2,304 (a near
    // or far pair), or a length of 3 to 272 with a distance of 1 to 8,192 (a
    // match); there is no code for anything else.
    void literal(std::uint8_t byte);
    void copy(unsigned length, unsigned distance);

    // Puts the end mark and returns the stream with its last words written.
    std::vector<std::uint8_t> finish();

    std::size_t bits() const { return bits_; }
    std::size_t data_bytes() const { return out_.size() - 2 * words_; }

  private:
    std::vector<std::uint8_t> out_;
    std::size_t word_at_ = 0; // where the current word goes
    std::size_t words_ = 1;   // words reserved so far
    std::size_t bits_ = 0;    // bits put so far
    std::uint16_t word_ = 0;
    unsigned count_ = 0; // bits in the current word
};

// Whether copy() has a code for this length and distance.
constexpr bool copy_codable(unsigned length, unsigned distance) {
    if (length == 2) return distance >= 2 && distance <= 2304;
    return length >= 3 && length <= 272 && distance >= 1 && distance <= 8192;
}

// The smallest stream that unpacks to `data`: an exact optimal parse over
// the codes' costs (every literal, pair and match that can matter, each
// match at the nearest distance for its length), counted in bytes as
// stream_size() does. Deterministic.
//
// Items of 2,048 bytes or more have their matches found on a second thread
// while the parse runs (Threading::Single keeps it all on the caller's);
// the stream is the same either way.
enum class Threading : std::uint8_t { Pipelined, Single };
std::vector<std::uint8_t> crunch(std::span<const std::uint8_t> data,
                                 Threading threading = Threading::Pipelined);

// Crunched streams kept by the bytes they pack, so that a rebuild crunches
// only the items that changed (korvex-pack preview). The same bytes always
// crunch to the same stream, so a kept one is the one crunch would give.
class CrunchMemo {
  public:
    const std::vector<std::uint8_t>& crunched(const std::vector<std::uint8_t>& data);
    // Forgets every stream not asked for since the last call.
    void keep_only_used();
    std::size_t crunched_count() const { return crunched_; } // crunch calls since the last
    std::size_t kept_count() const { return kept_; }         // streams given from memory

  private:
    struct Entry {
        std::vector<std::uint8_t> stream;
        bool used = false;
    };
    std::map<std::vector<std::uint8_t>, Entry> entries_;
    std::size_t crunched_ = 0, kept_ = 0;
};

} // namespace korvex
