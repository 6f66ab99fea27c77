// SPDX-License-Identifier: MIT
// The fast decoder. It gives exactly the bytes, stops and reads of the
// bit-serial reference (reference_decoder.cpp) but decodes whole codes per
// step: a run of literals and the copy after it when they lie in the current
// bit word (one table look-up that does not wait for the next word), else one
// code of up to 12 bits with the next word spliced in (the word's place in the
// byte sequence follows from where the code's data byte falls), else any code
// with the next two words, its high and length codes looked up in tables.
// Literals and copies are written 16 bytes at a time. Near the end of a block
// or of the file, and when the output is nearly full, it falls back to a
// bit-serial step, which also does all the bounds bookkeeping.
//
// Why it is built this way: the reader unpacks every article it opens, and
// the plain bit-serial step (oracle/reference_decoder.cpp) runs at about a
// third of this decoder's speed (korvex_bench: about 130-150 MB/s against
// 440-480 MB/s, zlib's inflate about 210-230 MB/s on the same articles).
// What fences the complexity: every test stream is decoded by both and must
// give the same bytes, report and reads (tests/archive), and the decrunch,
// load_item and crunch fuzz targets compare the two on arbitrary input, at
// any block alignment, with nothing written past the reported end.
#include "archive/decrunch.h"

#include "archive/stream_format.h"
#include "state/context.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvex {

namespace {

// Bytes a fast step may look at from its start: five for the data byte and
// two bit words, up to seventeen for a run of literals after the next word.
constexpr std::size_t MARGIN = 18;

// Room a fast step needs ahead of the output: its 16-byte write and the
// block it keeps.
constexpr std::size_t OUT_MARGIN = 48;

constexpr std::array<std::uint8_t, 8> REVERSED3 = {0, 4, 2, 6, 1, 5, 3, 7};

// The codes that lie in the next 12 bits, by those bits: a run of literals
// (base 0, as many as the run's 1 bits), a pair, or a match of up to 16
// bytes; `used` 0xFF for anything else (long lengths, codes over 12 bits).
// The copy distance is 256 base - B; `bytes` are the data bytes taken.
struct FastEntry {
    std::uint8_t used;
    std::uint8_t length;
    std::uint8_t bytes;
    std::uint8_t base;
};

constexpr FastEntry fast_entry(unsigned bits) {
    if (bits & 1u) {
        const unsigned run = static_cast<unsigned>(std::countr_one(bits & 0xFFFu));
        return {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(run),
                static_cast<std::uint8_t>(run), 0};
    }
    if (!(bits & 2u)) {
        if (!(bits & 4u)) return {stream::NEAR_PAIR_BITS, 2, 1, 1};
        return {stream::FAR_PAIR_BITS, 2, 1,
                static_cast<std::uint8_t>(9 - REVERSED3[(bits >> 3) & 7])};
    }
    const stream::HighEntry h = stream::decode_high(bits >> 2);
    const unsigned at = 2u + h.bits;
    const stream::LengthEntry l = stream::decode_length(bits >> at);
    if (at + l.bits > 12 || l.length == 0) return {0xFF, 0, 0, 0};
    return {static_cast<std::uint8_t>(at + l.bits), static_cast<std::uint8_t>(l.length), 1,
            static_cast<std::uint8_t>(256u - h.high)};
}

inline constexpr auto FAST_TABLE = [] {
    std::array<FastEntry, 4096> t{};
    for (unsigned i = 0; i < 4096; ++i) t[i] = fast_entry(i);
    return t;
}();

// The codes that lie in the next 12 bits when they all belong to the current
// word: a run of literals (possibly none), then a pair or a match of up to
// 16 bytes if one follows within the 12 bits (length 0 if not). `used` 0xFF
// when neither is there.
struct WordEntry {
    std::uint8_t used;
    std::uint8_t literals;
    std::uint8_t length;
    std::uint8_t base;
};

constexpr WordEntry word_entry(unsigned bits) {
    const unsigned run = static_cast<unsigned>(std::countr_one(bits & 0xFFFu));
    if (run < 12) {
        const FastEntry c = fast_entry(bits >> run);
        if (c.used != 0xFF && c.base != 0 && run + c.used <= 12)
            return {static_cast<std::uint8_t>(run + c.used), static_cast<std::uint8_t>(run),
                    c.length, c.base};
    }
    if (run == 0) return {0xFF, 0, 0, 0};
    return {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(run), 0, 0};
}

inline constexpr auto WORD_TABLE = [] {
    std::array<WordEntry, 4096> t{};
    for (unsigned i = 0; i < 4096; ++i) t[i] = word_entry(i);
    return t;
}();

inline std::uint32_t load16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

inline void copy4(std::uint8_t* d, const std::uint8_t* s) {
    std::uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

inline void copy8(std::uint8_t* d, const std::uint8_t* s) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

inline void copy16(std::uint8_t* d, const std::uint8_t* s) {
    std::uint8_t v[16];
    std::memcpy(v, s, 16);
    std::memcpy(d, v, 16);
}

// n = 1..16 bytes from s to d, which do not overlap.
inline void copy_short(std::uint8_t* d, const std::uint8_t* s, unsigned n) {
    if (n >= 8) {
        copy8(d, s);
        copy8(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        copy4(d, s);
        copy4(d + n - 4, s + n - 4);
    } else {
        d[0] = s[0];
        if (n > 1) d[1] = s[1];
        if (n > 2) d[2] = s[2];
    }
}

// A back-reference: n bytes from `distance` back, byte by byte in effect, so
// that a distance below n repeats the last `distance` bytes. Writes exactly n
// bytes.
inline void copy_match(std::uint8_t* o, unsigned distance, unsigned n) {
    const std::uint8_t* s = o - distance;
    if (distance >= n) {
        if (n <= 16) {
            copy_short(o, s, n);
        } else {
            unsigned i = 0;
            for (; i + 16 <= n; i += 16) copy16(o + i, s + i);
            if (i < n) copy16(o + n - 16, s + n - 16);
        }
    } else if (distance >= 16) {
        // Each chunk reads bytes at least 16 back, which are already final.
        unsigned i = 0;
        for (; i + 16 <= n; i += 16) copy16(o + i, s + i);
        if (i < n) copy16(o + n - 16, s + n - 16);
    } else if (distance >= 8) {
        unsigned i = 0;
        for (; i + 8 <= n; i += 8) copy8(o + i, s + i);
        if (i < n) copy8(o + n - 8, s + n - 8);
    } else if (distance == 1) {
        std::memset(o, o[-1], n);
    } else {
        for (unsigned i = 0; i < n; ++i) o[i] = s[i];
    }
}

// The block of stream bytes being consumed. data[pos] is the next byte; its
// offset in the stream is base + pos.
class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // Called when a byte is wanted at pos == size: makes the next block current.
    virtual void next_block() = 0;

    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::int64_t base = 0;
};

// The reader's source: k.input, refilled from the open file.
class FileSource final : public BlockSource {
  public:
    FileSource(Platform& pc, FileHandle file, InputBuffer& buffer)
        : pc_(pc), file_(file), buffer_(buffer) {
        data = buffer.bytes.data();
        size = INPUT_BLOCK;
        pos = buffer.position;
        base = 2 - static_cast<std::int64_t>(pos); // the first word took stream bytes 0 and 1
    }
    void next_block() override {
        base += static_cast<std::int64_t>(size);
        buffer_.bytes.fill(0);
        (void)pc_.dos_read(file_, buffer_.bytes.data(), INPUT_BLOCK); // a short read leaves zeros
        size = INPUT_BLOCK;
        pos = 0;
    }

  private:
    Platform& pc_;
    FileHandle file_;
    InputBuffer& buffer_;
};

constexpr std::array<std::uint8_t, INPUT_BLOCK> ZEROS{};

// A stream in memory; past its end, blocks of zeros.
class MemorySource final : public BlockSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> stream) {
        base = 2;
        if (stream.size() > 2) {
            data = stream.data() + 2;
            size = stream.size() - 2;
        } else {
            data = ZEROS.data();
        }
    }
    void next_block() override {
        base += static_cast<std::int64_t>(size);
        data = ZEROS.data();
        size = ZEROS.size();
        pos = 0;
    }
};

enum class Step : std::uint8_t { Go, End, Fault, NeedRoom };

class Decoder {
  public:
    Decoder(BlockSource& src, std::uint64_t available, std::span<const std::uint8_t, 2> first_word)
        : src_(src), available_(available) {
        bits_ = load16(first_word.data());
        left_ = 16;
        word_valid_ = available >= 2 ? 16 : available == 1 ? 8 : 0;
    }

    // Sets the destination. Resumable: a code that does not fit is left
    // unread (NeedRoom) so that the caller can give more room and go on;
    // otherwise the part that fits is written and the stop is OutputFull.
    void set_output(std::uint8_t* out, std::size_t capacity, bool resumable) {
        out_ = out;
        capacity_ = capacity;
        resumable_ = resumable;
    }

    Step run() {
        for (;;) {
            Step s = fast();
            if (s == Step::Go) s = slow_step();
            if (s != Step::Go) return s;
        }
    }

    DecrunchReport report;

  private:
    std::uint64_t offset() const { return static_cast<std::uint64_t>(src_.base) + src_.pos; }

    Step stop(StreamFault fault) {
        report.fault = fault;
        if (fault == StreamFault::None) report.at = 0;
        report.written = written_;
        report.consumed = static_cast<std::size_t>(offset()); // within the file: 32 bits
        if (fault == StreamFault::PastEnd) report.at = static_cast<std::size_t>(available_);
        if (fault == StreamFault::OutputFull) report.capacity = capacity_;
        return fault == StreamFault::None ? Step::End : Step::Fault;
    }

    // --- Fast steps -------------------------------------------------------

    Step fast() {
        if (word_valid_ != 16) return Step::Go;
        const std::uint64_t in_file = available_ > static_cast<std::uint64_t>(src_.base)
                                          ? available_ - static_cast<std::uint64_t>(src_.base)
                                          : 0;
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>(src_.size, in_file));
        if (limit < MARGIN || src_.pos > limit - MARGIN) return Step::Go;
        if (capacity_ - written_ < OUT_MARGIN) return Step::Go;

        const std::uint8_t* const data = src_.data;
        const std::uint8_t* p = data + src_.pos;
        const std::uint8_t* const last = data + (limit - MARGIN);
        std::uint8_t* const out = out_;
        std::uint8_t* o = out + written_;
        std::uint8_t* const ofast = out + (capacity_ - OUT_MARGIN); // the last start of a step
        std::uint32_t bits = bits_;
        unsigned left = left_;
        Step result = Step::Go;

        // Short copies write 16 bytes at once; the bytes past the copy are
        // written again by the codes that follow. So that nothing past the
        // final output changes, the original bytes of the 16-byte blocks
        // (counted from the destination's start) ahead of the output are
        // kept before any write can reach them, and put back on leaving.
        // A step moves the output on by at most 16 bytes and writes at most
        // 16 bytes past where it leaves it, or else writes exactly.
        alignas(16) std::uint8_t shadow[64]; // block b in shadow[16 (b & 3) ...]
        auto keep = [&](std::size_t block) {
            const std::size_t at = 16 * block;
            if (at < capacity_)
                std::memcpy(shadow + (at & 48), out + at,
                            std::min<std::size_t>(16, capacity_ - at));
        };
        keep(static_cast<std::size_t>(o - out) >> 4);
        keep((static_cast<std::size_t>(o - out) >> 4) + 1);

        while (p <= last && o <= ofast) {
            const std::size_t ahead_at = static_cast<std::size_t>(o - out) + 32;
            copy16(shadow + (ahead_at & 48), out + (ahead_at & ~std::size_t{15}));

            // Codes inside the current word, which do not wait for the next
            // word: a run of literals, then a copy. Without the copy, the
            // literals' bytes are written once more after the run, harmlessly.
            {
                const WordEntry e = WORD_TABLE[bits & 0xFFF];
                const unsigned distance = 256u * e.base - p[e.literals];
                const std::size_t before = static_cast<std::size_t>(o - out) + e.literals;
                if (e.used < left &&
                    (e.length == 0) | ((distance >= e.length) & (distance <= before))) {
                    copy16(o, p);
                    o += e.literals;
                    const std::uintptr_t copy = 0 - static_cast<std::uintptr_t>(e.length != 0);
                    const std::uintptr_t from =
                        (reinterpret_cast<std::uintptr_t>(p) & ~copy) |
                        ((reinterpret_cast<std::uintptr_t>(o) - distance) & copy);
                    copy16(o, reinterpret_cast<const std::uint8_t*>(from));
                    o += e.length;
                    p += e.literals + (e.length != 0);
                    bits >>= e.used;
                    left -= e.used;
                    continue;
                }
            }

            // A code of up to 12 bits, with the next bit word spliced in
            // after the current one. That word stands before the code's data
            // byte when the current word runs out first (its last bit, or
            // its last two for anything but a literal), else after it; a run
            // of literals stops before the word's last bit, whose byte comes
            // after the next word.
            {
                const unsigned lit = bits & 1u;
                const bool word_first = left <= 2u - lit;
                std::uint32_t ahead;
                std::memcpy(&ahead, p, 4);
                const std::uint32_t next = (word_first ? ahead : ahead >> 8) & 0xFFFFu;
                const std::uint32_t w = bits | next << left;
                const std::uint32_t index =
                    lit && !word_first ? bits & ((1u << (left - 1)) - 1) : w;
                const FastEntry e = FAST_TABLE[index & 0xFFF];
                const std::uint8_t* const bp = p + (word_first ? 2 : 0);
                const bool literal = e.base == 0;
                const unsigned distance = 256u * e.base - *bp;
                if (e.used != 0xFF &&
                    (literal ||
                     (distance >= e.length && distance <= static_cast<std::size_t>(o - out)))) {
                    copy16(o, literal ? bp : o - distance);
                    o += e.length;
                    const unsigned used = e.used;
                    const bool cross = used >= left;
                    // The word that runs out is always crossed when it stands first.
                    p += e.bytes + (cross ? 2 : 0);
                    bits = cross ? next >> (used - left) : bits >> used;
                    left = cross ? left + 16 - used : left - used;
                    continue;
                }
            }

            // Any code, with the bit words it may need. Its data byte follows
            // its first bit (literal) or its second; when the current word
            // runs out before that, the next word stands before the data
            // byte, otherwise after it. The word after that one always starts
            // 3 bytes on.
            const bool word_first = left <= 2u - (bits & 1u);
            const std::uint8_t* const bp = word_first ? p + 2 : p;
            const std::uint32_t next = load16(word_first ? p : p + 1);
            const std::uint32_t after = load16(p + 3);
            const unsigned b = *bp;
            const std::uint64_t w = bits | static_cast<std::uint64_t>(next) << left |
                                    static_cast<std::uint64_t>(after) << (left + 16);

            unsigned used;
            unsigned length = 2;
            unsigned distance = 0;
            bool literal = false;
            bool end = false;
            if (w & 1u) {
                used = 1;
                length = 1;
                literal = true;
            } else if (!(w & 2u)) {
                if (!(w & 4u)) {
                    used = stream::NEAR_PAIR_BITS;
                    end = b == stream::END_BYTE;
                    distance = 256 - b;
                } else {
                    used = stream::FAR_PAIR_BITS;
                    distance = 2304 - 256 * REVERSED3[(w >> 3) & 7] - b;
                }
            } else {
                const stream::HighEntry h = stream::HIGH_TABLE[(w >> 2) & 0xFF];
                const unsigned at = 2u + h.bits;
                const stream::LengthEntry l = stream::LENGTH_TABLE[(w >> at) & 0x1FF];
                used = at + l.bits;
                length = l.length;
                distance = 65536u - 256u * h.high - b;
            }

            std::uint32_t new_bits;
            unsigned new_left;
            const std::uint8_t* q;
            if (used < left) {
                new_bits = bits >> used;
                new_left = left - used;
                q = p + 1;
            } else if (used < left + 16) {
                new_bits = next >> (used - left);
                new_left = 16 - (used - left);
                q = p + 3;
            } else {
                new_bits = after >> (used - left - 16);
                new_left = 16 - (used - left - 16);
                q = p + 5;
            }
            if (length == 0) length = 17u + *q++;

            if (literal) {
                *o++ = static_cast<std::uint8_t>(b);
            } else if (end) {
                p = q;
                result = Step::End;
                break;
            } else {
                if (distance > static_cast<std::size_t>(o - out)) {
                    // Reported as the bit-serial step does: the code is taken.
                    report.at = static_cast<std::size_t>(src_.base + (bp - data));
                    report.distance = distance;
                    p = q;
                    result = Step::Fault;
                    break;
                }
                if (length > static_cast<std::size_t>(out + capacity_ - o)) break;
                copy_match(o, distance, length);
                o += length;
                if (length >= 16) {
                    // Exact writes over the whole of the last short copy's
                    // overrun: what lies ahead is original again.
                    keep(static_cast<std::size_t>(o - out) >> 4);
                    keep((static_cast<std::size_t>(o - out) >> 4) + 1);
                }
            }
            p = q;
            bits = new_bits;
            left = new_left;
        }

        const std::size_t end_at = static_cast<std::size_t>(o - out);
        for (std::size_t i = end_at; i < std::min(end_at + 16, capacity_); ++i)
            out[i] = shadow[i & 63];

        src_.pos = static_cast<std::size_t>(p - data);
        bits_ = bits;
        left_ = left;
        written_ = end_at;
        if (result == Step::End) return stop(StreamFault::None);
        if (result == Step::Fault) return stop(StreamFault::BeforeStart);
        return Step::Go;
    }

    // --- The bit-serial step ------------------------------------------------

    template <class Input> friend stream::SerialCode stream::read_serial_code(Input& in);

    std::uint8_t raw_byte() {
        if (src_.pos == src_.size) src_.next_block();
        return src_.data[src_.pos++];
    }

    std::uint8_t data_byte() {
        if (offset() >= available_) past_end_ = true;
        return raw_byte();
    }

    unsigned bit() {
        if (16u - left_ >= word_valid_) past_end_ = true;
        const unsigned r = bits_ & 1u;
        bits_ >>= 1;
        if (--left_ == 0) {
            const std::uint64_t at = offset();
            const unsigned low = raw_byte();
            bits_ = low | static_cast<unsigned>(raw_byte()) << 8;
            left_ = 16;
            word_valid_ = at + 2 <= available_ ? 16 : at + 1 <= available_ ? 8 : 0;
        }
        return r;
    }

    Step slow_step() {
        struct Saved {
            const std::uint8_t* data;
            std::size_t size, pos;
            std::int64_t base;
            std::uint32_t bits;
            unsigned left, valid;
        };
        const Saved saved{src_.data, src_.size, src_.pos, src_.base, bits_, left_, word_valid_};
        auto no_room = [&](std::size_t fits) {
            if (resumable_) {
                src_.data = saved.data;
                src_.size = saved.size;
                src_.pos = saved.pos;
                src_.base = saved.base;
                bits_ = saved.bits;
                left_ = saved.left;
                word_valid_ = saved.valid;
                return Step::NeedRoom;
            }
            written_ += fits;
            return stop(StreamFault::OutputFull);
        };

        past_end_ = false;
        const stream::SerialCode code = stream::read_serial_code(*this);
        report.at = code.at;
        if (code.literal) {
            if (past_end_) return stop(StreamFault::PastEnd);
            if (written_ == capacity_) return no_room(0);
            out_[written_++] = code.byte;
            return Step::Go;
        }
        const unsigned distance = code.distance, length = code.length;
        if (past_end_) return stop(StreamFault::PastEnd);
        if (code.end) return stop(StreamFault::None);
        if (distance > written_) {
            report.distance = distance;
            return stop(StreamFault::BeforeStart);
        }
        const std::size_t room = capacity_ - written_;
        if (length > room) {
            if (!resumable_)
                for (std::size_t i = 0; i < room; ++i)
                    out_[written_ + i] = out_[written_ + i - distance];
            return no_room(room);
        }
        for (unsigned i = 0; i < length; ++i) out_[written_ + i] = out_[written_ + i - distance];
        written_ += length;
        return Step::Go;
    }

    BlockSource& src_;
    std::uint64_t available_;
    std::uint32_t bits_ = 0; // the current word's bits not yet taken, in the low `left_` bits
    unsigned left_ = 0;
    unsigned word_valid_ = 0; // bits of the current word that lie inside the file
    bool past_end_ = false;
    std::uint8_t* out_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t written_ = 0;
    bool resumable_ = false;
};

} // namespace

std::string describe(const DecrunchReport& r) {
    switch (r.fault) {
    case StreamFault::None:
        return {};
    case StreamFault::PastEnd:
        return "packed stream damaged at byte " + std::to_string(r.at) +
               ": no end mark before the end of the file";
    case StreamFault::BeforeStart:
        return "packed stream damaged at byte " + std::to_string(r.at) + ": distance " +
               std::to_string(r.distance) + " reaches before the start";
    case StreamFault::OutputFull:
        return "packed stream at byte " + std::to_string(r.at) + ": unpacks to more than " +
               std::to_string(r.capacity) + " bytes";
    }
    return {};
}

DecrunchReport decrunch(Context& k, FileHandle file, std::uint32_t available,
                        std::span<std::uint8_t> dest) {
    std::array<std::uint8_t, 2> first{};
    (void)k.pc.dos_read(file, first.data(), 2); // the first word comes straight from the file
    FileSource src(k.pc, file, k.input);
    Decoder d(src, available, first);
    d.set_output(dest.data(), dest.size(), false);
    (void)d.run();
    k.input.position = INPUT_BLOCK;
    return d.report;
}

DecrunchReport decrunch_into(std::span<const std::uint8_t> stream, std::span<std::uint8_t> dest) {
    std::array<std::uint8_t, 2> first{};
    std::copy_n(stream.begin(), std::min<std::size_t>(2, stream.size()), first.begin());
    MemorySource src(stream);
    Decoder d(src, stream.size(), first);
    d.set_output(dest.data(), dest.size(), false);
    (void)d.run();
    return d.report;
}

Result<std::vector<std::uint8_t>> decrunch_bytes(std::span<const std::uint8_t> stream,
                                                 std::size_t max_out) {
    std::array<std::uint8_t, 2> first{};
    std::copy_n(stream.begin(), std::min<std::size_t>(2, stream.size()), first.begin());
    MemorySource src(stream);
    Decoder d(src, stream.size(), first);
    std::size_t capacity = std::min(max_out, std::max<std::size_t>(4096, 4 * stream.size()));
    std::vector<std::uint8_t> out(capacity);
    for (;;) {
        d.set_output(out.data(), capacity, capacity < max_out);
        const Step s = d.run();
        if (s != Step::NeedRoom) break;
        capacity = capacity > max_out / 2 ? max_out : 2 * capacity;
        out.resize(capacity);
    }
    if (!d.report.ok()) return Result<std::vector<std::uint8_t>>::failure(describe(d.report));
    out.resize(d.report.written);
    return out;
}

} // namespace korvex
