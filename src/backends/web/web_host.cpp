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

// The cursor blinks every 8 frames, blinking characters every 16.
constexpr std::uint64_t CURSOR_FRAMES = 8;
constexpr std::uint64_t CHAR_BLINK_FRAMES = 16;

} // namespace

WebHost::WebHost(Page& page)
    : page_(page),
      describe_([](const EmulatedPc& pc) { return describe_screen(pc.vga(), ReaderView{}); }) {}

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
    if (real_time_.mode() == Mode::Holding) {
        // Any key but a shift or lock alone reads the issue again.
        if (!is_modifier_code(e.code) && pc_key_of_code(e.code)) read_again_ = true;
        return;
    }
    if (const auto key = pc_key_of_code(e.code)) real_time_.press(*key, e.shift);
}

void WebHost::key_up(const KeyEvent& e) {
    real_time_.release(pc_key_of_code(e.code), is_alt_code(e.code));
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
    std::swap(frame_, shown_);
    shown_valid_ = true;
    shown_border_ = border;
}

std::optional<std::uint64_t> WebHost::next_blink_ns(const EmulatedPc& pc,
                                                    std::uint64_t frame) const {
    const VgaState& vga = pc.vga();
    if (vga.mode != 0x03) return std::nullopt;
    std::uint64_t period = 0;
    if (vga.cursor_row < 25 && vga.cursor_column < 80) {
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
    if (real_time_.mode() != Mode::Busy) return; // time passing in a wait: the wait draws
    take_events();
    if (!real_time_.keep_pace(pc)) return;
    real_time_.take_repeats(last_shift_);
    if (page_.painted()) show_screen(pc, pc.frame());
}

KeyStroke WebHost::wait_key(EmulatedPc& pc) {
    const auto waiting = real_time_.waiting();
    take_events();
    show_screen(pc, pc.frame());
    page_.key_wait(++waits_, describe_(pc));
    for (;;) {
        take_events();
        real_time_.take_repeats(last_shift_);
        if (stopped_) throw RunEnded{EndReason::Closed, 0};
        // Virtual time passes in whole frames, as far as real time has.
        const std::uint64_t now_virtual = real_time_.catch_up(pc);
        if (const auto k = real_time_.take_key(pc)) return *k;
        show_screen(pc, pc.frame());

        // Sleep until the next event, blink phase or repeat.
        std::optional<std::uint64_t> wait;
        if (const auto blink = next_blink_ns(pc, pc.frame()))
            wait = *blink > now_virtual ? *blink - now_virtual : 0;
        if (const auto due = real_time_.next_repeat()) {
            const std::uint64_t now = page_.now_ns();
            const std::uint64_t until = *due > now ? *due - now : 0;
            wait = wait ? std::min(*wait, until) : until;
        }
        page_.sleep(wait);
    }
}

bool WebHost::hold_final_screen(const EmulatedPc& pc) {
    const auto holding = real_time_.holding();
    read_again_ = false;
    const std::uint64_t first = pc.frame();
    show_screen(pc, first);
    page_.key_wait(++waits_, describe_(pc));
    // The blink's looks over one whole cycle (the cursor turns every 8
    // frames, blinking characters every 16), rendered once for the page.
    if (next_blink_ns(pc, first)) {
        const std::uint64_t base = first / CURSOR_FRAMES * CURSOR_FRAMES;
        std::vector<RgbaImage> phases(4);
        for (std::size_t i = 0; i < phases.size(); ++i)
            render_screen(pc.vga(), FONT, base + i * CURSOR_FRAMES, phases[i]);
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
    return read_again_ && !stopped_;
}

} // namespace korvex::web
