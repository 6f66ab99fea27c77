#include "archive/match_finder.h"

#include "archive/stream_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvex {

MatchFinder::MatchFinder(std::span<const std::uint8_t> data)
    : data_(data), head_(65536, 0), left_(SLOTS, 0), right_(SLOTS, 0), before_(SLOTS, 0) {}

std::size_t MatchFinder::find(std::size_t i, Match* out) {
    pair_distance_ = 0;
    const std::size_t n = data_.size();
    if (i + 2 > n) return 0;
    const std::uint8_t* const d = data_.data();
    const std::size_t avail = n - i;
    const std::size_t limit = std::min<std::size_t>(stream::MAX_MATCH, avail);
    const unsigned key = d[i] | d[i + 1] << 8;
    const auto pos = static_cast<std::uint32_t>(i);

    std::uint32_t cand = head_[key];
    head_[key] = pos + 1;
    before_[i & MASK] = cand;

    // The nearest earlier occurrence of the two bytes, skipping distance 1,
    // which no pair can code.
    if (cand) {
        std::uint32_t p = cand - 1;
        if (i - p == 1) p = before_[p & MASK] ? before_[p & MASK] - 1 : pos;
        if (p < pos && i - p <= stream::FAR_PAIR_MAX) pair_distance_ = static_cast<unsigned>(i - p);
    }

    std::uint32_t* smaller = &left_[i & MASK]; // where the next smaller node hangs
    std::uint32_t* greater = &right_[i & MASK];
    std::size_t len_smaller = 2; // every node of this tree shares the 2-byte prefix
    std::size_t len_greater = 2;
    std::size_t best = 1;
    std::size_t count = 0;

    while (cand) {
        const std::uint32_t c = cand - 1;
        const std::size_t distance = i - c;
        if (distance > stream::MAX_DISTANCE) break; // older still below: out of reach
        std::size_t len = std::min(len_smaller, len_greater);
        while (len < limit) {
            if (i + len + 8 <= n) {
                std::uint64_t a, b;
                std::memcpy(&a, d + c + len, 8);
                std::memcpy(&b, d + i + len, 8);
                if (const std::uint64_t x = a ^ b) {
                    len += static_cast<std::size_t>(std::countr_zero(x)) >> 3;
                    break;
                }
                len += 8;
            } else {
                if (d[c + len] != d[i + len]) break;
                ++len;
            }
        }
        len = std::min(len, limit);
        if (len > best) {
            best = len;
            out[count++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(distance)};
        }
        if (len == stream::MAX_MATCH) {
            // The same text as far as any match reaches: the new node takes its place.
            *smaller = left_[c & MASK];
            *greater = right_[c & MASK];
            return count;
        }
        // The earlier text is longer, so it goes on where the current one ends.
        const bool cand_smaller = len < avail && d[c + len] < d[i + len];
        if (cand_smaller) {
            *smaller = cand;
            smaller = &right_[c & MASK];
            cand = *smaller;
            len_smaller = len;
        } else {
            *greater = cand;
            greater = &left_[c & MASK];
            cand = *greater;
            len_greater = len;
        }
    }
    *smaller = 0;
    *greater = 0;
    return count;
}

} // namespace korvex
