// SPDX-License-Identifier: MIT
// The headless backend: virtual time only, keys from a script or a callback.
#pragma once

#include "platform/pc.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex::headless {

class HeadlessHost : public Host {
  public:
    // Called at every key wait before a key is taken: the screen then is
    // what the reader sees while the program waits. May return a key to use
    // instead of the script's next one, or nothing to go on with the script.
    using KeyWaitHook = std::function<std::optional<KeyStroke>(EmulatedPc& pc, int wait_index)>;

    explicit HeadlessHost(std::vector<KeyStroke> script = {})
        : script_(script.begin(), script.end()) {}

    void set_hook(KeyWaitHook hook) { hook_ = std::move(hook); }
    // Called as each frame of the display clock completes (Host::frame_done).
    using FrameHook = std::function<void(EmulatedPc& pc, std::uint64_t frame)>;
    void set_frame_hook(FrameHook hook) { frame_hook_ = std::move(hook); }
    // Each key of the script arrives this long after the program begins to
    // wait for it (virtual time, whole frames passing), as a person would
    // pause over the screen; 0, the default, delivers it at once.
    void set_key_delay(std::uint64_t ns) { key_delay_ns_ = ns; }
    // DOS standard output goes to the process's stdout unless captured.
    void set_echo_stdout(bool echo) { echo_stdout_ = echo; }

    KeyStroke wait_key(EmulatedPc& pc) override;
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override {
        if (frame_hook_) frame_hook_(pc, frame);
    }
    void write_stdout(std::string_view bytes) override;

    int key_waits() const { return waits_; }
    std::size_t keys_left() const { return script_.size(); }

  private:
    std::deque<KeyStroke> script_;
    KeyWaitHook hook_;
    FrameHook frame_hook_;
    bool echo_stdout_ = false;
    int waits_ = 0;
    std::uint64_t key_delay_ns_ = 0;
};

} // namespace korvex::headless
