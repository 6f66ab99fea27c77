// SPDX-License-Identifier: MIT
// The window's Host: events pumped at every frame, the virtual clock kept in
// step with real time, frames shown once a refresh.
#include "backends/window/window_host.h"

#include "backends/window/scancodes.h"
#include "display/font.h"
#include "host/capture.h"
#include "image/png.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

namespace korvex::window {

using namespace korvex::host;

volatile std::sig_atomic_t pending_signal = 0;

namespace {

constexpr std::uint64_t MS = 1'000'000;
// Text mode's blink phases change every 8 frames (the cursor's).
constexpr std::uint64_t BLINK_FRAMES = 8;

ShiftState shift_state(unsigned m) {
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_NUM) != 0,
            (m & KMOD_CAPS) != 0};
}

// The shift states now, after every event taken so far (for repeats).
ShiftState shift_state() {
    return shift_state(SDL_GetModState());
}

std::uint64_t steady_now() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

WindowHost::WindowHost(Presenter& presenter, std::filesystem::path capture_dir,
                       std::filesystem::path shown_dir)
    : presenter_(presenter), capture_dir_(std::move(capture_dir)), shown_dir_(std::move(shown_dir)),
      refresh_ns_(presenter.refresh_period_ns()) {}

std::uint64_t WindowHost::real_now() {
    return steady_now();
}

void WindowHost::check_signal() {
    if (pending_signal && !end_) end_ = EndReason::Signal;
    // Only where the program waits: a key being acted on (a page turning)
    // reaches its next key wait first, and the run starts again there.
    if (!end_ && real_time_.mode() != Mode::Busy && restart_asked_ && restart_asked_())
        end_ = EndReason::Restart;
}

void WindowHost::restart() {
    end_.reset();
    hold_done_ = false;
    record_key_ = false;
    real_time_.restart();
    // The last run's picture stays in the window until the new run's is drawn.
    shown_valid_ = false;
}

void WindowHost::pump(std::uint64_t wait_ns) {
    SDL_Event e;
    if (wait_ns > 0) {
        const auto ms = static_cast<int>(std::min<std::uint64_t>(wait_ns / MS, 1'000'000));
        if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e);
    }
    while (SDL_PollEvent(&e)) handle(e);
    check_signal();
}

void WindowHost::sleep_until_due(std::optional<std::uint64_t> wait_ns) {
    if (wait_ns && *wait_ns == 0) return;
    if (!wait_ns) {
        // Nothing is due: only an event (a key, the window, a signal's) wakes us.
        SDL_Event e;
        check_signal();
        if (!end_ && SDL_WaitEvent(&e)) handle(e);
        pump(0);
        return;
    }
    pump((*wait_ns + MS - 1) / MS * MS);
}

std::optional<std::uint64_t> WindowHost::next_due(bool text, std::uint64_t blink_ns,
                                                  std::uint64_t now_virtual) const {
    std::optional<std::uint64_t> wait;
    if (text) wait = blink_ns > now_virtual ? blink_ns - now_virtual : 0;
    if (const auto due = real_time_.next_repeat()) {
        const std::uint64_t now = steady_now();
        const std::uint64_t d = *due > now ? *due - now : 0;
        wait = wait ? std::min(*wait, d) : d;
    }
    return wait;
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        if (!end_) end_ = EndReason::Closed;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (!end_) end_ = EndReason::Closed;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            refresh_ns_ = presenter_.refresh_period_ns();
            presenter_.redraw();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            presenter_.redraw();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            real_time_.stop_repeat();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        if (!e.key.repeat) key_down(e.key);
        break;
    case SDL_KEYUP:
        key_up(e.key);
        break;
    default:
        break;
    }
}

void WindowHost::key_down(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    // The states as they were at this press: events are taken in batches,
    // and by the time a batch is handled SDL_GetModState() already has the
    // releases that followed the press (Alt+Enter would come as Enter).
    const ShiftState s = shift_state(e.keysym.mod);
    if (sc == SDL_SCANCODE_F11 ||
        (s.alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER))) {
        presenter_.toggle_fullscreen();
        return;
    }
    if (sc == SDL_SCANCODE_F12 || (s.ctrl && sc == SDL_SCANCODE_F5)) {
        save_screenshot();
        return;
    }
    if (sc == SDL_SCANCODE_F10) {
        record_key_ = real_time_.mode() != Mode::Holding;
        return;
    }
    if (real_time_.mode() == Mode::Holding) {
        if (!is_modifier(sc)) hold_done_ = true;
        return;
    }
    if (const auto key = pc_key_of(sc)) real_time_.press(*key, s);
}

void WindowHost::key_up(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    real_time_.release(pc_key_of(sc), is_alt(sc));
}

void WindowHost::show_screen(const EmulatedPc& pc, std::uint64_t frame, bool force) {
    // Nothing written since the last show, and the same blink phase: the
    // same picture.
    const bool text = pc.vga().mode == 0x03;
    if (!force && shown_valid_ && pc.vga().changes == rendered_changes_ &&
        (!text || frame / BLINK_FRAMES == shown_blink_))
        return;
    // Every picture rendered is shown, so the rows the renderer changed are
    // the rows that differ from the picture shown last (none: the same
    // picture, which then takes no refresh).
    const RgbaImage& picture = renderer_.render(pc.vga(), FONT, frame);
    rendered_changes_ = pc.vga().changes;
    shown_blink_ = frame / BLINK_FRAMES;
    const std::uint32_t border = border_colour(pc.vga());
    if (!presenter_.show(picture, border, renderer_.changed_rows().data()) && !force &&
        shown_valid_)
        return;
    shown_valid_ = true;
    // Shows keep to a grid of host refreshes: one frame a refresh at most.
    const std::uint64_t now = real_now();
    if (next_show_real_ + refresh_ns_ < now) next_show_real_ = now;
    next_show_real_ += refresh_ns_;
}

void WindowHost::take_record_key(const EmulatedPc& pc) {
    if (!record_key_) return;
    record_key_ = false;
    if (toggle_) toggle_(pc);
}

void WindowHost::frame_done(EmulatedPc& pc, std::uint64_t frame) {
    if (tap_) tap_(pc, frame);
    if (real_time_.mode() != Mode::Busy) return; // time passing in a wait: the wait draws
    pump(0);
    take_record_key(pc);
    if (!real_time_.keep_pace(pc)) return;
    real_time_.take_repeats(shift_state());
    if (real_now() >= next_show_real_) show_screen(pc, pc.frame());
}

KeyStroke WindowHost::wait_key(EmulatedPc& pc) {
    const auto waiting = real_time_.waiting();
    show_screen(pc, pc.frame());
    if (after_show_) std::exchange(after_show_, nullptr)();
    for (;;) {
        pump(0);
        take_record_key(pc);
        real_time_.take_repeats(shift_state());
        if (end_) throw RunEnded{*end_, 0};
        if (const auto k = real_time_.take_key(pc)) return *k;

        // Nothing to do: let virtual time pass in whole frames, as far as
        // real time has.
        const std::uint64_t now_virtual = real_time_.catch_up(pc);
        const bool text = pc.vga().mode == 0x03;
        if (text && pc.frame() / BLINK_FRAMES != shown_blink_) show_screen(pc, pc.frame());

        // Sleep until the next blink phase or repeat, if one is due, else
        // until an event; then let the time slept pass.
        const std::uint64_t blink = (pc.frame() / BLINK_FRAMES + 1) * BLINK_FRAMES * cost::FRAME_NS;
        sleep_until_due(next_due(text, blink, now_virtual));
        real_time_.catch_up(pc);
    }
}

void WindowHost::hold_final_screen(const EmulatedPc& pc) {
    const auto holding = real_time_.holding();
    hold_done_ = false;
    const std::uint64_t start = real_now();
    const std::uint64_t first_frame = pc.frame();
    show_screen(pc, first_frame, true);
    pump(0);
    while (!hold_done_ && !end_) {
        const std::uint64_t elapsed = real_now() - start;
        const std::uint64_t frame = first_frame + elapsed / cost::FRAME_NS;
        const bool text = pc.vga().mode == 0x03;
        if (text && frame / BLINK_FRAMES != shown_blink_) show_screen(pc, frame);
        const std::uint64_t next = (frame / BLINK_FRAMES + 1) * BLINK_FRAMES - first_frame;
        sleep_until_due(next_due(text, next * cost::FRAME_NS, elapsed));
    }
}

void WindowHost::save_screenshot() {
    if (!shown_valid_) return;
    std::error_code ec;
    std::filesystem::create_directories(capture_dir_, ec);
    if (ec) { // the system's own reason, not the missing folder's
        std::fprintf(stderr, "korvex: cannot make the capture folder '%s': %s\n",
                     capture_dir_.string().c_str(), ec.message().c_str());
        return;
    }
    const std::filesystem::path path = next_capture_path(capture_dir_);
    if (const Status s = write_png(path, renderer_.picture()); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return;
    }
    const std::filesystem::path name = path.filename();
    const std::filesystem::path shown =
        shown_dir_.empty() || shown_dir_ == "." ? name : shown_dir_ / name;
    std::fprintf(stderr, "%s\n", shown.string().c_str());
}

} // namespace korvex::window
