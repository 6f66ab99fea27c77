// SPDX-License-Identifier: MIT
// The cruncher's match finder: for every position of the input, every
// length that some earlier position repeats within the stream's reach, each
// with the nearest distance that gives at least that length.
//
// It keeps, for each hash of a 3-byte prefix, a binary search tree of the
// earlier positions whose prefixes hash so, ordered by the text that follows
// them and heap-ordered by position (the newest at the root): every search
// inserts the current position as the new root, splitting the tree along
// the search path. In such a tree the search path for a text passes through
// the newest node of every range of texts around it, and the texts that
// share at least L >= 3 bytes with the current one form such a range, all in
// the same tree, so the path meets the nearest position for every length L;
// nothing is skipped, the result is exact (texts of other prefixes in a tree
// only make its path longer). Texts are compared up to 272 bytes (the
// longest match); two that agree that far are the same to every later
// search, and the older one leaves the tree. A text cut short by the end of
// the input sorts before the longer texts it begins. Pairs, the 2-byte
// copies, take the nearest earlier occurrence of the two bytes from a chain
// per 2-byte prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

struct Match {
    std::uint16_t length;
    std::uint16_t distance;
};

class MatchFinder {
  public:
    MatchFinder() = default;
    explicit MatchFinder(std::span<const std::uint8_t> data) { reset(data); }

    // Starts over on new data, keeping the tables: positions are stored
    // with an offset that grows with every reset, so that whatever is left
    // of the data before lies out of reach.
    void reset(std::span<const std::uint8_t> data);

    // Must be called for positions 0, 1, 2, ... in turn. Writes to out (room
    // for 271 entries) the matches at position i with distances 1 to 8,192:
    // lengths from 3 rising strictly, each with the nearest distance at which
    // at least that length matches, lengths up to 272 and the end of the
    // data. A length between two entries' lengths has the later one's
    // distance. Returns the number of entries.
    std::size_t find(std::size_t i, Match* out);

    // After find(i): the nearest distance from 2 up at which the two bytes at
    // i occur, or 0 when there is none within 2,304 (the pairs' reach).
    unsigned pair_distance() const { return pair_distance_; }

  private:
    static constexpr std::size_t SLOTS = 16384; // a power of two above the 8,192 reach
    static constexpr std::size_t MASK = SLOTS - 1;
    static constexpr unsigned ROOT_BITS = 16;
    static constexpr std::size_t ROOTS = std::size_t{1} << ROOT_BITS;

    std::vector<std::uint8_t> data_; // the data, and 16 zero bytes for whole-word compares
    std::size_t size_ = 0;
    // Positions are stored plus `base_`; anything below lies out of reach.
    std::uint32_t base_ = 0;
    std::vector<std::uint32_t> head_; // per 2-byte prefix: the newest position
    std::vector<std::uint32_t>
        root_; // per hash of a 3-byte prefix: the newest position, the tree's root
    std::vector<std::uint32_t> left_;   // per position slot: the subtree of smaller texts
    std::vector<std::uint32_t> right_;  // ... and of greater texts
    std::vector<std::uint32_t> before_; // the previous position with the same prefix
    unsigned pair_distance_ = 0;
};

} // namespace korvex
