// SPDX-License-Identifier: MIT
// The keyboard's typematic repeat, done here rather than by the host: the
// key last pressed and still held repeats after a delay, at a steady rate,
// each repeat a new keystroke as the keyboard's own repeated make codes
// are. The AT keyboard's defaults are a delay of 500 ms and 10.9 repeats a
// second. Times are nanoseconds on one clock (the emulated PC's).
#pragma once

#include "host/bios_keyboard.h"

#include <cstdint>
#include <optional>

namespace korvex::host {

class Typematic {
  public:
    static constexpr std::uint64_t DELAY_NS = 500'000'000;
    static constexpr std::uint64_t PERIOD_NS = 91'743'119; // 1 s / 10.9

    // `key` went down at `now`: it repeats from now on, replacing any other.
    void press(PcKey key, std::uint64_t now) {
        held_ = key;
        next_ = now + DELAY_NS;
    }
    // `key` went up: its repeat stops (another held key's does not start).
    void release(PcKey key) {
        if (held_ && *held_ == key) held_.reset();
    }
    void stop() { held_.reset(); }

    // The key repeating, if one is.
    std::optional<PcKey> held() const { return held_; }
    // When the next repeat is due, if a key is held.
    std::optional<std::uint64_t> next_due() const {
        if (!held_) return std::nullopt;
        return next_;
    }
    // Takes one repeat due at or before now: true if there was one. Call it
    // until it returns false; each true is one more keystroke of held().
    bool take_due(std::uint64_t now) {
        if (!held_ || now < next_) return false;
        next_ += PERIOD_NS;
        return true;
    }

  private:
    std::optional<PcKey> held_;
    std::uint64_t next_ = 0;
};

} // namespace korvex::host
