// SPDX-License-Identifier: MIT
// The headless host: keys from the script or the test's hook, DOS output
// captured or echoed.
#include "backends/headless/headless.h"

namespace korvex::headless {

KeyStroke HeadlessHost::wait_key(EmulatedPc& pc) {
    const int index = ++waits_;
    if (hook_) {
        if (auto k = hook_(pc, index)) return *k;
    }
    if (script_.empty()) throw RunEnded{EndReason::KeysExhausted, 0};
    if (key_delay_ns_) pc.advance(key_delay_ns_);
    const KeyStroke k = script_.front();
    script_.pop_front();
    return k;
}

void HeadlessHost::write_stdout(std::string_view bytes) {
    if (echo_stdout_) Host::write_stdout(bytes);
}

} // namespace korvex::headless
