// SPDX-License-Identifier: MIT
// The terminal Host: pacing, keys, resizes and the end of a run.
#include "backends/terminal/terminal_host.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvex::terminal {

namespace {
constexpr std::uint64_t MS = 1'000'000;
}

TerminalHost::TerminalHost(Tty& tty, TerminalSettings settings) : tty_(tty), presenter_(settings) {
    relayout();
}

std::uint64_t TerminalHost::real_now() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void TerminalHost::relayout() {
    out_.clear();
    presenter_.resize(tty_.size(), out_);
    tty_.write(out_);
}

void TerminalHost::take_input() {
    const std::string bytes = tty_.read_input();
    if (tty_.hung_up()) {
        if (!end_) end_ = EndReason::Signal;
        return;
    }
    feed(bytes);
}

void TerminalHost::feed(std::string_view bytes) {
    std::vector<KeyStroke> keys;
    decoder_.feed(bytes, keys);
    for (const KeyStroke& k : keys) real_time_.push(k);
    if (decoder_.pending()) esc_since_ = real_now();
}

void TerminalHost::pump(int timeout_ms) {
    for (;;) {
        int wait = timeout_ms;
        if (decoder_.pending()) {
            const std::uint64_t due = esc_since_ + ESC_TIMEOUT_MS * MS, now = real_now();
            if (now >= due) {
                std::vector<KeyStroke> keys;
                decoder_.timeout(keys);
                for (const KeyStroke& k : keys) real_time_.push(k);
                wait = 0;
            } else {
                const int left = static_cast<int>((due - now + MS - 1) / MS);
                wait = wait < 0 ? left : std::min(wait, left);
            }
        }
        switch (tty_.wait(wait)) {
        case Tty::Event::Input:
            take_input();
            break;
        case Tty::Event::Resize:
            relayout();
            break;
        case Tty::Event::Signal:
            if (!end_) end_ = EndReason::Signal;
            break;
        case Tty::Event::Timeout:
        case Tty::Event::Poked:
            break;
        }
        check_restart();
        // One event taken; go on only to finish an Esc timeout that was cut short.
        if (end_ || !decoder_.pending() || timeout_ms >= 0) return;
        if (real_time_.keys_waiting()) return;
    }
}

void TerminalHost::check_restart() {
    // Only where the program waits (as in the window).
    if (!end_ && real_time_.mode() != host::RealTime::Mode::Busy && restart_asked_ &&
        restart_asked_())
        end_ = EndReason::Restart;
}

void TerminalHost::wait_while_too_small() {
    // After a Ctrl-C is handed over the program runs on to its next key wait.
    while (presenter_.too_small() && !end_ && !break_held_ && !break_handed_) {
        while (const auto k = real_time_.pop_key()) {
            if (k->ascii == 'q' || k->ascii == 'Q') end_ = EndReason::Closed;
            if (k->ascii == 0x03) break_held_ = true;
        }
        if (!end_ && !break_held_) pump(-1);
    }
}

void TerminalHost::present(const EmulatedPc& pc, bool force) {
    out_ = clear_;
    if (presenter_.update(pc.vga(), pc.frame(), real_now(), force, out_)) {
        tty_.write(out_);
        clear_.clear();
    }
}

void TerminalHost::restart() {
    end_.reset();
    break_held_ = break_handed_ = false;
    real_time_.restart();
    // The clear goes out with the first picture, so the screen is never seen empty.
    clear_.clear();
    presenter_.resize(tty_.size(), clear_);
}

void TerminalHost::frame_done(EmulatedPc& pc, std::uint64_t frame) {
    (void)frame;
    if (real_time_.mode() != host::RealTime::Mode::Busy) return; // a wait's time: the wait draws
    pump(0);
    wait_while_too_small();
    if (!real_time_.keep_pace(pc)) return;
    present(pc, false);
}

KeyStroke TerminalHost::wait_key(EmulatedPc& pc) {
    const auto waiting = real_time_.waiting();
    bool shown = false;
    // Back at a key wait after a Ctrl-C that was no break: leave.
    if (break_handed_ && presenter_.too_small() && !end_) end_ = EndReason::Closed;
    break_handed_ = false;
    for (;;) {
        wait_while_too_small();
        check_restart();
        if (end_) throw RunEnded{*end_, 0};
        if (break_held_) {
            break_held_ = false;
            if (presenter_.too_small()) {
                break_handed_ = true;
                return KeyStroke{0x2E, 0x03};
            }
        }
        if (!shown) {
            present(pc, true);
            shown = true;
            if (after_show_) std::exchange(after_show_, nullptr)();
        }
        // Virtual time catches up with the real time the wait took.
        if (const auto k = real_time_.take_key(pc)) return *k;
        const bool was_small = presenter_.too_small();
        pump(-1);
        if (was_small != presenter_.too_small() || !presenter_.too_small()) shown = false;
    }
}

} // namespace korvex::terminal
