// SPDX-License-Identifier: MIT
// The plain bit-serial decoder: `get_bit` and `get_byte` as the format
// defines them, one bit and one byte at a time through InputBuffer, with
// the bounds of decrunch.h; each code is read by the format's own step
// (stream_format.h, read_serial_code), which the fast decoder's bit-serial
// fallback shares. It is the definition that the fast decoder (decrunch.cpp) is
// checked against on every test stream, and the yardstick of the benchmarks;
// the reader itself does not use it.
#pragma once

#include "archive/decrunch.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

// Where the stream's bytes come from: a read of up to count bytes at the
// current position that returns how many came (as DOS function 3Fh does).
class StreamReader {
  public:
    virtual ~StreamReader() = default;
    virtual std::size_t read(std::uint8_t* dst, std::size_t count) = 0;
};

class BitSerialDecoder {
  public:
    // `available`: how many stream bytes the reader can deliver before the
    // end of the file. `buffer` is the InputBuffer to read through.
    BitSerialDecoder(StreamReader& reader, InputBuffer& buffer, std::uint64_t available)
        : reader_(reader), buffer_(buffer), available_(available) {}

    // Unpacks the whole stream into dest. Leaves the buffer empty.
    DecrunchReport run(std::span<std::uint8_t> dest);

    // The next data byte: refills the buffer (zeroed first) when it is empty.
    std::uint8_t get_byte();
    // The next control bit; loads the next bit word right after the 16th.
    unsigned get_bit();

  private:
    std::uint8_t get_data_byte(); // get_byte, noting a byte past the end

    StreamReader& reader_;
    InputBuffer& buffer_;
    std::uint64_t available_;
    std::uint64_t taken_ = 0; // stream bytes taken so far
    std::uint16_t bit_word_ = 0;
    std::uint8_t bits_left_ = 0;
    std::uint8_t word_valid_bits_ = 0; // bits of the current word that lie inside the file
    bool past_end_ = false;            // the current code took something from past the end
};

// The reference decoder over a stream in memory.
DecrunchReport reference_decrunch(std::span<const std::uint8_t> stream,
                                  std::span<std::uint8_t> dest);

// The reference decoder over an open file, through k.input, as decrunch.
DecrunchReport reference_decrunch(Context& k, FileHandle file, std::uint32_t available,
                                  std::span<std::uint8_t> dest);

} // namespace korvex
