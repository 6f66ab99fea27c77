// The optimal parse.
//
// A stream's size is its data bytes plus two bytes for each of its
// 1 + bits / 16 bit words (stream_size), so the cost of a parse is not a
// plain sum of its codes' costs: the last, partly filled word costs as much
// as a full one. The parse therefore runs over states (position, bits mod
// 16) with the cost so far counted as data bytes + 2 * (full words so far);
// a code of b bits and d data bytes takes (c, r) to
// (c + d + 2 * ((r + b) / 16), (r + b) mod 16).
//
// Of two states at one position, (c1, r1) is never worse than (c2, r2) when
// c1 <= c2 and r1 <= r2, or when c1 + 2 <= c2 (the fuller word can cost at
// most one word more, whatever follows). So at most two states per position
// matter: the cheapest with the fewest spare bits, and one costing a byte
// more with fewer bits. From each, every code is tried: the literal, the
// pair, and every match length with the nearest distance for that length,
// which is the cheapest way to code it since the cost of a copy depends on
// its distance only through the distance's class.
#include "archive/crunch.h"

#include "archive/match_finder.h"
#include "archive/stream_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

namespace korvex {

StreamWriter::StreamWriter() : out_(2, 0) {}

void StreamWriter::put_bit(unsigned bit) {
    word_ = static_cast<std::uint16_t>(word_ | (bit & 1u) << count_);
    ++bits_;
    if (++count_ == 16) {
        out_[word_at_] = static_cast<std::uint8_t>(word_);
        out_[word_at_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
        word_at_ = out_.size();
        out_.resize(out_.size() + 2);
        ++words_;
        word_ = 0;
        count_ = 0;
    }
}

void StreamWriter::put_bits(unsigned value, unsigned count) {
    while (count--) put_bit(value >> count);
}

void StreamWriter::put_byte(std::uint8_t byte) {
    out_.push_back(byte);
}

void StreamWriter::literal(std::uint8_t byte) {
    put_bit(1);
    put_byte(byte);
}

void StreamWriter::copy(unsigned length, unsigned distance) {
    assert(copy_codable(length, distance));
    if (length == 2) {
        put_bits(0, 2);
        if (distance <= stream::NEAR_PAIR_MAX) {
            put_byte(static_cast<std::uint8_t>(256 - distance));
            put_bit(0);
        } else {
            const unsigned t = stream::FAR_PAIR_MAX - distance;
            put_byte(static_cast<std::uint8_t>(t));
            put_bit(1);
            put_bits(t >> 8, 3);
        }
        return;
    }
    const unsigned offset = 65536 - distance; // 256 H + B
    const unsigned h = offset >> 8;
    put_bit(0);
    put_bit(1);
    put_byte(static_cast<std::uint8_t>(offset));
    // The high code: its value bits interleaved with the class marks.
    if (h >= 254) {
        put_bit(h - 254);
        put_bit(1);
    } else if (h >= 252) {
        put_bit(h - 252);
        put_bits(0b01, 2);
    } else if (h >= 248) {
        const unsigned v = h - 248;
        put_bit(v >> 1);
        put_bits(0b00, 2);
        put_bit(v);
        put_bit(1);
    } else if (h >= 240) {
        const unsigned v = h - 240;
        put_bit(v >> 2);
        put_bits(0b00, 2);
        put_bit(v >> 1);
        put_bit(0);
        put_bit(v);
        put_bit(1);
    } else {
        const unsigned v = h - 224;
        put_bit(v >> 3);
        put_bits(0b00, 2);
        put_bit(v >> 2);
        put_bit(0);
        put_bit(v >> 1);
        put_bit(0);
        put_bit(v);
    }
    // The length code.
    if (length <= 6) {
        put_bits(1, length - 2);
    } else if (length <= 8) {
        put_bits(0b00001, 5);
        put_bit(length - 7);
    } else if (length <= 16) {
        put_bits(0b000000, 6);
        put_bits(length - 9, 3);
    } else {
        put_bits(0b000001, 6);
        put_byte(static_cast<std::uint8_t>(length - 17));
    }
}

std::vector<std::uint8_t> StreamWriter::finish() {
    put_bits(0b00, 2);
    put_byte(stream::END_BYTE);
    put_bit(0);
    out_[word_at_] = static_cast<std::uint8_t>(word_);
    out_[word_at_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
    assert(out_.size() == stream_size(data_bytes(), bits_));
    return std::move(out_);
}

namespace {

constexpr std::uint32_t UNREACHED = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t RING = 512; // more than the longest step, a power of two

// A state being relaxed: its cost and how it was reached.
struct Cell {
    std::uint32_t cost = UNREACHED;
    std::uint16_t length = 0; // of the code that ends here (1: literal)
    std::uint16_t distance = 0;
    std::uint8_t from = 0; // the state slot at the code's start
};

// A state kept at a position (at most two per position).
struct Kept {
    std::uint16_t length = 0;
    std::uint16_t distance = 0;
    std::uint8_t from = 0;
};

constexpr auto LENGTH_BITS = [] {
    std::array<std::uint8_t, stream::MAX_MATCH + 1> t{};
    for (unsigned n = stream::MIN_MATCH; n <= stream::MAX_MATCH; ++n)
        t[n] = static_cast<std::uint8_t>(stream::length_code_bits(n));
    return t;
}();

} // namespace

std::vector<std::uint8_t> crunch(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    std::vector<Cell> ring(RING * 16);
    std::vector<Kept> kept(2 * (n + 1));
    MatchFinder finder(data);
    std::array<Match, stream::MAX_MATCH> matches;

    ring[0].cost = 0;
    std::uint32_t final_cost[2] = {UNREACHED, UNREACHED};
    unsigned final_rest[2] = {0, 0};

    for (std::size_t i = 0;; ++i) {
        Cell* cells = &ring[(i % RING) * 16];
        // Keep the states that no other state here beats.
        std::uint32_t cost[2] = {UNREACHED, UNREACHED};
        unsigned rest[2] = {0, 0};
        for (unsigned r = 0; r < 16; ++r)
            if (cells[r].cost < cost[0]) {
                cost[0] = cells[r].cost;
                rest[0] = r;
            }
        assert(cost[0] != UNREACHED);
        for (unsigned r = 0; r < rest[0]; ++r)
            if (cells[r].cost == cost[0] + 1) {
                cost[1] = cost[0] + 1;
                rest[1] = r;
                break;
            }
        for (unsigned s = 0; s < 2; ++s)
            if (cost[s] != UNREACHED) {
                const Cell& c = cells[rest[s]];
                kept[2 * i + s] = {c.length, c.distance, c.from};
            }
        for (unsigned r = 0; r < 16; ++r) cells[r] = Cell{};

        if (i == n) {
            for (unsigned s = 0; s < 2; ++s) {
                final_cost[s] = cost[s];
                final_rest[s] = rest[s];
            }
            break;
        }

        const std::size_t found = finder.find(i, matches.data());
        const unsigned pair = finder.pair_distance();
        for (unsigned s = 0; s < 2; ++s) {
            if (cost[s] == UNREACHED) continue;
            const std::uint32_t c0 = cost[s];
            const unsigned r0 = rest[s];
            auto relax = [&](std::size_t length, unsigned bits, unsigned bytes, unsigned distance) {
                const unsigned t = r0 + bits;
                const std::uint32_t c = c0 + bytes + 2 * (t >> 4);
                Cell& cell = ring[((i + length) % RING) * 16 + (t & 15)];
                if (c < cell.cost)
                    cell = {c, static_cast<std::uint16_t>(length),
                            static_cast<std::uint16_t>(distance), static_cast<std::uint8_t>(s)};
            };
            relax(1, stream::LITERAL_BITS, 1, 0);
            if (pair)
                relax(2,
                      pair <= stream::NEAR_PAIR_MAX ? stream::NEAR_PAIR_BITS
                                                    : stream::FAR_PAIR_BITS,
                      1, pair);
            std::size_t length = stream::MIN_MATCH;
            for (std::size_t m = 0; m < found; ++m) {
                const unsigned distance = matches[m].distance;
                const unsigned high = stream::MATCH_PREFIX_BITS + stream::high_code_bits(distance);
                for (; length <= matches[m].length; ++length)
                    relax(length, high + LENGTH_BITS[length], length >= 17 ? 2 : 1, distance);
            }
        }
    }

    // The end mark, after the better of the states at the end.
    unsigned best = 0;
    std::uint32_t best_total = UNREACHED;
    for (unsigned s = 0; s < 2; ++s) {
        if (final_cost[s] == UNREACHED) continue;
        const unsigned t = final_rest[s] + stream::END_BITS;
        const std::uint32_t total = final_cost[s] + 1 + 2 * (t >> 4);
        if (total < best_total) {
            best_total = total;
            best = s;
        }
    }

    // Walk back from the end to the codes of the parse.
    std::vector<Kept> codes;
    for (std::size_t i = n, s = best; i > 0;) {
        const Kept& k = kept[2 * i + s];
        codes.push_back(k);
        s = k.from;
        i -= k.length;
    }
    StreamWriter w;
    std::size_t at = 0;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        if (it->length == 1)
            w.literal(data[at]);
        else
            w.copy(it->length, it->distance);
        at += it->length;
    }
    std::vector<std::uint8_t> out = w.finish();
    assert(out.size() == best_total + 2u);
    return out;
}

} // namespace korvex
