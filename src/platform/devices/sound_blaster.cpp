// SPDX-License-Identifier: MIT
// An emulated Sound Blaster DSP: reset, the AAh answer, the speaker command.
#include "platform/devices/sound_blaster.h"

namespace korvex {

namespace {
// Plays the card's side of the reset handshake and the command port. out8 queues answer bytes in
// out_ and in8 hands them out from the front, so answers are read in the order their commands were
// written. in_reset_ ties the two ports together: commands count only while it is false.
constexpr std::uint16_t RESET = 0x06, READ_DATA = 0x0A, WRITE = 0x0C, READ_STATUS = 0x0E;
}

bool SoundBlasterDsp::claims(std::uint16_t port) const {
    const int rel = port - base_;
    return rel == RESET || rel == READ_DATA || rel == WRITE || rel == READ_STATUS;
}

std::uint8_t SoundBlasterDsp::in8(std::uint16_t port) {
    switch (port - base_) {
    case READ_DATA:
        if (!out_.empty()) {
            last_ = out_.front();
            out_.pop_front();
        }
        return last_;
    case READ_STATUS:
        return out_.empty() ? 0x7F : 0xFF;
    case WRITE:
        return 0x7F; // always ready for a command
    default:
        return 0xFF;
    }
}

void SoundBlasterDsp::out8(std::uint16_t port, std::uint8_t value) {
    const int rel = port - base_;
    if (rel == RESET) {
        // Entering reset discards unread answers, so READY is first in line after the release. An
        // even value without a reset before it queues nothing.
        if (value & 1) {
            in_reset_ = true;
            out_.clear();
        } else if (in_reset_) {
            in_reset_ = false;
            speaker_ = false;
            out_.push_back(READY);
        }
    } else if (rel == WRITE && !in_reset_) {
        switch (value) {
        case 0xD1:
            speaker_ = true;
            break;
        case 0xD3:
            speaker_ = false;
            break;
        case 0xE1:
            out_.push_back(0x02);
            out_.push_back(0x01);
            break;
        default:
            break; // commands without an answer
        }
    }
}

} // namespace korvex
