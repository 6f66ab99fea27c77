// SPDX-License-Identifier: MIT
// The bit-serial reference decoder: the stream one bit and one byte at a time,
// the yardstick of the fast decoder.
#include "oracle/reference_decoder.h"

#include "archive/stream_format.h"
#include "state/context.h"

#include <algorithm>
#include <cstring>

namespace korvex {

// Unpacks a compressed stream by taking control bits from 16-bit words and data bytes from between
// those words, all through one input buffer. run reads the first word straight from the reader,
// then decodes code after code until an end code or a fault. The bytes taken are counted against
// the available total, so zeros supplied past the end are noticed when a code uses them. The
// buffer must be empty when run starts, and run empties it again on return.
std::uint8_t BitSerialDecoder::get_byte() {
    if (buffer_.position == INPUT_BLOCK) {
        buffer_.position = 0;
        buffer_.bytes.fill(0);
        (void)reader_.read(buffer_.bytes.data(), INPUT_BLOCK); // a short read leaves zeros
    }
    ++taken_;
    return buffer_.bytes[buffer_.position++];
}

unsigned BitSerialDecoder::get_bit() {
    // 16 - bits_left_ is the index of the bit about to be taken. With 8 valid bits the ninth has
    // index 8 and sets the flag.
    if (16u - bits_left_ >= word_valid_bits_) past_end_ = true;
    const unsigned bit = bit_word_ & 1u;
    bit_word_ = static_cast<std::uint16_t>(bit_word_ >> 1);
    // The next word is loaded as soon as the 16th bit is gone, not when a bit is next wanted,
    // because data bytes that follow lie after that word in the stream.
    if (--bits_left_ == 0) {
        const std::uint64_t at = taken_;
        // The low byte is taken in its own statement, since the two calls in one expression would
        // have no fixed order.
        const unsigned low = get_byte();
        bit_word_ = static_cast<std::uint16_t>(low | get_byte() << 8);
        bits_left_ = 16;
        // With 11 bytes available and 10 taken before this word, only its low 8 bits are real.
        // Loading a word past the end is no fault until one of its bits is used.
        word_valid_bits_ = at + 2 <= available_ ? 16 : at + 1 <= available_ ? 8 : 0;
    }
    return bit;
}

std::uint8_t BitSerialDecoder::get_data_byte() {
    if (taken_ >= available_) past_end_ = true;
    return get_byte();
}

DecrunchReport BitSerialDecoder::run(std::span<std::uint8_t> dest) {
    DecrunchReport report;
    std::uint8_t first[2] = {0, 0};
    (void)reader_.read(first, 2); // the first word comes straight from the file
    taken_ = 2;
    bit_word_ = static_cast<std::uint16_t>(first[0] | first[1] << 8);
    bits_left_ = 16;
    word_valid_bits_ = available_ >= 2 ? 16 : available_ == 1 ? 8 : 0;

    std::size_t out = 0;
    // written and consumed are read at the moment of the fault, so a match cut short still counts
    // the bytes it copied. For PastEnd the code's own offset is replaced by the end of the stream.
    auto stop = [&](StreamFault fault) {
        buffer_.position = INPUT_BLOCK;
        report.fault = fault;
        report.written = out;
        report.consumed = static_cast<std::size_t>(taken_); // within one file: 32 bits
        if (fault == StreamFault::PastEnd) report.at = static_cast<std::size_t>(available_);
        if (fault == StreamFault::OutputFull) report.capacity = dest.size();
        return report;
    };

    // The input of the format's bit-serial step (stream_format.h).
    struct Input {
        BitSerialDecoder& d;
        unsigned bit() { return d.get_bit(); }
        std::uint8_t data_byte() { return d.get_data_byte(); }
        std::uint64_t offset() const { return d.taken_; }
    } input{*this};

    for (;;) {
        // Cleared for each code, so a fault is charged to the code that used the missing input.
        past_end_ = false;
        const stream::SerialCode code = stream::read_serial_code(input);
        report.at = code.at;
        if (code.literal) {
            if (past_end_) return stop(StreamFault::PastEnd);
            if (out == dest.size()) return stop(StreamFault::OutputFull);
            dest[out++] = code.byte;
            continue;
        }
        const unsigned distance = code.distance, length = code.length;
        // Comes before the end test, so an end code made up of bits from past the end is not
        // accepted.
        if (past_end_) return stop(StreamFault::PastEnd);
        if (code.end) {
            buffer_.position = INPUT_BLOCK; // the read-ahead and the rest of the word are dropped
            report.at = 0;
            report.written = out;
            report.consumed = static_cast<std::size_t>(taken_); // within one file: 32 bits
            return report;
        }
        if (distance > out) {
            report.distance = distance;
            return stop(StreamFault::BeforeStart);
        }
        for (unsigned i = 0; i < length; ++i) {
            if (out == dest.size()) return stop(StreamFault::OutputFull);
            // Copied byte by byte because source and target may overlap: distance 1 and length 5
            // repeat the last byte five times.
            dest[out] = dest[out - distance];
            ++out;
        }
    }
}

namespace {

class SpanReader : public StreamReader {
  public:
    explicit SpanReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::uint8_t* dst, std::size_t count) override {
        // pos_ never passes the size, so the subtraction cannot wrap; at the end the read returns
        // 0.
        const std::size_t n = std::min(count, bytes_.size() - pos_);
        if (n) std::memcpy(dst, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class DosReader : public StreamReader {
  public:
    DosReader(Platform& pc, FileHandle file) : pc_(pc), file_(file) {}
    std::size_t read(std::uint8_t* dst, std::size_t count) override {
        return pc_.dos_read(file_, dst, count);
    }

  private:
    Platform& pc_;
    FileHandle file_;
};

} // namespace

DecrunchReport reference_decrunch(std::span<const std::uint8_t> stream,
                                  std::span<std::uint8_t> dest) {
    SpanReader reader(stream);
    InputBuffer buffer;
    return BitSerialDecoder(reader, buffer, stream.size()).run(dest);
}

DecrunchReport reference_decrunch(Context& k, FileHandle file, std::uint32_t available,
                                  std::span<std::uint8_t> dest) {
    DosReader reader(k.pc, file);
    // Reads from the file's current position, and leaves the handle open for the caller.
    return BitSerialDecoder(reader, k.input, available).run(dest);
}

} // namespace korvex
