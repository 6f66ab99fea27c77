// SPDX-License-Identifier: MIT
// Keeps the emulated PC's virtual clock in step with real time.
//
// The virtual time that matches a real moment is fixed by an anchor pair
// (real, virtual) taken when the run starts. When the program has run ahead
// (it computes far faster than a period PC), the backend sleeps until real
// time catches up; while it waits for a key, it lets virtual time pass to
// match. When the host falls behind (a stall, a suspended process), the
// anchor moves, so the program slows down for a moment instead of racing
// through frames to catch up: a fade is never skipped through. Times are
// nanoseconds.
#pragma once

#include <cstdint>

namespace korvex::host {

class Pacer {
  public:
    // Lateness beyond which the anchor moves.
    static constexpr std::int64_t MAX_LAG_NS = 100'000'000;

    explicit Pacer(std::uint64_t real_now = 0, std::uint64_t virtual_now = 0)
        : real0_(real_now), virtual0_(virtual_now) {}

    // The virtual time that matches `real`.
    std::uint64_t virtual_at(std::uint64_t real) const {
        return real >= real0_ ? virtual0_ + (real - real0_) : virtual0_;
    }
    // How far `virtual_now` runs ahead of real time (negative when behind).
    std::int64_t lead(std::uint64_t virtual_now, std::uint64_t real) const {
        return static_cast<std::int64_t>(virtual_now) - static_cast<std::int64_t>(virtual_at(real));
    }
    // Moves the anchor when virtual time has fallen more than MAX_LAG_NS
    // behind, so that `virtual_now` matches `real`. True if it moved.
    bool forgive_lag(std::uint64_t virtual_now, std::uint64_t real) {
        if (lead(virtual_now, real) >= -MAX_LAG_NS) return false;
        real0_ = real;
        virtual0_ = virtual_now;
        return true;
    }

  private:
    std::uint64_t real0_;
    std::uint64_t virtual0_;
};

} // namespace korvex::host
