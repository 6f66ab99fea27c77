// SPDX-License-Identifier: MIT
// The cruncher: round trips at every limit of the codes, the match finder
// against a plain search, and the parse against an exhaustive search.
#include "archive/stream_format.h"
#include "authoring/crunch.h"
#include "authoring/match_finder.h"
#include "stream_check.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvex::test {
namespace {

// Tests crunch in three ways: its output must unpack to the input, the match finder must agree
// with a plain search, and stream sizes must equal the smallest possible. random_bytes gives the
// same data for the same seed, and a small alphabet makes repeats frequent. Two references supply
// the smallest size: smallest_by_enumeration writes out every parse of tiny data, and Exhaustive
// searches longer data with remembered results. Both take their costs from StreamWriter, which has
// its own round-trip test here.
Bytes random_bytes(std::size_t n, unsigned alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng() % alphabet);
    return out;
}

// Expects a < b, so checking b against the end covers both. The two stretches may overlap: in
// "aaaa" with a = 0 and b = 1 the result is 3, as in a copy that reads its own output.
std::size_t common_length(const Bytes& d, std::size_t a, std::size_t b, std::size_t cap) {
    std::size_t n = 0;
    while (n < cap && b + n < d.size() && d[a + n] == d[b + n]) ++n;
    return n;
}

TEST(Crunch, EveryCodableCopyRoundTrips) {
    // The values sit on both sides of the limits, such as 2304 and 2305 for pairs or 8192 and 8193
    // for longer copies.
    const unsigned distances[] = {1,    2,    255,  256,  257,  511,  512,  513,  1024, 1025,
                                  2048, 2049, 2304, 2305, 4096, 4097, 8191, 8192, 8193};
    const unsigned lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 271, 272, 273};
    for (unsigned distance : distances)
        for (unsigned length : lengths) {
            // The rule is spelled out here so that copy_codable is checked against something
            // independent: pairs reach back 2 to 2304 bytes, lengths 3 to 272 up to 8192, and
            // lengths 1 and 273 have no code.
            const bool codable = (length == 2 && distance >= 2 && distance <= 2304) ||
                                 (length >= 3 && length <= 272 && distance <= 8192);
            ASSERT_EQ(copy_codable(length, distance), codable) << length << " from " << distance;
            if (!codable) continue;
            StreamWriter w;
            // Exactly `distance` literals come first, so the copy starts from the very first byte,
            // the farthest it can reach.
            Bytes expect = random_bytes(distance, 200, distance);
            for (std::uint8_t b : expect) w.literal(b);
            w.copy(length, distance);
            // Appending one byte at a time gives the right result when the length exceeds the
            // distance: distance 1 and length 5 repeat the last byte five times.
            for (unsigned i = 0; i < length; ++i)
                expect.push_back(expect[expect.size() - distance]);
            // Measured before finish, so the end mark's bits, and its one data byte below, are
            // added by hand.
            const std::size_t bits = w.bits() + stream::END_BITS;
            const std::size_t data = w.data_bytes() + 1;
            const Bytes s = w.finish();
            EXPECT_EQ(s.size(), stream_size(data, bits));
            EXPECT_EQ(unpack(s), expect) << length << " from " << distance;
        }
}

TEST(Crunch, RoundTripsAtTheLimitsOfDistanceAndLength) {
    // Random bytes with one repeat of each length at each distance: the
    // cruncher must find it where it can reach it and never copy beyond reach.
    const unsigned distances[] = {256,  257,  512,  513,  1024, 1025, 2048,
                                  2049, 2304, 2305, 4096, 4097, 8192, 8193};
    const unsigned lengths[] = {2, 3, 8, 9, 16, 17, 272, 273};
    for (unsigned distance : distances)
        for (unsigned length : lengths) {
            // The 600 extra bytes leave room for the longest repeat, which ends at distance + 373.
            // Each pair of distance and length gets its own seed.
            Bytes data = random_bytes(distance + 600, 256, distance * 1000 + length);
            std::copy_n(data.begin() + 100, length, data.begin() + 100 + distance);
            const Bytes s = crunch(data);
            ASSERT_EQ(unpack(s), data) << length << " from " << distance;
            // A reachable repeat of 3 or more bytes is taken: the stream is smaller than all
            // literals.
            const std::size_t literal_size = stream_size(data.size() + 1, data.size() + 3);
            // Pairs and repeats beyond 8192 are only checked for the round trip.
            if (distance <= 8192 && length >= 3) {
                // The bound grows with the repeat: a length of 3 must save more than 1 byte, a
                // length of 272 more than 136.
                EXPECT_LT(s.size(), literal_size - length / 2) << length << " from " << distance;
            }
        }
}

TEST(Crunch, RoundTripsOfAssortedData) {
    // Runs from nothing at all to inputs longer than 64 KiB, and from a single repeated value to
    // random bytes that hardly pack.
    std::vector<Bytes> inputs = {{},
                                 {0},
                                 {0, 0},
                                 Bytes(3, 7),
                                 Bytes(100000, 0),
                                 sample_text(70000, 5),
                                 random_bytes(20000, 256, 1),
                                 random_bytes(20000, 2, 2)};
    Bytes ramp(70000);
    // The low byte counts up, but the pattern shifts every 512 bytes: position 0 gives 0 and
    // position 512 gives 1. Repeats are therefore plentiful nearby and altered farther back.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
    inputs.push_back(ramp);
    for (const Bytes& data : inputs) {
        const Bytes s = crunch(data);
        EXPECT_EQ(unpack(s, data.size()), data) << data.size() << " bytes";
        EXPECT_EQ(crunch(data), s) << "not deterministic";
        // The default threading and the single thread must agree byte for byte, not only in size.
        EXPECT_EQ(crunch(data, Threading::Single), s) << "the second thread changes the stream";
    }
    // Empty input still gives a complete stream that holds just the end mark.
    EXPECT_EQ(crunch({}), hex("00 00 FF"));
}

TEST(MatchFinder, FindsTheNearestDistanceForEveryLength) {
    // Against a plain search over every distance, on data with many equal
    // texts, on a run, and over more than the 8,192-byte reach.
    std::vector<Bytes> inputs = {random_bytes(3000, 2, 11), random_bytes(3000, 4, 12),
                                 Bytes(700, 'z'), random_bytes(12000, 3, 13)};
    Bytes periodic = random_bytes(400, 3, 14);
    // After 400 random bytes the text repeats with a period of 97, which gives long matches at
    // that distance and its multiples.
    for (int i = 0; i < 2000; ++i) periodic.push_back(periodic[periodic.size() - 97]);
    inputs.push_back(periodic);
    for (const Bytes& d : inputs) {
        MatchFinder finder(d);
        // Room for one match per length is enough, since the lengths found at a position strictly
        // increase.
        Match found[stream::MAX_MATCH];
        // Every position is visited in order, including the first, where there is nothing to
        // match.
        for (std::size_t i = 0; i < d.size(); ++i) {
            const std::size_t count = finder.find(i, found);
            std::vector<Match> expect;
            unsigned pair = 0;
            std::size_t best = 2; // matches from 3 bytes; pairs have their own distance
            for (std::size_t dist = 1; dist <= std::min<std::size_t>(i, stream::MAX_DISTANCE);
                 ++dist) {
                const std::size_t len = common_length(d, i - dist, i, stream::MAX_MATCH);
                // Distances are tried from the nearest, and one is listed only if it matches
                // longer than all before it. If distance 5 gives 4 bytes, distance 9 with 4 bytes
                // is dropped, but distance 12 with 6 is listed.
                if (len > best) {
                    best = len;
                    expect.push_back(
                        {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)});
                }
                // Keeps the first hit, which is the nearest. Distance 1 is passed over because a
                // pair has no code for it.
                if (!pair && len >= 2 && dist >= 2 && dist <= stream::FAR_PAIR_MAX)
                    pair = static_cast<unsigned>(dist);
            }
            ASSERT_EQ(count, expect.size()) << "at " << i << " of " << d.size();
            for (std::size_t m = 0; m < count; ++m) {
                ASSERT_EQ(found[m].length, expect[m].length) << "at " << i;
                ASSERT_EQ(found[m].distance, expect[m].distance) << "at " << i;
            }
            ASSERT_EQ(finder.pair_distance(), pair) << "at " << i;
        }
    }
}

// The smallest stream size for data, by an exhaustive search over every
// code at every distance, each code's cost measured by the writer.
class Exhaustive {
  public:
    // Stores only the longest match at each distance; best tries the shorter lengths itself. The
    // memo has 16 slots per position, one for each number of bits already used in the current
    // word.
    explicit Exhaustive(const Bytes& d)
        : d_(d), memo_(16 * (d.size() + 1), UNKNOWN), repeats_(d.size()) {
        for (std::size_t i = 0; i < d.size(); ++i)
            for (std::size_t dist = 1; dist <= std::min<std::size_t>(i, stream::MAX_DISTANCE);
                 ++dist)
                if (const std::size_t len = common_length(d, i - dist, i, stream::MAX_MATCH);
                    len >= 2)
                    repeats_[i].push_back(
                        {static_cast<unsigned>(dist), static_cast<unsigned>(len)});
    }

    // The first word exists before any code is written, and best counts only the words that follow
    // a full one.
    std::size_t smallest() { return best(0, 0) + 2; } // 2: the first word

  private:
    static constexpr std::size_t UNKNOWN = ~std::size_t{0};

    struct Cost {
        unsigned bits, bytes;
    };
    Cost cost(unsigned length, unsigned distance) {
        // Length and distance together give a unique slot, so each copy code is written and
        // measured once.
        Cost& c = costs_[length * (stream::MAX_DISTANCE + 1) + distance];
        // Zero can mean "not measured yet" because a copy takes at least one bit.
        if (c.bits == 0) {
            StreamWriter w;
            w.copy(length, distance);
            c = {static_cast<unsigned>(w.bits()), static_cast<unsigned>(w.data_bytes())};
        }
        return c;
    }

    // Bytes from position i with r bits in the current word: data bytes plus
    // two for every word that fills up, the end mark included.
    std::size_t best(std::size_t i, unsigned r) {
        // This reference stays valid through the recursion below, since memo_ is never resized
        // after construction.
        std::size_t& m = memo_[16 * i + r];
        if (m != UNKNOWN) return m;
        auto step = [&](Cost c, std::size_t next) {
            // With 14 bits used and a code of 5, t is 19: one word fills, costing 2 bytes, and the
            // next code starts at bit 3.
            const unsigned t = r + c.bits;
            return c.bytes + 2 * (t / 16) + (next == SIZE_MAX ? 0 : best(next, t % 16));
        };
        // SIZE_MAX marks that nothing follows the end mark, which stops the recursion.
        if (i == d_.size()) return m = step({stream::END_BITS, 1}, SIZE_MAX);
        // A literal is possible at every position before the end, so there is always a result for
        // the copies to improve on.
        std::size_t result = step({1, 1}, i + 1);
        for (const auto& [dist, len] : repeats_[i])
            for (unsigned n = 2; n <= len; ++n)
                if (copy_codable(n, dist)) result = std::min(result, step(cost(n, dist), i + n));
        return m = result;
    }

    // Held by reference, so the data has to outlive this object.
    const Bytes& d_;
    std::vector<std::size_t> memo_;
    // The entries start zeroed, which cost relies on to tell the unmeasured ones.
    std::vector<Cost> costs_ =
        std::vector<Cost>((stream::MAX_MATCH + 1) * (stream::MAX_DISTANCE + 1));
    std::vector<std::vector<std::pair<unsigned, unsigned>>>
        repeats_; // (distance, length) per position
};

// Every parse of tiny data, written out by the writer and measured.
std::size_t smallest_by_enumeration(const Bytes& d) {
    std::size_t best = SIZE_MAX;
    std::vector<std::pair<unsigned, unsigned>> codes; // (length, distance); length 1: literal
    // The lambda receives itself as `self`, because it cannot name itself while it is being
    // defined.
    auto go = [&](auto&& self, std::size_t i) -> void {
        if (i == d.size()) {
            // The codes now cover all of d, so this parse is replayed through a fresh writer for
            // its real size.
            StreamWriter w;
            std::size_t at = 0;
            for (auto [n, dist] : codes) {
                if (n == 1)
                    w.literal(d[at]);
                else
                    w.copy(n, dist);
                at += n;
            }
            const Bytes s = w.finish();
            // Every parse has to unpack correctly, not just the smallest.
            EXPECT_EQ(unpack(s), d);
            best = std::min(best, s.size());
            return;
        }
        // Each choice is pushed, followed to the end and popped, so codes is unchanged for the
        // next one. The number of parses grows very fast with the length, which limits this search
        // to tiny data.
        codes.push_back({1, 0});
        self(self, i + 1);
        codes.pop_back();
        for (std::size_t dist = 1; dist <= i; ++dist)
            for (std::size_t n = 2; n <= common_length(d, i - dist, i, stream::MAX_MATCH); ++n)
                if (copy_codable(static_cast<unsigned>(n), static_cast<unsigned>(dist))) {
                    codes.push_back({static_cast<unsigned>(n), static_cast<unsigned>(dist)});
                    self(self, i + n);
                    codes.pop_back();
                }
    };
    go(go, 0);
    return best;
}

TEST(Crunch, IsOptimalOnTinyInputs) {
    // Every parse of every string of up to 7 letters over {a, b}, and a few longer ones.
    std::vector<Bytes> inputs;
    // This makes 255 strings, the empty one included. Bit i chooses letter i: n = 3 with bits = 5
    // gives "bab".
    for (std::size_t n = 0; n <= 7; ++n)
        for (unsigned bits = 0; bits < (1u << n); ++bits) {
            Bytes d(n);
            for (std::size_t i = 0; i < n; ++i)
                d[i] = static_cast<std::uint8_t>('a' + ((bits >> i) & 1));
            inputs.push_back(d);
        }
    inputs.push_back(text_bytes("abababab"));
    inputs.push_back(text_bytes("aaaaaaaaa"));
    inputs.push_back(text_bytes("abcabcabca"));
    for (const Bytes& d : inputs)
        ASSERT_EQ(crunch(d).size(), smallest_by_enumeration(d)) << std::string(d.begin(), d.end());
}

TEST(Crunch, IsOptimalAgainstAnExhaustiveSearch) {
    std::vector<Bytes> inputs;
    // Lengths run from 1 to 90 and alphabets from 2 to 5 letters.
    for (unsigned seed = 0; seed < 300; ++seed)
        inputs.push_back(random_bytes(1 + seed % 90, 2 + seed % 4, seed));
    inputs.push_back(sample_text(1500, 21));
    inputs.push_back(Bytes(300, 'q'));
    Bytes runs;
    // Runs of 1 to 19 equal bytes, cycling through three letters.
    for (int i = 0; i < 40; ++i)
        runs.insert(runs.end(), 1 + i % 19, static_cast<std::uint8_t>('a' + i % 3));
    inputs.push_back(runs);
    // Far reach: random bytes with repeats planted at distances around every class limit.
    Bytes far = random_bytes(12000, 256, 77);
    // Starts beyond the largest distance, 8193, so at - dist never falls before the data.
    std::size_t at = 8300;
    for (unsigned dist : {2u, 256u, 257u, 512u, 513u, 1024u, 1025u, 2048u, 2049u, 2304u, 2305u,
                          4096u, 4097u, 8192u, 8193u}) {
        for (unsigned n : {2u, 3u, 5u, 9u, 17u}) {
            std::copy_n(far.begin() + static_cast<std::ptrdiff_t>(at - dist), n,
                        far.begin() + static_cast<std::ptrdiff_t>(at));
            // Three untouched bytes separate the repeats. All 75 take 765 bytes and end at 9065,
            // well inside the 12000.
            at += n + 3;
        }
    }
    inputs.push_back(far);
    for (const Bytes& d : inputs) {
        const Bytes s = crunch(d);
        // Sizes are compared rather than bytes, since different parses can be equally small.
        ASSERT_EQ(s.size(), Exhaustive(d).smallest()) << d.size() << " bytes";
        EXPECT_EQ(unpack(s), d);
    }
}

} // namespace
} // namespace korvex::test
