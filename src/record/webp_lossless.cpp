// SPDX-License-Identifier: MIT
// The VP8L bitstream: header, the colour-indexing transform with its
// palette, and the bundled pixels as literals and copies under canonical
// prefix codes.
#include "record/webp_lossless.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

namespace korvex::record {

namespace {

// The longest length that the 24 length symbols can express: prefix_of(4096) is symbol 23 with its
// ten extra bits all set.
constexpr int MAX_LENGTH = 4096;
constexpr int MIN_COPY = 3;
constexpr int HASH_BITS = 15;
constexpr int CHAIN_TRIES = 8;
constexpr int NUM_LENGTH_CODES = 24;
// Literals and copy lengths share one alphabet: 0 to 255 is a bundled pixel, 256 and up a length
// prefix.
constexpr int GREEN_SYMBOLS = 256 + NUM_LENGTH_CODES;
// Symbol 39 ends at distance code 2^20, which is a distance of 1048456 once the 120 short codes
// are taken off.
constexpr int DISTANCE_SYMBOLS = 40;
constexpr int CODE_LENGTH_SYMBOLS = 19;
// The order in which write_code sends the lengths of the code-length code. Zeros at its end are
// left out there, so the lengths placed last cost nothing when unused.
constexpr std::array<int, CODE_LENGTH_SYMBOLS> CODE_LENGTH_ORDER = {
    17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The first of the format's short distance codes: (dx, dy) back, code i + 1.
constexpr std::array<std::array<int, 2>, 24> NEAR = {
    {{0, 1}, {1, 0},  {1, 1}, {-1, 1}, {0, 2}, {2, 0},  {1, 2}, {-1, 2},
     {2, 1}, {-2, 1}, {2, 2}, {-2, 2}, {0, 3}, {3, 0},  {1, 3}, {-1, 3},
     {3, 1}, {-3, 1}, {2, 3}, {-2, 3}, {3, 2}, {-3, 2}, {0, 4}, {4, 0}}};

// Packs values least significant bit first: put(1, 1) then put(3, 2) leaves the bits 111. Bytes
// reach `out` four at a time, so the stream is complete only after finish().
class BitWriter {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // v must have no bits set from `bits` upwards: nothing is masked here, and stray ones would be
    // ORed into the values that follow.
    void put(std::uint32_t v, int bits) {
        acc_ |= static_cast<std::uint64_t>(v) << count_;
        count_ += bits;
        // Leaves count_ below 32 after each put, so a next value of up to 32 bits still fits in
        // the 64-bit accumulator.
        if (count_ >= 32) {
            const std::size_t at = out_.size();
            out_.resize(at + 4);
            const std::uint32_t low = static_cast<std::uint32_t>(acc_);
            out_[at] = static_cast<std::uint8_t>(low);
            out_[at + 1] = static_cast<std::uint8_t>(low >> 8);
            out_[at + 2] = static_cast<std::uint8_t>(low >> 16);
            out_[at + 3] = static_cast<std::uint8_t>(low >> 24);
            acc_ >>= 32;
            count_ -= 32;
        }
    }
    void finish() {
        while (count_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
        // The last byte may take count_ below zero: 3 bits left over end at -5. Its unused high
        // bits are zero.
        count_ = 0;
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// A prefix value (a length or a distance code, from 1) as its symbol and
// extra bits.
struct Prefix {
    int symbol, extra_bits;
    std::uint32_t extra;
};
// The symbol holds the top two bits of value - 1 and the extra bits hold the rest. For 10, v is 9
// (binary 1001): high is 3, second is 0, so symbol 6 with two extra bits of value 1. A value of 0
// would wrap round, hence codes from 1.
Prefix prefix_of(std::uint32_t value) {
    const std::uint32_t v = value - 1;
    if (v < 4) return {static_cast<int>(v), 0, 0};
    const int high = 31 - std::countl_zero(v);
    const int second = static_cast<int>(v >> (high - 1) & 1);
    const int extra_bits = high - 1;
    return {2 * high + second, extra_bits, v & ((1u << extra_bits) - 1)};
}

// Canonical prefix code lengths, at most max_length bits, for the counts
// (a complete code; two symbols at least get a length when any is used).
void code_lengths(std::span<const std::uint32_t> counts, int max_length,
                  std::span<std::uint8_t> lengths) {
    const int n = static_cast<int>(counts.size());
    std::fill(lengths.begin(), lengths.end(), 0);
    std::vector<std::uint32_t> c(counts.begin(), counts.end());
    // Each round builds a Huffman tree and keeps it if it is shallow enough. Later rounds shift
    // the original counts one bit further, and the low bit set keeps used symbols above zero: 1000
    // and 3 become 501 and 1. At worst all weights reach 1 and the tree is balanced, 9 deep for
    // 280 symbols, so the loop ends.
    for (int shift = 0;; ++shift) {
        struct Node {
            std::uint64_t weight;
            int left, right; // children, -1 for a leaf
            int symbol;
        };
        std::vector<Node> nodes;
        std::vector<int> leaves;
        for (int i = 0; i < n; ++i)
            if (c[static_cast<std::size_t>(i)] > 0) {
                leaves.push_back(static_cast<int>(nodes.size()));
                nodes.push_back({c[static_cast<std::size_t>(i)], -1, -1, i});
            }
        if (leaves.empty()) return;
        // A lone leaf is the root, at depth 0, which would read as an unused symbol. It is given
        // length 1 by hand, so `lengths` needs room for at least two symbols.
        if (leaves.size() == 1) {
            lengths[static_cast<std::size_t>(nodes[0].symbol)] = 1;
            // A second symbol makes the code complete.
            lengths[nodes[0].symbol == 0 ? 1u : 0u] = 1;
            return;
        }
        std::sort(leaves.begin(), leaves.end(), [&](int a, int b) {
            return nodes[static_cast<std::size_t>(a)].weight <
                   nodes[static_cast<std::size_t>(b)].weight;
        });
        // Two queues: the leaves in order, and the joined nodes as made.
        std::vector<int> joined;
        std::size_t li = 0, ji = 0;
        auto take = [&]() {
            // Joined weights are made in rising order, so the lightest node left is at the front
            // of one queue or the other. On a tie the leaf goes first, which keeps the tree
            // shallower.
            if (ji >= joined.size() ||
                (li < leaves.size() && nodes[static_cast<std::size_t>(leaves[li])].weight <=
                                           nodes[static_cast<std::size_t>(joined[ji])].weight))
                return leaves[li++];
            return joined[ji++];
        };
        for (std::size_t k = 1; k < leaves.size(); ++k) {
            const int a = take(), b = take();
            joined.push_back(static_cast<int>(nodes.size()));
            nodes.push_back({nodes[static_cast<std::size_t>(a)].weight +
                                 nodes[static_cast<std::size_t>(b)].weight,
                             a, b, -1});
        }
        // Depths from the root down.
        std::vector<int> depth(nodes.size(), 0);
        int deepest = 0;
        // A node is appended after both its children and the root comes last, so walking backwards
        // finds each node's depth already set.
        for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
            const Node& node = nodes[static_cast<std::size_t>(i)];
            if (node.left >= 0) {
                depth[static_cast<std::size_t>(node.left)] = depth[static_cast<std::size_t>(i)] + 1;
                depth[static_cast<std::size_t>(node.right)] =
                    depth[static_cast<std::size_t>(i)] + 1;
            } else {
                deepest = std::max(deepest, depth[static_cast<std::size_t>(i)]);
            }
        }
        if (deepest <= max_length) {
            for (const int leaf : leaves)
                lengths[static_cast<std::size_t>(nodes[static_cast<std::size_t>(leaf)].symbol)] =
                    static_cast<std::uint8_t>(depth[static_cast<std::size_t>(leaf)]);
            return;
        }
        // Too deep: flatten the counts and try again.
        for (int i = 0; i < n; ++i)
            if (counts[static_cast<std::size_t>(i)] > 0)
                c[static_cast<std::size_t>(i)] =
                    (counts[static_cast<std::size_t>(i)] >> (shift + 1)) | 1;
    }
}

// The codes of canonical lengths, bit-reversed to be written least
// significant bit first.
void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<int, 16> count{};
    for (const std::uint8_t l : lengths) ++count[l];
    // Unused symbols take no code; counted, they would push up the first code of length 1.
    count[0] = 0;
    std::array<int, 16> next{};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        // The first code of each length follows the last of the length before, with a zero
        // appended. Lengths 1, 2, 2 give first codes 0 and 2, so the three codes are 0, 10 and 11.
        code = (code + count[static_cast<std::size_t>(bits - 1)]) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l == 0) {
            codes[s] = 0;
            continue;
        }
        int c = next[static_cast<std::size_t>(l)]++;
        int r = 0;
        // Code 10 of length 2 comes out as 01, so BitWriter, which sends the low bit first, still
        // sends its leading 1 first.
        for (int i = 0; i < l; ++i, c >>= 1) r = r << 1 | (c & 1);
        codes[s] = static_cast<std::uint16_t>(r);
    }
}

// Both vectors are indexed by symbol. A symbol of length 0 writes no bits at all, which is how a
// code with a single symbol costs nothing per use.
struct PrefixCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    void put(BitWriter& bits, int symbol) const {
        bits.put(codes[static_cast<std::size_t>(symbol)],
                 lengths[static_cast<std::size_t>(symbol)]);
    }
};

// Builds the code for counts and writes its description.
PrefixCode write_code(BitWriter& bits, std::span<const std::uint32_t> counts) {
    const int n = static_cast<int>(counts.size());
    PrefixCode code;
    code.lengths.assign(counts.size(), 0);
    code.codes.assign(counts.size(), 0);
    std::array<int, 3> used{};
    int nused = 0;
    // Stops at the third used symbol, which is enough to rule out the short form. Symbols are
    // found in rising order, so the last one found is the largest.
    for (int i = 0; i < n && nused < 3; ++i)
        if (counts[static_cast<std::size_t>(i)] > 0) used[static_cast<std::size_t>(nused++)] = i;
    if (nused <= 2 && (nused == 0 || used[static_cast<std::size_t>(nused - 1)] < 256)) {
        // The short form: one or two symbols below 256.
        const int first = nused > 0 ? used[0] : 0;
        // The leading 1 marks the short form; the full form below starts with 0. With no symbol
        // used, symbol 0 is described, as a code must still be present in the stream.
        bits.put(1, 1);
        bits.put(nused == 2 ? 1 : 0, 1);
        // A first symbol of 0 or 1 is sent in one bit, others in eight; the bit before says which.
        if (first < 2) {
            bits.put(0, 1);
            bits.put(static_cast<std::uint32_t>(first), 1);
        } else {
            bits.put(1, 1);
            bits.put(static_cast<std::uint32_t>(first), 8);
        }
        // Two symbols get the one-bit codes 0 and 1. With one symbol the lengths stay 0, and put()
        // then writes nothing for it.
        if (nused == 2) {
            bits.put(static_cast<std::uint32_t>(used[1]), 8);
            code.lengths[static_cast<std::size_t>(first)] = 1;
            code.lengths[static_cast<std::size_t>(used[1])] = 1;
            code.codes[static_cast<std::size_t>(used[1])] = 1;
        }
        return code;
    }
    code_lengths(counts, 15, code.lengths);
    canonical_codes(code.lengths, code.codes);

    // The lengths, run-length coded with 16 (repeat the last non-zero), 17
    // and 18 (zeros).
    struct Run {
        std::uint8_t symbol, extra;
    };
    std::vector<Run> runs;
    // The format starts with 8 as the length to repeat, so a table whose first non-zero lengths
    // are 8 can use symbol 16 at once.
    int previous = 8;
    for (int i = 0; i < n;) {
        const int v = code.lengths[static_cast<std::size_t>(i)];
        int run = 1;
        while (i + run < n && code.lengths[static_cast<std::size_t>(i + run)] == v) ++run;
        i += run;
        if (v == 0) {
            // Symbol 18 covers 11 to 138 zeros and 17 covers 3 to 10. A run of 150 becomes 138 and
            // 12, both as 18, with extras 127 and 1.
            while (run >= 11) {
                const int r = std::min(run, 138);
                runs.push_back({18, static_cast<std::uint8_t>(r - 11)});
                run -= r;
            }
            if (run >= 3) {
                runs.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
            for (; run > 0; --run) runs.push_back({0, 0});
            continue;
        }
        // Symbol 16 repeats the last non-zero length, so a new length is written once first: seven
        // 5s become a 5 and a repeat of six. Zero runs leave `previous` alone, as they do in the
        // decoder.
        if (v != previous) {
            runs.push_back({static_cast<std::uint8_t>(v), 0});
            previous = v;
            --run;
        }
        while (run >= 3) {
            const int r = std::min(run, 6);
            runs.push_back({16, static_cast<std::uint8_t>(r - 3)});
            run -= r;
        }
        for (; run > 0; --run) runs.push_back({static_cast<std::uint8_t>(v), 0});
    }
    std::array<std::uint32_t, CODE_LENGTH_SYMBOLS> run_counts{};
    for (const Run& r : runs) ++run_counts[r.symbol];
    std::array<std::uint8_t, CODE_LENGTH_SYMBOLS> run_lengths{};
    std::array<std::uint16_t, CODE_LENGTH_SYMBOLS> run_codes{};
    // The limit is 7 because these lengths are themselves written in three bits each.
    code_lengths(run_counts, 7, run_lengths);
    canonical_codes(run_lengths, run_codes);
    // At least four lengths are sent, since the number goes out less 4; the most, 19, gives 15 and
    // just fills the four bits.
    int written = CODE_LENGTH_SYMBOLS;
    while (written > 4 && run_lengths[static_cast<std::size_t>(
                              CODE_LENGTH_ORDER[static_cast<std::size_t>(written - 1)])] == 0)
        --written;
    bits.put(0, 1);
    bits.put(static_cast<std::uint32_t>(written - 4), 4);
    for (int i = 0; i < written; ++i)
        bits.put(
            run_lengths[static_cast<std::size_t>(CODE_LENGTH_ORDER[static_cast<std::size_t>(i)])],
            3);
    bits.put(0, 1); // every symbol's length follows
    for (const Run& r : runs) {
        bits.put(run_codes[r.symbol], run_lengths[r.symbol]);
        // The widths match the ranges used above: 3 to 6 repeats in two bits, 3 to 10 zeros in
        // three, 11 to 138 zeros in seven.
        if (r.symbol == 16) bits.put(r.extra, 2);
        if (r.symbol == 17) bits.put(r.extra, 3);
        if (r.symbol == 18) bits.put(r.extra, 7);
    }
    return code;
}

// Compares eight bytes at a time while they fit within limit. The first differing byte is found
// from the zero bits before the first set bit of the XOR: on a little-endian host 17 of them,
// divided by 8, mean two more equal bytes. The two ranges may overlap.
int match_length(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            const std::uint64_t d = x ^ y;
            return n + (std::endian::native == std::endian::little ? std::countr_zero(d)
                                                                   : std::countl_zero(d)) /
                           8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Reads four bytes, so callers check that i + 4 <= n. The top 15 bits of the product index head_;
// a collision costs only time, as search compares the bytes themselves.
std::uint32_t hash_at(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 0x9E3779B1u) >> (32 - HASH_BITS);
}

} // namespace

// Turns packed_ into tokens_, taking the longest copy found at each position unless waiting one
// position pays. head_ holds the latest position with each hash and chain_ the one before it with
// the same hash, -1 ending a chain.
void LosslessCoder::find_copies(int xsize, int height) {
    const int n = xsize * height;
    const std::uint8_t* p = packed_.data();
    tokens_.clear();
    head_.assign(std::size_t{1} << HASH_BITS, -1);
    // Old entries need no clearing: chains are entered through head_, which is reset, and so pass
    // only through positions inserted in this call.
    chain_.resize(static_cast<std::size_t>(n));
    // The short code of each distance that has one.
    std::array<std::pair<int, int>, NEAR.size()> near{};
    for (std::size_t c = 0; c < NEAR.size(); ++c)
        near[c] = {NEAR[c][0] + NEAR[c][1] * xsize, static_cast<int>(c) + 1};
    auto distance_code = [&](int d) -> std::uint32_t {
        // With xsize 80, distance 80 gets code 1, distance 1 code 2 and distance 79 code 4. In a
        // narrow picture two offsets can be the same distance, and the earlier, smaller code wins.
        // Others are moved past the 120 codes reserved for near pixels.
        for (const auto& [dist, code] : near)
            if (dist == d) return static_cast<std::uint32_t>(code);
        return static_cast<std::uint32_t>(d + 120);
    };
    auto insert = [&](int i) {
        if (i + 4 > n) return;
        const std::uint32_t h = hash_at(p + i);
        chain_[static_cast<std::size_t>(i)] = head_[h];
        head_[h] = i;
    };
    // The longest copy for position i: the pixel to the left, the one
    // above, then the hash chain.
    auto search = [&](int i, int& best_distance) {
        const int limit = std::min(MAX_LENGTH, n - i);
        int best = 0;
        auto consider = [&](int d) {
            // Longer than the best only if equal where the best one ends.
            if (best >= limit || p[i + best] != p[i - d + best]) return;
            // The source may run into position i itself: at distance 1, a run of equal bytes is
            // one long copy of the byte before it.
            const int l = match_length(p + i, p + i - d, limit);
            if (l > best) {
                best = l;
                best_distance = d;
            }
        };
        // These two distances have the smallest codes and are tried first; a later candidate must
        // be strictly longer, so they win ties.
        if (i >= 1) consider(1);
        if (i >= xsize && best < limit) consider(xsize);
        if (best < 32 && i + 4 <= n) {
            // A position is searched before it is inserted, so c is below i and the distance is at
            // least 1.
            int c = head_[hash_at(p + i)];
            for (int tries = 0; c >= 0 && tries < CHAIN_TRIES && best < limit; ++tries) {
                const int d = i - c;
                if (d != 1 && d != xsize) consider(d);
                c = chain_[static_cast<std::size_t>(c)];
            }
        }
        return best;
    };
    auto literal = [&](int i) {
        tokens_.push_back({p[i], 0, 0, 0, 0, 0});
        insert(i);
    };
    int distance = 0;
    int best = n > 0 ? search(0, distance) : 0;
    for (int i = 0; i < n;) {
        // At the top of the loop, best and distance describe position i; each path that moves i
        // must refresh both. Copies of one or two bytes are written as literals.
        if (best < MIN_COPY) {
            literal(i);
            ++i;
            if (i < n) best = search(i, distance);
            continue;
        }
        // A longer copy one pixel on is worth a literal first.
        int from = 0; // the copy's first position not yet in the hash chains
        if (best < 64 && i + 1 < n) {
            insert(i);
            from = 1;
            int next_distance = 0;
            const int next = search(i + 1, next_distance);
            // The later copy must gain at least two: with 5 here, 6 at the next position is passed
            // over and 7 is taken.
            if (next > best + 1) {
                // Pushed directly, not through literal(), because i is already in its chain; a
                // second insert would make chain_[i] point to i itself.
                tokens_.push_back({p[i], 0, 0, 0, 0, 0});
                ++i;
                best = next;
                distance = next_distance;
                continue;
            }
        }
        const Prefix l = prefix_of(static_cast<std::uint32_t>(best));
        const Prefix d = prefix_of(distance_code(distance));
        // A copy of length 10 from the row above has length symbol 6 with extra 1 in two bits, and
        // distance code 1, which is symbol 0 with no extra bits. Its token symbol is therefore
        // 262.
        tokens_.push_back({static_cast<std::uint16_t>(256 + l.symbol),
                           static_cast<std::uint8_t>(l.extra_bits),
                           static_cast<std::uint8_t>(d.symbol),
                           static_cast<std::uint8_t>(d.extra_bits), l.extra, d.extra});
        // For a long copy only the first and last eight positions are entered, which keeps flat
        // areas quick. Beyond 32 the two groups can't overlap, so no position is inserted twice.
        if (best <= 32) {
            for (int k = from; k < best; ++k) insert(i + k);
        } else {
            for (int k = from; k < 8; ++k) insert(i + k);
            for (int k = best - 8; k < best; ++k) insert(i + k);
        }
        i += best;
        if (i < n) best = search(i, distance);
    }
}

// Maps each number through `entries` (or leaves it as it is) and puts 1 << width_bits of them in a
// byte, the leftmost in the low bits. Each row starts on a new byte. A mapped number must fit in
// pixel_bits, or it would spill into its neighbour.
void LosslessCoder::pack(const std::uint8_t* numbers, std::size_t stride, int width, int height,
                         int width_bits, int xsize, const std::uint8_t* entries) {
    std::array<std::uint8_t, 256> identity;
    std::iota(identity.begin(), identity.end(), 0);
    const std::uint8_t* e = entries ? entries : identity.data();
    const int per = 1 << width_bits;
    const int pixel_bits = 8 >> width_bits;
    // The zero fill matters to the last branch below, which ORs pixels in, and leaves the spare
    // bits of a row's last byte the same from picture to picture.
    packed_.assign(static_cast<std::size_t>(xsize) * height, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = numbers + static_cast<std::size_t>(y) * stride;
        std::uint8_t* dst = &packed_[static_cast<std::size_t>(y) * xsize];
        if (per == 1) {
            if (entries)
                for (int x = 0; x < width; ++x) dst[x] = e[src[x]];
            else
                std::memcpy(dst, src, static_cast<std::size_t>(width));
        } else if (per == 2) {
            int x = 0;
            for (; x + 2 <= width; x += 2)
                dst[x >> 1] = static_cast<std::uint8_t>(e[src[x]] | e[src[x + 1]] << 4);
            if (x < width) dst[x >> 1] = e[src[x]];
        } else {
            // With width_bits 2 a pixel has two bits and a byte four pixels: x = 6 goes to byte 1,
            // shifted by 4.
            for (int x = 0; x < width; ++x)
                dst[x >> width_bits] |=
                    static_cast<std::uint8_t>(e[src[x]] << ((x & (per - 1)) * pixel_bits));
        }
    }
}

// Writes a whole VP8L stream, reusing the tokens of the last picture when the bundled pixels are
// the same, so that a mere palette change skips the copy search. The palette has 1 to 256 entries
// with alpha in the top byte, then red, green and blue; width and height are 1 to 16384, as each
// is stored less one in 14 bits.
void LosslessCoder::encode(const std::uint8_t* numbers, std::size_t stride, int width, int height,
                           std::span<const std::uint32_t> palette, std::vector<std::uint8_t>& out,
                           bool again, const std::uint8_t* entries) {
    out.clear();
    BitWriter bits(out);
    const int colours = static_cast<int>(palette.size());
    bool alpha = false;
    for (const std::uint32_t c : palette) alpha |= (c >> 24) != 0xFF;
    // The format's signature byte; the three zero bits that end this header are its version.
    bits.put(0x2F, 8);
    bits.put(static_cast<std::uint32_t>(width - 1), 14);
    bits.put(static_cast<std::uint32_t>(height - 1), 14);
    bits.put(alpha ? 1 : 0, 1);
    bits.put(0, 3);

    // The colour-indexing transform and its palette, each entry the
    // difference from the one before.
    bits.put(1, 1);
    // Transform type 3 is colour indexing.
    bits.put(3, 2);
    bits.put(static_cast<std::uint32_t>(colours - 1), 8);
    {
        std::array<std::array<std::uint32_t, 256>, 4> counts{}; // green, red, blue, alpha
        std::vector<std::uint32_t> deltas(palette.size());
        std::uint32_t before = 0;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            std::uint32_t d = 0;
            // Each channel is subtracted modulo 256 without borrowing from the next: 0x10 after
            // 0x20 gives 0xF0, and the decoder's addition wraps back to 0x10.
            for (int shift = 0; shift < 32; shift += 8)
                d |= (((palette[i] >> shift) - (before >> shift)) & 0xFF) << shift;
            deltas[i] = d;
            before = palette[i];
            ++counts[0][d >> 8 & 0xFF];
            ++counts[1][d >> 16 & 0xFF];
            ++counts[2][d & 0xFF];
            ++counts[3][d >> 24];
        }
        bits.put(0, 1); // no colour cache
        // The palette is stored as a picture one row high. Its five codes must come in the order
        // green, red, blue, alpha, distance, and green's alphabet includes the length symbols
        // although only literals occur here.
        std::vector<std::uint32_t> green(GREEN_SYMBOLS, 0);
        std::copy(counts[0].begin(), counts[0].end(), green.begin());
        const PrefixCode g = write_code(bits, green);
        const PrefixCode r = write_code(bits, counts[1]);
        const PrefixCode b = write_code(bits, counts[2]);
        const PrefixCode a = write_code(bits, counts[3]);
        const std::array<std::uint32_t, DISTANCE_SYMBOLS> none{};
        (void)write_code(bits, none);
        for (const std::uint32_t d : deltas) {
            g.put(bits, static_cast<int>(d >> 8 & 0xFF));
            r.put(bits, static_cast<int>(d >> 16 & 0xFF));
            b.put(bits, static_cast<int>(d & 0xFF));
            a.put(bits, static_cast<int>(d >> 24));
        }
    }
    bits.put(0, 1); // no further transform

    // The pixels bundled: 8, 4 or 2 to a byte for 2, 4 or 16 colours.
    const int width_bits = colours <= 2 ? 3 : colours <= 4 ? 2 : colours <= 16 ? 1 : 0;
    // Rounds up, so a partly filled byte ends the row: five pixels at four to a byte take two
    // bytes.
    const int xsize = (width + (1 << width_bits) - 1) >> width_bits;
    // `again` skips even the bundling, on the caller's word that the pixels have not changed. It
    // is overruled when xsize differs, because the distances in tokens_ depend on the row length.
    if (!again || xsize != last_xsize_) {
        pack(numbers, stride, width, height, width_bits, xsize, entries);
        // The same bundled pixels as the last picture: the same literals
        // and copies.
        if (xsize != last_xsize_ || packed_ != last_packed_) {
            find_copies(xsize, height);
            // Swapped only after find_copies has read packed_. From here last_packed_ is the
            // picture that tokens_ describes, and the old buffer is reused by the next pack().
            std::swap(last_packed_, packed_);
            last_xsize_ = xsize;
        }
    }

    std::vector<std::uint32_t> green(GREEN_SYMBOLS, 0);
    std::array<std::uint32_t, DISTANCE_SYMBOLS> distance{};
    // The codes precede the pixels in the stream, so all tokens are counted before the first one
    // is written.
    for (const Token& t : tokens_) {
        ++green[t.symbol];
        if (t.symbol >= 256) ++distance[t.distance_symbol];
    }
    bits.put(0, 1); // no colour cache
    bits.put(0, 1); // one set of codes for the whole picture
    const PrefixCode g = write_code(bits, green);
    // A bundled pixel is carried in green alone. Red, blue and alpha are constant, and their
    // single-symbol codes add no bits per pixel.
    std::array<std::uint32_t, 256> single{};
    single[0] = 1;
    (void)write_code(bits, single); // red: 0
    (void)write_code(bits, single); // blue: 0
    std::array<std::uint32_t, 256> opaque{};
    opaque[255] = 1;
    (void)write_code(bits, opaque); // alpha
    const PrefixCode dcode = write_code(bits, distance);
    // The decoder expects this order: length symbol, its extra bits, distance symbol, its extra
    // bits. A literal is its green symbol alone.
    for (const Token& t : tokens_) {
        g.put(bits, t.symbol);
        if (t.symbol < 256) continue;
        bits.put(t.length_extra, t.length_bits);
        dcode.put(bits, t.distance_symbol);
        bits.put(t.distance_extra, t.distance_bits);
    }
    bits.finish();
}

} // namespace korvex::record
