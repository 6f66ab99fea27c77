// SPDX-License-Identifier: MIT
// The GF1 of a Gravis UltraSound, as far as a card is seen from its ports.
//
// Ports at base + 103h (register select), + 104h (data low; a 16-bit write
// there fills both data bytes), + 105h (data high) and + 107h (DRAM data).
// A 16-bit register takes its low byte at + 104h and its high byte at
// + 105h; an 8-bit register takes its value at + 105h. Reading + 104h and
// + 105h gives back what was last written to the selected register.
//
// Registers used: 43h DRAM address bits 0-15, 44h DRAM address bits 16-19
// (the low four bits), 4Ch reset (bit 0 clear: the GF1 is held in reset).
// The card powers up in reset. The on-board DRAM (1 MiB, all 20 address
// bits) keeps its contents throughout, but only answers while the GF1 is
// out of reset: then + 107h reads and writes the byte at the DRAM address;
// in reset, writes there are lost and reads give FFh. Other ports of the
// card are not decoded.
#pragma once

#include "platform/pc.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvex {

class GravisGf1 final : public PortDevice {
  public:
    static constexpr std::uint32_t DRAM_BYTES = 1u << 20;

    explicit GravisGf1(std::uint16_t base);

    bool claims(std::uint16_t port) const override;
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    void out16(std::uint16_t port, std::uint16_t value) override;

    std::uint16_t base() const { return base_; }
    bool in_reset() const { return (registers_[RESET] & 1) == 0; }
    std::uint32_t dram_address() const;
    std::uint8_t dram(std::uint32_t address) const { return dram_[address % DRAM_BYTES]; }

  private:
    static constexpr std::uint8_t DRAM_LOW = 0x43, DRAM_HIGH = 0x44, RESET = 0x4C;

    std::uint16_t base_;
    std::uint8_t select_ = 0;
    std::array<std::uint16_t, 256> registers_{};
    std::vector<std::uint8_t> dram_;
};

} // namespace korvex
