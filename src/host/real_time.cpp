// SPDX-License-Identifier: MIT
// The real-time hosts' keyboard and pacing.
#include "host/real_time.h"

namespace korvex::host {

namespace {
// One millisecond in nanoseconds; keep_pace treats a smaller lead as being on time and does not
// sleep for it.
constexpr std::int64_t MS = 1'000'000;
}

RealTime::RealTime(Wall& wall) : wall_(wall), pacer_(wall.real_now(), 0) {}

void RealTime::restart() {
    pacer_ = Pacer(wall_.real_now(), 0);
    buffer_ = KeyBuffer{};
    typematic_.stop();
    compose_ = AltCompose{};
    mode_ = Mode::Busy;
}

RealTime::Scope RealTime::waiting() {
    mode_ = Mode::Waiting;
    // Scope cannot be copied, so it is built directly in the caller's variable, and its destructor
    // sets Busy once, when that variable goes.
    return Scope(mode_);
}

RealTime::Scope RealTime::holding() {
    mode_ = Mode::Holding;
    typematic_.stop();
    return Scope(mode_);
}

void RealTime::press(PcKey key, ShiftState s) {
    if (mode_ == Mode::Holding) return;
    typematic_.press(key, wall_.real_now());
    strike(key, s);
}

void RealTime::release(std::optional<PcKey> key, bool alt) {
    if (key) typematic_.release(*key);
    // The typematic is stopped in every mode, but a composed code is delivered only outside
    // Holding.
    if (alt && mode_ != Mode::Holding)
        if (const auto k = compose_.release()) buffer_.push(*k);
}

void RealTime::strike(PcKey key, ShiftState s) {
    // Alt with 6 then 5 composes 65 and buffers nothing until Alt goes up. With Ctrl also down the
    // digit goes to bios_keystroke, which gives nothing for it.
    if (s.alt && !s.ctrl) {
        if (const auto d = keypad_digit(key)) {
            compose_.digit(*d);
            return;
        }
    }
    if (const auto k = bios_keystroke(key, s)) buffer_.push(*k);
}

void RealTime::take_repeats(ShiftState s) {
    const std::uint64_t now = wall_.real_now();
    while (typematic_.take_due(now)) strike(*typematic_.held(), s);
}

bool RealTime::keep_pace(EmulatedPc& pc) {
    // The program has run ahead of real time: sleep until the frame's end.
    while (!wall_.ending()) {
        // Measured afresh on each pass, because sleep_for may return early for an event.
        const std::int64_t lead = pacer_.lead(pc.now_ns(), wall_.real_now());
        if (lead < MS) break;
        wall_.sleep_for(static_cast<std::uint64_t>(lead));
    }
    // Asked again after the loop, so an end requested during the last sleep is seen before another
    // frame runs.
    if (const auto end = wall_.ending()) {
        pc.request_end(*end);
        return false;
    }
    pacer_.forgive_lag(pc.now_ns(), wall_.real_now());
    return true;
}

std::uint64_t RealTime::catch_up(EmulatedPc& pc) {
    const std::uint64_t now_virtual = pacer_.virtual_at(wall_.real_now());
    // Rounded down to a whole frame: at 2.7 frames of matching time the target is 2.
    const std::uint64_t target = now_virtual / cost::FRAME_NS * cost::FRAME_NS;
    // The comparison also keeps the unsigned subtraction from wrapping when the PC is already past
    // the target.
    if (target > pc.now_ns()) pc.advance(target - pc.now_ns());
    return now_virtual;
}

std::optional<KeyStroke> RealTime::take_key(EmulatedPc& pc) {
    if (buffer_.empty()) return std::nullopt;
    catch_up(pc);
    pacer_.forgive_lag(pc.now_ns(), wall_.real_now());
    return buffer_.pop();
}

} // namespace korvex::host
