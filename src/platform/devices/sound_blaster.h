// SPDX-License-Identifier: MIT
// The DSP of a Sound Blaster, as far as a card is seen from its ports.
//
// Ports at base + 06h (reset), + 0Ah (read data), + 0Ch (write command;
// reads as the write status), + 0Eh (read status). Writing 1 to the reset
// port holds the DSP in reset; writing 0 after that releases it, and it then
// has AAh ready at the read-data port. Reading the read-data port takes the
// next waiting byte; with none waiting it gives the last byte again. The
// read status has bit 7 set while a byte is waiting; the write status always
// has bit 7 clear (ready). Commands: D1h speaker on, D3h speaker off, E1h
// version (two bytes follow: 02h, 01h). While the DSP is in reset, commands
// are ignored. Other ports of the card are not decoded.
#pragma once

#include "platform/pc.h"

#include <cstdint>
#include <deque>

namespace korvex {

class SoundBlasterDsp final : public PortDevice {
  public:
    static constexpr std::uint8_t READY = 0xAA;

    explicit SoundBlasterDsp(std::uint16_t base) : base_(base) {}

    bool claims(std::uint16_t port) const override;
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;

    std::uint16_t base() const { return base_; }
    bool speaker_on() const { return speaker_; }
    bool in_reset() const { return in_reset_; }

  private:
    std::uint16_t base_;
    bool in_reset_ = false;
    bool speaker_ = false;
    std::deque<std::uint8_t> out_;
    std::uint8_t last_ = 0xFF;
};

} // namespace korvex
