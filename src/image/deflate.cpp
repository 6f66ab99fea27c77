// SPDX-License-Identifier: MIT
// The picture deflater: greedy matching against three candidates a
// position, blocks of dynamic Huffman codes (or stored), a zlib wrapper.
#include "image/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korvex {

namespace {

// Packs bytes into a zlib stream appended to the caller's vector. PictureDeflater::compress walks
// the input once, takes the longest match its candidates give at a position, and queues literals
// and matches as 32-bit symbols. When the queue is full or the input ends, write_block counts the
// symbols, gets code lengths from huffman_code_lengths, compares the coded size with storing, and
// writes the cheaper form through BitWriter. Counting and writing share the same length and
// distance mappings, so the estimate and the output agree. BitWriter keeps the vector longer than
// what is written, so it must be finished before the checksum is appended.
constexpr std::size_t MIN_MATCH = 3, MAX_MATCH = 258;
constexpr std::size_t WINDOW = 32768;
// A match of three bytes this far back or more costs more than the bytes.
constexpr std::size_t TOO_FAR = 4096;
// 14 bits give head_ 16384 slots; hash4 shifts its product down to this many bits, so the two must
// change together.
constexpr int HASH_BITS = 14;
// A block of 32768 symbols may stand for far more raw bytes, up to 32768 * 258 if all are matches,
// which is why write_stored has to split its input.
constexpr std::size_t BLOCK_SYMBOLS = std::size_t{1} << 15;
// The length of a stored block is a 16-bit field.
constexpr std::size_t STORED_MOST = 65535;

// A symbol: a literal byte, or MATCH | (length - 3) << 16 | distance.
constexpr std::uint32_t MATCH = 0x80000000u;

// Symbols 0-255 are literal bytes, 256 ends a block and 257-285 are match lengths. The 19 length
// codes are the lengths 0-15 and the three repeat symbols.
constexpr int LITERALS = 286, DISTANCES = 30, LENGTH_CODES = 19;
constexpr int END_OF_BLOCK = 256;
// Deflate allows 15 bits for a literal or distance code. The codes that carry the code lengths
// stop at 7, as their own lengths are sent in three bits.
constexpr int MOST_BITS = 15, MOST_LENGTH_BITS = 7;

// The length code (257...285) of a match length minus 3, and its extra bits.
struct Code {
    std::uint16_t symbol = 0;
    std::uint8_t extra_bits = 0;
    // Counted in the table's own units: length minus 3 for a length, distance minus 1 for a
    // distance.
    std::uint16_t base = 0; // what the extra bits add to
};

constexpr std::array<Code, 256> make_length_codes() {
    std::array<Code, 256> t{};
    for (unsigned l = 0; l < 256; ++l) {
        Code& c = t[l];
        if (l < 8) {
            c = {static_cast<std::uint16_t>(257 + l), 0, static_cast<std::uint16_t>(l)};
        } else if (l == 255) {
            // Length 258 has a code of its own with no extra bits. The general rule below would
            // give it 284 with five extra bits of 31.
            c = {285, 0, 255};
        } else {
            // Above 8 each power of two is split into four codes by the two bits after the top
            // one. Length 25 is l = 22: top = 4, extra = 2, symbol 257 + 12 + 1 = 270, base 20,
            // and the extra bits will hold 2.
            const int top = std::bit_width(l) - 1; // 3...7
            const int extra = top - 2;
            c.symbol = static_cast<std::uint16_t>(257 + 4 * (top - 1) + ((l >> extra) & 3));
            c.extra_bits = static_cast<std::uint8_t>(extra);
            c.base = static_cast<std::uint16_t>(l & ~((1u << extra) - 1));
        }
    }
    return t;
}
constexpr std::array<Code, 256> LENGTH_CODE = make_length_codes();

// The distance code (0...29) of a distance, its extra bits and base.
inline Code distance_code(std::uint32_t distance) {
    const std::uint32_t x = distance - 1;
    if (x < 4) return {static_cast<std::uint16_t>(x), 0, static_cast<std::uint16_t>(x)};
    // Here a power of two is split into two codes. Distance 100 is x = 99: top = 6, extra = 5,
    // symbol 12 + 1 = 13, base 96, and the extra bits will hold 3.
    const int top = std::bit_width(x) - 1; // 2...14
    const int extra = top - 1;
    return {static_cast<std::uint16_t>(2 * top + ((x >> extra) & 1)),
            static_cast<std::uint8_t>(extra), static_cast<std::uint16_t>(x & ~((1u << extra) - 1))};
}

// Bits written from the lowest up, as deflate packs them.
class BitWriter {
  public:
    // Writing starts after what the vector already holds, so the zlib header, or a PNG begun
    // before it, stays in place.
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) {}
    // Room for `bytes` more.
    void reserve(std::size_t bytes) {
        // put, align and bytes store without checking for room, so a caller reserves first. The 16
        // spare bytes take up the bits still pending and the padding of an align.
        if (out_.size() < at_ + bytes + 16) out_.resize(at_ + bytes + 16);
    }
    // The value must have no bits above the given count, or they would spoil the next ones. Fewer
    // than 32 bits are pending on entry, so 32 more still fit the 64-bit accumulator. put(1, 1)
    // then put(2, 2) leaves binary 101.
    void put(std::uint32_t value, int bits) {
        acc_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += bits;
        if (count_ >= 32) {
            const auto word = static_cast<std::uint32_t>(acc_);
            std::uint8_t* p = out_.data() + at_;
            // Stored byte by byte, lowest first, so the stream does not depend on the host's byte
            // order.
            p[0] = static_cast<std::uint8_t>(word);
            p[1] = static_cast<std::uint8_t>(word >> 8);
            p[2] = static_cast<std::uint8_t>(word >> 16);
            p[3] = static_cast<std::uint8_t>(word >> 24);
            at_ += 4;
            acc_ >>= 32;
            count_ -= 32;
        }
    }
    // To the next whole byte.
    void align() {
        // A partial byte goes out with its upper bits 0. With 11 bits pending, two bytes are
        // written and count_ ends at -5, hence the reset after the loop.
        for (; count_ > 0; count_ -= 8) {
            out_[at_++] = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
        }
        count_ = 0;
        acc_ = 0;
    }
    // Bytes as they are, once aligned.
    void bytes(const std::uint8_t* p, std::size_t n) {
        // An empty input may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n) std::memcpy(out_.data() + at_, p, n);
        at_ += n;
    }
    void finish() {
        align();
        // Cuts off the room reserved but not used; until then the vector's size says nothing about
        // the stream's length.
        out_.resize(at_);
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t at_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// The canonical codes of the lengths, bit-reversed for writing.
void make_codes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    std::array<int, MOST_BITS + 1> count{};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    // Unused symbols have length 0 and must not take up code space, or the first codes would be
    // shifted.
    count[0] = 0;
    std::array<std::uint32_t, MOST_BITS + 2> next{};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= MOST_BITS; ++bits) {
        // The first code of a length follows the last one of the length before, with a 0 appended.
        // Lengths 2, 1, 3, 3 give first codes 0, 10 and 110, so the four symbols get 10, 0, 110
        // and 111.
        code = (code + static_cast<std::uint32_t>(count[static_cast<std::size_t>(bits - 1)])) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (!len) {
            codes[s] = 0;
            continue;
        }
        // Symbols of equal length take consecutive codes in symbol order. A decoder rebuilds the
        // codes from the lengths by the same rule, so this order is part of the format.
        const std::uint32_t c = next[static_cast<std::size_t>(len)]++;
        std::uint32_t reversed = 0;
        // A Huffman code is read from its top bit, while put sends the lowest bit first; 110 is
        // therefore kept as 011.
        for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// The raw bytes as stored blocks; `last` marks the stream's final one.
void write_stored(BitWriter& bits, const std::uint8_t* raw, std::size_t n, bool last) {
    // A piece costs at most five bytes beyond its data: the three header bits with their padding,
    // and four bytes of length.
    bits.reserve(n + 5 * (n / STORED_MOST + 1));
    // The body runs once even for no bytes, since an empty stream still needs a final block.
    do {
        const std::size_t piece = std::min(n, STORED_MOST);
        n -= piece;
        // With 70000 bytes the pieces are 65535 and 4465, and just the second may carry the final
        // flag, because a decoder stops there.
        bits.put(last && n == 0 ? 1 : 0, 1);
        bits.put(0, 2);
        bits.align();
        // The length and its complement, low byte first; a decoder checks one against the other.
        const std::uint8_t header[4] = {
            static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(piece >> 8),
            static_cast<std::uint8_t>(~piece), static_cast<std::uint8_t>(~piece >> 8)};
        bits.bytes(header, 4);
        bits.bytes(raw, piece);
        raw += piece;
    } while (n > 0);
}

// One block of symbols (the raw bytes they stand for beside them) with its
// own codes, or stored when that is smaller.
void write_block(BitWriter& bits, const std::uint32_t* symbols, std::size_t count,
                 const std::uint8_t* raw, std::size_t raw_bytes, bool last) {
    std::array<std::uint32_t, LITERALS> lit_freq{};
    std::array<std::uint32_t, DISTANCES> dist_freq{};
    std::uint64_t extra = 0; // the extra bits of the lengths and distances
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = symbols[i];
        if (!(s & MATCH)) {
            ++lit_freq[s];
            continue;
        }
        // Bits 16-23 hold the length minus 3 and the low 16 bits the distance, which is at most
        // 32768 and so never reaches them.
        const Code& l = LENGTH_CODE[(s >> 16) & 0xFF];
        const Code d = distance_code(s & 0xFFFF);
        ++lit_freq[l.symbol];
        ++dist_freq[d.symbol];
        extra += l.extra_bits + d.extra_bits;
    }
    // The end mark is not among the symbols but is written once per block, so it needs a code.
    // This also keeps lits at 257 or more below.
    lit_freq[END_OF_BLOCK] = 1;
    std::array<std::uint8_t, LITERALS + DISTANCES> lengths{};
    std::uint8_t* lit_len = lengths.data();
    std::uint8_t* dist_len = lengths.data() + LITERALS;
    huffman_code_lengths(lit_freq, MOST_BITS, {lit_len, LITERALS});
    huffman_code_lengths(dist_freq, MOST_BITS, {dist_len, DISTANCES});
    // Trailing unused symbols need not be sent, but the format has no way to announce fewer than
    // 257 literal and 1 distance lengths.
    int lits = LITERALS, dists = DISTANCES;
    while (lits > 257 && !lit_len[lits - 1]) --lits;
    while (dists > 1 && !dist_len[dists - 1]) --dists;

    // The code lengths in a row, run-length coded: 16 repeats the last
    // 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
    std::array<std::uint8_t, LITERALS + DISTANCES> all{};
    // Literal and distance lengths form one sequence, so a run may pass from the first list into
    // the second.
    std::copy(lit_len, lit_len + lits, all.begin());
    std::copy(dist_len, dist_len + dists, all.begin() + lits);
    const int total = lits + dists;
    struct LengthSymbol {
        std::uint8_t symbol, extra;
    };
    std::array<LengthSymbol, LITERALS + DISTANCES> runs{};
    int nruns = 0;
    std::array<std::uint32_t, LENGTH_CODES> len_freq{};
    for (int i = 0; i < total;) {
        const std::uint8_t v = all[static_cast<std::size_t>(i)];
        int run = 1;
        while (i + run < total && all[static_cast<std::size_t>(i + run)] == v) ++run;
        int left = run;
        if (v == 0) {
            // 150 zeros become symbol 18 for 138 (extra 127) and symbol 18 for 12 (extra 1).
            while (left >= 11) {
                const int k = std::min(left, 138);
                runs[static_cast<std::size_t>(nruns++)] = {18, static_cast<std::uint8_t>(k - 11)};
                left -= k;
            }
            if (left >= 3) {
                runs[static_cast<std::size_t>(nruns++)] = {17, static_cast<std::uint8_t>(left - 3)};
                left = 0;
            }
        } else {
            // Symbol 16 copies the length before it, so the value itself has to go first. Nine 5s
            // become a 5, a 16 for six more, and two plain 5s.
            runs[static_cast<std::size_t>(nruns++)] = {v, 0};
            --left;
            while (left >= 3) {
                const int k = std::min(left, 6);
                runs[static_cast<std::size_t>(nruns++)] = {16, static_cast<std::uint8_t>(k - 3)};
                left -= k;
            }
        }
        // One or two left over are below the shortest repeat and go out one by one.
        for (; left > 0; --left) runs[static_cast<std::size_t>(nruns++)] = {v, 0};
        i += run;
    }
    for (int r = 0; r < nruns; ++r) ++len_freq[runs[static_cast<std::size_t>(r)].symbol];
    std::array<std::uint8_t, LENGTH_CODES> len_len{};
    huffman_code_lengths(len_freq, MOST_LENGTH_BITS, len_len);
    // The format's fixed sending order; zero lengths at its end are dropped, down to four sent.
    static constexpr std::uint8_t ORDER[LENGTH_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
    int lens_sent = LENGTH_CODES;
    while (lens_sent > 4 && !len_len[ORDER[lens_sent - 1]]) --lens_sent;

    // What the block takes in bits, against storing it.
    std::uint64_t size = 3 + 14 + 3 * static_cast<std::uint64_t>(lens_sent) + extra;
    for (int r = 0; r < nruns; ++r) {
        const std::uint8_t s = runs[static_cast<std::size_t>(r)].symbol;
        // The repeat symbols carry 2, 3 and 7 extra bits, the same widths as written below.
        size += len_len[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
    }
    for (int s = 0; s < LITERALS; ++s)
        size += std::uint64_t{lit_freq[static_cast<std::size_t>(s)]} * lit_len[s];
    for (int s = 0; s < DISTANCES; ++s)
        size += std::uint64_t{dist_freq[static_cast<std::size_t>(s)]} * dist_len[s];
    // Both sides are in bytes, and the 8 added makes a near tie go to storing. For 100 raw bytes
    // the right side is 105, so the coded block must stay below 97 whole bytes.
    if (size / 8 + 8 >= raw_bytes + 5 * (raw_bytes / STORED_MOST + 1)) {
        write_stored(bits, raw, raw_bytes, last);
        return;
    }

    bits.reserve(size / 8 + 8);
    std::array<std::uint16_t, LITERALS> lit_code{};
    std::array<std::uint16_t, DISTANCES> dist_code{};
    std::array<std::uint16_t, LENGTH_CODES> len_code{};
    make_codes(lit_len, LITERALS, lit_code.data());
    make_codes(dist_len, DISTANCES, dist_code.data());
    make_codes(len_len.data(), LENGTH_CODES, len_code.data());
    bits.put(last ? 1 : 0, 1);
    bits.put(2, 2); // dynamic Huffman codes
    // The three counts are sent less their minimum, which is why the trimming above must stop at
    // 257, 1 and 4.
    bits.put(static_cast<std::uint32_t>(lits - 257), 5);
    bits.put(static_cast<std::uint32_t>(dists - 1), 5);
    bits.put(static_cast<std::uint32_t>(lens_sent - 4), 4);
    for (int i = 0; i < lens_sent; ++i) bits.put(len_len[ORDER[i]], 3);
    for (int r = 0; r < nruns; ++r) {
        const LengthSymbol& ls = runs[static_cast<std::size_t>(r)];
        bits.put(len_code[ls.symbol], len_len[ls.symbol]);
        if (ls.symbol == 16) bits.put(ls.extra, 2);
        if (ls.symbol == 17) bits.put(ls.extra, 3);
        if (ls.symbol == 18) bits.put(ls.extra, 7);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = symbols[i];
        if (!(s & MATCH)) {
            bits.put(lit_code[s], lit_len[s]);
            continue;
        }
        const std::uint32_t l = (s >> 16) & 0xFF;
        const Code& lc = LENGTH_CODE[l];
        bits.put(lit_code[lc.symbol], lit_len[lc.symbol]);
        if (lc.extra_bits) bits.put(l - lc.base, lc.extra_bits);
        const Code dc = distance_code(s & 0xFFFF);
        bits.put(dist_code[dc.symbol], dist_len[dc.symbol]);
        if (dc.extra_bits) bits.put((s & 0xFFFF) - 1 - dc.base, dc.extra_bits);
    }
    bits.put(lit_code[END_OF_BLOCK], lit_len[END_OF_BLOCK]);
}

// How many bytes at a equal those at b, up to limit.
inline std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    // Whole words are read while they lie within the limit, so nothing past the input is touched.
    // The two ranges may overlap, as they do at distance 1.
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        // On a little-endian host the lowest differing bit lies in the first differing byte: bit
        // 19 gives 19 / 8 = 2 more equal bytes. Other hosts leave the loop and find it byte by
        // byte.
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Needs four readable bytes at p. Different bytes may share a slot, so a hit still has to be
// compared.
inline std::uint32_t hash4(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 0x9E3779B1u) >> (32 - HASH_BITS);
}

} // namespace

void huffman_code_lengths(std::span<const std::uint32_t> frequencies, int limit,
                          std::span<std::uint8_t> lengths) {
    const std::uint32_t* freq = frequencies.data();
    const int n = static_cast<int>(std::min(frequencies.size(), lengths.size()));
    std::array<int, LITERALS> used{};
    int m = 0;
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (freq[s]) used[static_cast<std::size_t>(m++)] = s;
    }
    // A tree needs two leaves. If symbol 5 alone is used, 5 and 0 both get one bit; if none is, as
    // for the distances of a block without matches, 0 and 1 do.
    if (m < 2) {
        const int a = m ? used[0] : 0;
        lengths[a] = 1;
        lengths[a == 0 ? 1 : 0] = 1;
        return;
    }
    // Ties are broken by symbol number, so the order, and with it the output, does not depend on
    // how std::sort treats equals.
    std::sort(used.begin(), used.begin() + m,
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    // The tree by the two-queue method: leaves in order of weight, then the
    // inner nodes in the order made (their weights never fall).
    std::array<std::uint64_t, 2 * LITERALS> weight{};
    std::array<int, 2 * LITERALS> parent{};
    for (int i = 0; i < m; ++i)
        weight[static_cast<std::size_t>(i)] = freq[used[static_cast<std::size_t>(i)]];
    int leaf = 0, inner = m, made = m;
    // Gives the lighter head of the two queues. On a tie the leaf goes first, which keeps the tree
    // shallow.
    const auto lightest = [&]() {
        if (leaf < m && (inner >= made || weight[static_cast<std::size_t>(leaf)] <=
                                              weight[static_cast<std::size_t>(inner)]))
            return leaf++;
        return inner++;
    };
    // m leaves take m - 1 merges. Weights 1, 1, 2, 4 merge to 2, 4 and 8, which gives depths 3, 3,
    // 2 and 1.
    for (int k = 0; k < m - 1; ++k) {
        const int a = lightest(), b = lightest();
        weight[static_cast<std::size_t>(made)] =
            weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
        parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
        ++made;
    }
    // Depths from the root (the last node made) down; each leaf's depth
    // counted, those past 31 with 31 (cut to the limit below anyway).
    std::array<int, 2 * LITERALS> depth{};
    std::array<int, 33> count{};
    depth[static_cast<std::size_t>(made - 1)] = 0;
    // A parent is always made after its children, so going down the numbers finds its depth
    // already set.
    for (int node = made - 2; node >= 0; --node) {
        depth[static_cast<std::size_t>(node)] =
            depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(node)])] + 1;
        if (node < m)
            ++count[static_cast<std::size_t>(std::min(depth[static_cast<std::size_t>(node)], 31))];
    }
    // Too long codes: all cut to the limit, then codes at the limit made
    // longer one by one where a shorter one splits, until the lengths fit
    // (Kraft's sum exactly one).
    for (int len = limit + 1; len <= 31; ++len) {
        count[static_cast<std::size_t>(limit)] += count[static_cast<std::size_t>(len)];
        count[static_cast<std::size_t>(len)] = 0;
    }
    // Kraft's sum in units of the longest code: a code of len bits takes 2^(limit - len) of the
    // 2^limit available.
    std::uint64_t total = 0;
    for (int len = limit; len > 0; --len)
        total += static_cast<std::uint64_t>(count[static_cast<std::size_t>(len)]) << (limit - len);
    // A round drops one code at the limit and turns one shorter code into two a bit longer, so the
    // number of codes stays and the sum falls by one. With limit 3 and counts 1, 1, 3 the sum is 4
    // + 2 + 3 = 9; one round leaves counts 1, 0, 4 and the sum 8.
    while (total != std::uint64_t{1} << limit) {
        --count[static_cast<std::size_t>(limit)];
        for (int len = limit - 1; len > 0; --len)
            if (count[static_cast<std::size_t>(len)]) {
                --count[static_cast<std::size_t>(len)];
                count[static_cast<std::size_t>(len + 1)] += 2;
                break;
            }
        --total;
    }
    // The least frequent symbols take the longest codes.
    int next = 0;
    // used is sorted by rising frequency, so handing out lengths from the limit down gives the
    // rarest symbols the longest codes.
    for (int len = limit; len > 0; --len)
        for (int c = 0; c < count[static_cast<std::size_t>(len)]; ++c)
            lengths[used[static_cast<std::size_t>(next++)]] = static_cast<std::uint8_t>(len);
}

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
    constexpr std::uint32_t MOD = 65521;
    constexpr std::size_t MOST = 5552; // the longest stretch whose sums fit 32 bits
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n > 0) {
        std::size_t k = std::min(n, MOST);
        n -= k;
        // Eight bytes at a time, as sums that do not wait on each other:
        // b gains 8a and each byte weighted by how many sums it reaches.
        for (; k >= 8; k -= 8, p += 8) {
            const std::uint32_t sum = p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
            const std::uint32_t weighted = 8u * p[0] + 7u * p[1] + 6u * p[2] + 5u * p[3] +
                                           4u * p[4] + 3u * p[5] + 2u * p[6] + p[7];
            // b has to be updated first, as it needs the value a had before these eight bytes.
            b += 8 * a + weighted;
            a += sum;
        }
        // 5552 is a multiple of 8, so this loop has work just in the last stretch.
        for (; k > 0; --k) {
            a += *p++;
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return b << 16 | a;
}

void PictureDeflater::compress(std::span<const std::uint8_t> data, std::size_t row_bytes,
                               std::vector<std::uint8_t>& out) {
    out.push_back(0x78); // deflate, a 32 KiB window
    // Read as one number, 0x7801 = 30721 = 31 * 991; zlib requires a multiple of 31.
    out.push_back(0x01); // no dictionary, the check bits
    // Positions from an earlier call mean nothing in this data, so the table is emptied; -1 marks
    // a slot without a position.
    head_.assign(std::size_t{1} << HASH_BITS, -1);
    symbols_.resize(BLOCK_SYMBOLS);
    // Deflate cannot express a distance beyond 32768, so for longer rows the row candidate is
    // switched off.
    if (row_bytes > WINDOW) row_bytes = 0;
    BitWriter bits(out);
    const std::uint8_t* d = data.data();
    const std::size_t n = data.size();
    std::size_t i = 0, block_start = 0, count = 0;
    // The loop below does not run for empty input, so the final block is written here.
    if (n == 0) write_stored(bits, d, 0, true);
    while (i < n) {
        const std::size_t limit = std::min(MAX_MATCH, n - i);
        std::size_t best = 0, distance = 0;
        if (limit >= MIN_MATCH) {
            // A match may overlap the bytes it produces: 259 equal bytes become one literal and
            // one match of 258 at distance 1.
            if (i >= 1) {
                best = match_length(d + i, d + i - 1, limit);
                distance = 1;
            }
            if (row_bytes > 1 && i >= row_bytes && best < limit) {
                const std::size_t len = match_length(d + i, d + i - row_bytes, limit);
                // On equal lengths the candidate found first stays, here the distance of 1.
                if (len > best) {
                    best = len;
                    distance = row_bytes;
                }
            }
            if (limit >= 4) {
                const std::uint32_t h = hash4(d + i);
                const std::int32_t seen = head_[h];
                // The slot is taken over whether or not its old position is of use. Positions
                // skipped inside a match are never entered.
                head_[h] = static_cast<std::int32_t>(i);
                // Wraps around when seen is -1, but back is not used before seen >= 0 has been
                // tested.
                const std::size_t back = i - static_cast<std::size_t>(seen);
                if (best < limit && seen >= 0 && back <= WINDOW && back != 1 && back != row_bytes) {
                    const std::size_t len = match_length(d + i, d + seen, limit);
                    if (len > best) {
                        best = len;
                        distance = back;
                    }
                }
            }
            if (best == MIN_MATCH && distance >= TOO_FAR) best = 0;
        }
        if (best >= MIN_MATCH) {
            // Length 25 at distance 100 is stored as 0x80160064.
            symbols_[count++] = MATCH | static_cast<std::uint32_t>(best - MIN_MATCH) << 16 |
                                static_cast<std::uint32_t>(distance);
            i += best;
        } else {
            symbols_[count++] = d[i++];
        }
        // If the input ends just as the queue fills, this block is the final one and the call
        // after the loop finds count at 0, so exactly one block carries the flag.
        if (count == BLOCK_SYMBOLS) {
            write_block(bits, symbols_.data(), count, d + block_start, i - block_start, i == n);
            block_start = i;
            count = 0;
        }
    }
    if (count) write_block(bits, symbols_.data(), count, d + block_start, i - block_start, true);
    // Must come before the checksum, since push_back appends at the vector's end and not where the
    // bits stop.
    bits.finish();
    // Taken over the uncompressed data and sent high byte first, unlike the fields inside the
    // deflate blocks.
    const std::uint32_t check = adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(check >> shift));
}

} // namespace korvex
