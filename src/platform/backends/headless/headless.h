// The headless backend: virtual time only, keys from a script or a callback.
#pragma once

#include "platform/pc.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class HeadlessHost : public Host {
  public:
    // Called at every key wait before a key is taken: the screen then is
    // what the reader sees while the program waits. May return a key to use
    // instead of the script's next one, or nothing to go on with the script.
    using KeyWaitHook = std::function<std::optional<KeyStroke>(EmulatedPc& pc, int wait_index)>;

    explicit HeadlessHost(std::vector<KeyStroke> script = {})
        : script_(script.begin(), script.end()) {}

    void set_hook(KeyWaitHook hook) { hook_ = std::move(hook); }
    // DOS standard output goes to the process's stdout unless captured.
    void set_echo_stdout(bool echo) { echo_stdout_ = echo; }

    KeyStroke wait_key(EmulatedPc& pc) override;
    void write_stdout(std::string_view bytes) override;

    int key_waits() const { return waits_; }
    std::size_t keys_left() const { return script_.size(); }

  private:
    std::deque<KeyStroke> script_;
    KeyWaitHook hook_;
    bool echo_stdout_ = false;
    int waits_ = 0;
};

} // namespace korvex
