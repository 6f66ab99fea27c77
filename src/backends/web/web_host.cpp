// SPDX-License-Identifier: MIT
// The browser backend's Host: pacing, keys and frames over the Page interface.
#include "backends/web/web_host.h"

#include "backends/web/key_codes.h"
#include "display/font.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvex::web {

namespace {

// Keeps an emulated PC in step with a browser page: key events become BIOS keystrokes, and screens
// go out when they change. While the program runs, frame_done takes events, sleeps off any lead
// over real time and draws; during a key wait, wait_key does this itself and moves virtual time
// on; after the run, hold_final_screen takes over. They share mode_, which keeps frame_done out of
// a wait and tells key_down whether a press is typed. A stop seen by take_events stays set in
// stopped_.
constexpr std::uint64_t MS = 1'000'000;
// The cursor blinks every 8 frames, blinking characters every 16.
constexpr std::uint64_t CURSOR_FRAMES = 8;
// Twice CURSOR_FRAMES; the four phases in hold_final_screen cover one full cycle (32 frames)
// because of that.
constexpr std::uint64_t CHAR_BLINK_FRAMES = 16;

} // namespace

WebHost::WebHost(Page& page)
    : page_(page), pacer_(page.now_ns(), 0),
      describe_([](const EmulatedPc& pc) { return describe_screen(pc.vga(), ReaderView{}); }) {}

// Empties the page's queue. The shift state is kept from releases too, since take_repeats strikes
// with the latest one.
void WebHost::take_events() {
    while (const auto e = page_.take_event()) {
        last_shift_ = e->shift;
        if (e->down)
            key_down(*e);
        else
            key_up(*e);
    }
    if (page_.stop_requested()) stopped_ = true;
}

void WebHost::key_down(const KeyEvent& e) {
    if (mode_ == Mode::Holding) {
        // Any key but a shift or lock alone reads the issue again.
        if (!is_modifier_code(e.code) && pc_key_of_code(e.code)) read_again_ = true;
        return;
    }
    const auto key = pc_key_of_code(e.code);
    if (!key) return;
    typematic_.press(*key, page_.now_ns());
    strike(*key, e.shift);
}

// The release reaches the typematic in any mode, so a key let go never goes on repeating.
void WebHost::key_up(const KeyEvent& e) {
    if (const auto key = pc_key_of_code(e.code)) typematic_.release(*key);
    if (is_alt_code(e.code) && mode_ != Mode::Holding)
        if (const auto k = compose_.release()) buffer_.push(*k);
}

// With Alt but not Ctrl down, a keypad digit joins the composition and nothing is buffered until
// key_up sees Alt released.
void WebHost::strike(host::PcKey key, ShiftState s) {
    if (s.alt && !s.ctrl) {
        if (const auto d = host::keypad_digit(key)) {
            compose_.digit(*d);
            return;
        }
    }
    if (const auto k = host::bios_keystroke(key, s)) buffer_.push(*k);
}

// The time is read once, so repeats that fall due during the loop are left for the next call.
void WebHost::take_repeats() {
    const std::uint64_t now = page_.now_ns();
    while (typematic_.take_due(now)) strike(*typematic_.held(), last_shift_);
}

void WebHost::show_screen(const EmulatedPc& pc, std::uint64_t frame) {
    render_screen(pc.vga(), FONT, frame, frame_);
    const std::uint32_t border = border_colour(pc.vga());
    // memcmp: the size-optimised build calls a function a byte for the
    // vectors' own comparison.
    if (shown_valid_ && border == shown_border_ &&
        std::memcmp(frame_.pixels.data(), shown_.pixels.data(), frame_.pixels.size()) == 0)
        return;
    page_.present(frame_, border);
    // The swap keeps the picture just sent for the next comparison without copying it.
    std::swap(frame_, shown_);
    shown_valid_ = true;
    shown_border_ = border;
}

// Gives the virtual time of the next blink boundary, later than the given frame: with the cursor
// on screen, frame 13 gives (13 / 8 + 1) * 8, the start of frame 16.
std::optional<std::uint64_t> WebHost::next_blink_ns(const EmulatedPc& pc,
                                                    std::uint64_t frame) const {
    const VgaState& vga = pc.vga();
    if (vga.mode != 0x03) return std::nullopt;
    std::uint64_t period = 0;
    if (vga.cursor_row < 25 && vga.cursor_column < 80) {
        // Also serves blinking characters, whose 16-frame turns fall on these boundaries.
        period = CURSOR_FRAMES;
    } else {
        for (int i = 0; i < 80 * 25 && period == 0; ++i)
            if (vga.text[i * 2 + 1] & 0x80) period = CHAR_BLINK_FRAMES;
    }
    if (period == 0) return std::nullopt;
    return (frame / period + 1) * period * cost::FRAME_NS;
}

void WebHost::frame_done(EmulatedPc& pc, std::uint64_t frame) {
    (void)frame;
    if (mode_ != Mode::Busy) return; // time passing in a wait: the wait draws
    take_events();
    // The program has run ahead of real time: sleep until the frame's end.
    while (!stopped_) {
        const std::int64_t lead = pacer_.lead(pc.now_ns(), page_.now_ns());
        // A lead under 1 ms is not slept off. A longer sleep may end early on an event, so the
        // lead is measured again each time round.
        if (lead < static_cast<std::int64_t>(MS)) break;
        page_.sleep(static_cast<std::uint64_t>(lead));
        take_events();
    }
    if (stopped_) {
        pc.request_end(EndReason::Closed);
        return;
    }
    pacer_.forgive_lag(pc.now_ns(), page_.now_ns());
    take_repeats();
    if (page_.painted()) show_screen(pc, pc.frame());
}

KeyStroke WebHost::wait_key(EmulatedPc& pc) {
    // Restores the mode on return and also when RunEnded is thrown.
    struct BackToBusy {
        Mode& mode;
        ~BackToBusy() { mode = Mode::Busy; }
    } back{mode_};
    mode_ = Mode::Waiting;
    take_events();
    show_screen(pc, pc.frame());
    page_.key_wait(++waits_, describe_(pc));
    for (;;) {
        take_events();
        take_repeats();
        if (stopped_) throw RunEnded{EndReason::Closed, 0};
        // Virtual time passes in whole frames, as far as real time has.
        const std::uint64_t now_virtual = pacer_.virtual_at(page_.now_ns());
        // Rounds down to a frame boundary: 2.6 frames of time give a target of 2 frames.
        const std::uint64_t target = now_virtual / cost::FRAME_NS * cost::FRAME_NS;
        if (target > pc.now_ns()) pc.advance(target - pc.now_ns());
        if (const auto k = buffer_.pop()) return *k;
        show_screen(pc, pc.frame());

        // Sleep until the next event, blink phase or repeat.
        std::optional<std::uint64_t> wait;
        if (const auto blink = next_blink_ns(pc, pc.frame()))
            wait = *blink > now_virtual ? *blink - now_virtual : 0;
        if (const auto due = typematic_.next_due()) {
            const std::uint64_t now = page_.now_ns();
            const std::uint64_t until = *due > now ? *due - now : 0;
            wait = wait ? std::min(*wait, until) : until;
        }
        page_.sleep(wait);
    }
}

bool WebHost::hold_final_screen(const EmulatedPc& pc) {
    mode_ = Mode::Holding;
    read_again_ = false;
    typematic_.stop();
    const std::uint64_t first = pc.frame();
    show_screen(pc, first);
    page_.key_wait(++waits_, describe_(pc));
    // The blink's looks over one whole cycle (the cursor turns every 8
    // frames, blinking characters every 16), rendered once for the page.
    if (next_blink_ns(pc, first)) {
        // With first = 13 the base is 8, so the next phase is due at frame 16, 3 frames on.
        const std::uint64_t base = first / CURSOR_FRAMES * CURSOR_FRAMES;
        std::vector<RgbaImage> phases(4);
        for (std::size_t i = 0; i < phases.size(); ++i)
            render_screen(pc.vga(), FONT, base + i * CURSOR_FRAMES, phases[i]);
        // A second half equal to the first, as with a blinking cursor alone, needs two phases.
        if (phases[2].pixels == phases[0].pixels && phases[3].pixels == phases[1].pixels)
            phases.resize(2);
        if (phases.size() == 2 && phases[1].pixels == phases[0].pixels) phases.resize(1);
        if (phases.size() > 1)
            page_.blink(phases, (base + CURSOR_FRAMES - first) * cost::FRAME_NS,
                        CURSOR_FRAMES * cost::FRAME_NS);
    }
    for (;;) {
        take_events();
        if (stopped_ || read_again_) break;
        page_.sleep(std::nullopt);
    }
    mode_ = Mode::Busy;
    return read_again_ && !stopped_;
}

} // namespace korvex::web
