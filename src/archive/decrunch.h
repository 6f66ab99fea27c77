// The decruncher of packed items.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

inline constexpr std::uint16_t INPUT_BLOCK = 2000;

struct InputBuffer {
    std::array<std::uint8_t, INPUT_BLOCK> bytes{};
    std::uint16_t position = INPUT_BLOCK; // INPUT_BLOCK: empty
};

} // namespace korvex
