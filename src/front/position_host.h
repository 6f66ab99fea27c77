// SPDX-License-Identifier: MIT
// The host between the PC and a front end's own host: it replays the keys of
// an opened position without passing the frames on (no presenting, no
// pacing), then hands over; and it reads the position at every key wait.
#pragma once

#include "front/position.h"
#include "platform/pc.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace korvex {

class PositionHost final : public Host {
  public:
    PositionHost(Host& inner, std::vector<KeyStroke> replay)
        : inner_(inner), replay_(std::move(replay)), live_(replay_.empty()) {}

    void attach(const Context& k) { k_ = &k; }
    void on_position(std::function<void(const Position&)> f) { on_position_ = std::move(f); }

    KeyStroke wait_key(EmulatedPc& pc) override {
        if (k_) position_ = position_of(*k_);
        if (next_ < replay_.size()) return replay_[next_++];
        if (!live_) {
            live_ = true;
            inner_.replayed(pc);
        }
        if (on_position_) on_position_(position_);
        return inner_.wait_key(pc);
    }
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override {
        if (live_) inner_.frame_done(pc, frame);
    }
    void write_stdout(std::string_view bytes) override { inner_.write_stdout(bytes); }

    // The position of the last key wait.
    const Position& position() const { return position_; }
    // The run ended during the replay: the host was never handed the PC.
    bool replaying() const { return !live_; }

  private:
    Host& inner_;
    std::vector<KeyStroke> replay_;
    std::size_t next_ = 0;
    bool live_;
    const Context* k_ = nullptr;
    Position position_;
    std::function<void(const Position&)> on_position_;
};

} // namespace korvex
