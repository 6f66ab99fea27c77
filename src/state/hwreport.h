// SPDX-License-Identifier: MIT
// The hardware probes' flags and the ports they probe.
#pragma once

#include <cstdint>

namespace korvex {

struct HardwareFlags {
    std::uint8_t vga_found = 1;
    std::uint8_t cpu386_found = 1;
    std::uint8_t sb_found = 1;
    std::uint8_t gus_found = 1;
    std::uint8_t mouse_found = 1;
    std::uint16_t gus_base_port = 0; // the base being probed; then the one found, or 270h
};

inline constexpr std::uint16_t SB_BASE = 0x220; // the only base probed
inline constexpr std::uint16_t GUS_FIRST_BASE = 0x210;
inline constexpr std::uint16_t GUS_END_BASE = 0x270; // one past 260h, the last base tried
inline constexpr std::uint16_t GUS_DELAY_PORT = 0x300;

} // namespace korvex
