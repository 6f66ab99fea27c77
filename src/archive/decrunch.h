// SPDX-License-Identifier: MIT
// The decruncher of packed items (the stream format: stream_format.h and
// docs/archive-format.md).
//
// `decrunch` unpacks one packed stream from an open archive file into a
// destination, reading the file through `InputBuffer` in 2,000-byte blocks
// exactly as the reader always has: the first bit word straight from the
// file, every further byte from the buffer, which is refilled (zeroed, then
// read) whenever a byte is wanted at position 2,000. Every end mark leaves
// the buffer empty (position 2,000), so the next unpacking starts afresh.
//
// Unlike the period decoder, this one is bounded:
// - output: never more than the destination holds. A code that would pass
//   the end writes what fits and stops with OutputFull;
// - input: bytes past the end of the file read as zero, as before, and the
//   read-ahead of a block or of the bit word that follows an end mark may lie
//   there, but a code that takes a data byte or a control bit from past the
//   end is a damaged stream (PastEnd): the period decoder would have gone on
//   decoding zeros for ever;
// - a copy from before the destination's start is a damaged stream.
// After any stop the destination holds what was unpacked before the faulty
// code (OutputFull: also the part of the last code that fits).
#pragma once

#include "state/archive.h"

#include "platform/platform.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex {

struct Context;

enum class StreamFault : std::uint8_t {
    None,
    PastEnd,     // a code reaches past the end of the stream's file
    BeforeStart, // a copy's distance reaches before the destination's start
    OutputFull,  // the unpacked item is larger than its destination
};

// How an unpacking went. Stream offsets count from the stream's first byte.
struct DecrunchReport {
    StreamFault fault = StreamFault::None;
    std::size_t written = 0;  // bytes written from the destination's start
    std::size_t consumed = 0; // stream bytes taken (after an end mark: the stream's length)
    // The offset of the faulty code's data byte (the byte B every code has);
    // for PastEnd, the number of stream bytes the file holds.
    std::size_t at = 0;
    std::uint32_t distance = 0; // BeforeStart: the copy's distance
    std::size_t capacity = 0;   // OutputFull: the destination's size

    bool ok() const { return fault == StreamFault::None; }
    bool operator==(const DecrunchReport&) const = default;
};

// The fault as a line without file or item, e.g. "packed stream damaged at
// byte 1234: distance 300 reaches before the start". Empty when ok.
std::string describe(const DecrunchReport& report);

// The reader's decruncher: `file` is open and positioned at the stream's
// first byte, `available` is the number of file bytes from there to the end.
// Leaves k.input empty (position 2,000) whatever happens.
DecrunchReport decrunch(Context& k, FileHandle file, std::uint32_t available,
                        std::span<std::uint8_t> dest);

// The same decoder over a stream in memory (bytes past its end read as zero).
DecrunchReport decrunch_into(std::span<const std::uint8_t> stream, std::span<std::uint8_t> dest);

// Unpacks a whole stream into a new vector of at most max_out bytes. The
// error is one line as describe() gives it.
Result<std::vector<std::uint8_t>> decrunch_bytes(std::span<const std::uint8_t> stream,
                                                 std::size_t max_out);

} // namespace korvex
