// SPDX-License-Identifier: MIT
// The cruncher's match finder: binary trees per hash of a 3-byte prefix, pairs
// from a 2-byte chain.
#include "authoring/match_finder.h"

#include "archive/stream_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvex {

void MatchFinder::reset(std::span<const std::uint8_t> data) {
    // The previous data's positions must lie more than the reach below the new ones.
    const std::uint64_t next = std::uint64_t{base_} + size_ + stream::MAX_DISTANCE + 1;
    if (head_.empty() || next + data.size() >= 0xFFFF0000u) {
        head_.assign(65536, 0);
        root_.assign(ROOTS, 0);
        left_.assign(SLOTS, 0);
        right_.assign(SLOTS, 0);
        before_.assign(SLOTS, 0);
        base_ = stream::MAX_DISTANCE + 1;
    } else {
        base_ = static_cast<std::uint32_t>(next);
    }
    size_ = data.size();
    data_.assign(data.begin(), data.end());
    data_.resize(size_ + 16, 0);
}

std::size_t MatchFinder::find(std::size_t i, Match* out) {
    pair_distance_ = 0;
    const std::size_t n = size_;
    if (i + 2 > n) return 0;
    const std::uint8_t* const d = data_.data();
    const std::size_t avail = n - i;
    const std::size_t limit = std::min<std::size_t>(stream::MAX_MATCH, avail);
    const unsigned key = d[i] | d[i + 1] << 8;
    // Stored positions: base_ + index; a distance is taken between stored values.
    const std::uint32_t pos = base_ + static_cast<std::uint32_t>(i);
    std::uint32_t* const left = left_.data();
    std::uint32_t* const right = right_.data();
    std::uint32_t* const before = before_.data();

    // The nearest earlier occurrence of the two bytes, skipping distance 1,
    // which no pair can code. Values out of reach give large distances.
    {
        std::uint32_t p = head_[key];
        head_[key] = pos;
        before[pos & MASK] = p;
        if (pos - p == 1) p = before[p & MASK];
        if (pos - p >= 2 && pos - p <= stream::FAR_PAIR_MAX) pair_distance_ = pos - p;
    }

    // The tree of the texts whose first three bytes hash alike.
    const std::uint32_t three = key | static_cast<std::uint32_t>(d[i + 2]) << 16;
    std::uint32_t& root = root_[(three * 2654435761u) >> (32 - ROOT_BITS)];
    std::uint32_t cand = root;
    root = pos;

    std::uint32_t* smaller = &left[pos & MASK]; // where the next smaller node hangs
    std::uint32_t* greater = &right[pos & MASK];
    std::size_t len_smaller = 0; // how far the texts on either side agree with this one
    std::size_t len_greater = 0;
    std::size_t best = 2;
    std::size_t count = 0;
    const std::uint8_t* const cur = d + i;

    for (;;) {
        const std::uint32_t distance = pos - cand;
        // Out of reach, or none (older still below: all out of reach).
        if (distance - 1 >= stream::MAX_DISTANCE) break;
        const std::uint8_t* const old = cur - distance;
        std::size_t len = std::min(len_smaller, len_greater);
        while (len < limit) {
            std::uint64_t a, b;
            std::memcpy(&a, old + len, 8);
            std::memcpy(&b, cur + len, 8);
            if (const std::uint64_t x = a ^ b) {
                len += static_cast<std::size_t>(std::countr_zero(x)) >> 3;
                break;
            }
            len += 8;
        }
        len = std::min(len, limit);
        if (len > best) {
            best = len;
            out[count++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(distance)};
        }
        if (len == stream::MAX_MATCH) {
            // The same text as far as any match reaches: the new node takes its place.
            *smaller = left[cand & MASK];
            *greater = right[cand & MASK];
            return count;
        }
        // The earlier text is longer, so it goes on where the current one ends.
        if (len < avail && old[len] < cur[len]) {
            *smaller = cand;
            smaller = &right[cand & MASK];
            cand = *smaller;
            len_smaller = len;
        } else {
            *greater = cand;
            greater = &left[cand & MASK];
            cand = *greater;
            len_greater = len;
        }
    }
    *smaller = 0;
    *greater = 0;
    return count;
}

} // namespace korvex
