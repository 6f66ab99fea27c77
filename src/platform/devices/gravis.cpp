// SPDX-License-Identifier: MIT
// An emulated Gravis UltraSound: the GF1 reset and DRAM peek and poke the
// probe uses.
#include "platform/devices/gravis.h"

namespace korvex {

namespace {
constexpr std::uint16_t SELECT = 0x103, DATA_LOW = 0x104, DATA_HIGH = 0x105, DRAM_DATA = 0x107;

// The GF1's 16-bit registers (voice frequency, addresses and volume, the
// DRAM address low word); the rest hold a byte.
bool is_16bit(std::uint8_t reg) {
    switch (reg) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x43:
        return true;
    default:
        return false;
    }
}
} // namespace

GravisGf1::GravisGf1(std::uint16_t base) : base_(base), dram_(DRAM_BYTES, 0) {}

bool GravisGf1::claims(std::uint16_t port) const {
    const int rel = port - base_;
    return rel == SELECT || rel == DATA_LOW || rel == DATA_HIGH || rel == DRAM_DATA;
}

std::uint32_t GravisGf1::dram_address() const {
    return (static_cast<std::uint32_t>(registers_[DRAM_HIGH] & 0x0F) << 16 | registers_[DRAM_LOW]) %
           DRAM_BYTES;
}

std::uint8_t GravisGf1::in8(std::uint16_t port) {
    switch (port - base_) {
    case SELECT:
        return select_;
    case DATA_LOW:
        return static_cast<std::uint8_t>(registers_[select_]);
    case DATA_HIGH: {
        const std::uint16_t r = registers_[select_];
        // An 8-bit register holds its value in the low byte.
        return static_cast<std::uint8_t>(is_16bit(select_) ? r >> 8 : r);
    }
    case DRAM_DATA:
        return in_reset() ? 0xFF : dram_[dram_address()];
    default:
        return 0xFF;
    }
}

void GravisGf1::out8(std::uint16_t port, std::uint8_t value) {
    std::uint16_t& r = registers_[select_];
    switch (port - base_) {
    case SELECT:
        select_ = value;
        break;
    case DATA_LOW:
        r = static_cast<std::uint16_t>((r & 0xFF00) | value);
        break;
    case DATA_HIGH:
        if (is_16bit(select_))
            r = static_cast<std::uint16_t>((r & 0x00FF) | value << 8);
        else
            r = value;
        break;
    case DRAM_DATA:
        if (!in_reset()) dram_[dram_address()] = value;
        break;
    default:
        break;
    }
}

void GravisGf1::out16(std::uint16_t port, std::uint16_t value) {
    if (port - base_ == DATA_LOW) {
        registers_[select_] = value;
    } else {
        PortDevice::out16(port, value);
    }
}

} // namespace korvex
