// SPDX-License-Identifier: MIT
// The text-mode screens' state: the issue's own closing screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex {

// The issue's own closing screen, when its archives carry it (item
// CLOSING_ITEM): a crunched stream drawn at CLOSING_SCREEN_OFFSET, as
// CLOSING_SCREEN is.
inline constexpr std::size_t CLOSING_ITEM_MAX = 8192;
struct ClosingScreenState {
    std::array<std::uint8_t, CLOSING_ITEM_MAX> bytes{};
    std::uint16_t length = 0;
    bool own = false; // false: CLOSING_SCREEN stands
};

} // namespace korvex
