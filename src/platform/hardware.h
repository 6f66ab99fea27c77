// SPDX-License-Identifier: MIT
// Which hardware the emulated PC has, besides its VGA.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex {

enum class CpuClass : std::uint8_t { i8086, i286, i386 };

struct HardwareConfig {
    std::uint8_t display_code = 0x08;      // INT 10h AX=1A00h BL: 08h VGA colour
    CpuClass cpu = CpuClass::i386;         // decides what FLAGS bits 12-15 keep
    bool mouse = false;                    // a mouse driver answers INT 33h
    std::optional<std::uint16_t> sb_base;  // Sound Blaster DSP base port (220h, 240h, ...)
    std::optional<std::uint16_t> gus_base; // Gravis UltraSound base port (210h ... 260h)
};

// Parses a comma-separated list such as "sb=220,gus=240,mouse=1,display=07,cpu=286".
// Ports and the display code are hexadecimal; "sb=none" and "gus=none" remove
// the card; keys not named keep their defaults.
Result<HardwareConfig> parse_hardware_list(std::string_view list, HardwareConfig base = {});

} // namespace korvex
