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

namespace korvex::window {

volatile std::sig_atomic_t pending_signal = 0;

namespace {

constexpr std::uint64_t MS = 1'000'000;
// Text mode's blink phases change every 8 frames (the cursor's).
constexpr std::uint64_t BLINK_FRAMES = 8;

ShiftState shift_state() {
    const SDL_Keymod m = SDL_GetModState();
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_NUM) != 0,
            (m & KMOD_CAPS) != 0};
}

} // namespace

WindowHost::WindowHost(Presenter& presenter, std::filesystem::path capture_dir,
                       std::filesystem::path shown_dir)
    : presenter_(presenter), capture_dir_(std::move(capture_dir)), shown_dir_(std::move(shown_dir)),
      pacer_(real_now(), 0), refresh_ns_(presenter.refresh_period_ns()) {}

std::uint64_t WindowHost::real_now() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void WindowHost::check_signal() {
    if (pending_signal && !end_) end_ = EndReason::Signal;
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
    if (const auto due = typematic_.next_due()) {
        const std::uint64_t now = real_now();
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
            typematic_.stop();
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
    const ShiftState s = shift_state();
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
        record_key_ = mode_ != Mode::Holding;
        return;
    }
    if (mode_ == Mode::Holding) {
        if (!is_modifier(sc)) hold_done_ = true;
        return;
    }
    const auto key = pc_key_of(sc);
    if (!key) return;
    typematic_.press(*key, real_now());
    strike(*key);
}

void WindowHost::key_up(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    if (const auto key = pc_key_of(sc)) typematic_.release(*key);
    if (is_alt(sc) && mode_ != Mode::Holding)
        if (const auto k = compose_.release()) buffer_.push(*k);
}

void WindowHost::strike(PcKey key) {
    const ShiftState s = shift_state();
    if (s.alt && !s.ctrl) {
        if (const auto d = keypad_digit(key)) {
            compose_.digit(*d);
            return;
        }
    }
    if (const auto k = bios_keystroke(key, s)) buffer_.push(*k);
}

void WindowHost::take_repeats() {
    const std::uint64_t now = real_now();
    while (typematic_.take_due(now)) strike(*typematic_.held());
}

void WindowHost::show_screen(const EmulatedPc& pc, std::uint64_t frame, bool force) {
    // Nothing written since the last show, and the same blink phase: the
    // same picture.
    const bool text = pc.vga().mode == 0x03;
    if (!force && shown_valid_ && pc.vga().changes == rendered_changes_ &&
        (!text || frame / BLINK_FRAMES == shown_blink_))
        return;
    render_screen(pc.vga(), FONT, frame, frame_);
    rendered_changes_ = pc.vga().changes;
    shown_blink_ = frame / BLINK_FRAMES;
    const std::uint32_t border = border_colour(pc.vga());
    if (!force && shown_valid_ && border == shown_border_ && frame_.pixels == shown_.pixels) return;
    presenter_.show(frame_, border);
    std::swap(frame_, shown_);
    shown_valid_ = true;
    shown_border_ = border;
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
    if (mode_ != Mode::Busy) return; // time passing in a wait: the wait draws
    pump(0);
    take_record_key(pc);
    // The program has run ahead of real time: sleep until the frame's end.
    while (!end_) {
        const std::int64_t lead = pacer_.lead(pc.now_ns(), real_now());
        if (lead < static_cast<std::int64_t>(MS)) break;
        pump(static_cast<std::uint64_t>(lead));
    }
    if (end_) {
        pc.request_end(*end_);
        return;
    }
    pacer_.forgive_lag(pc.now_ns(), real_now());
    take_repeats();
    if (real_now() >= next_show_real_) show_screen(pc, pc.frame());
}

KeyStroke WindowHost::wait_key(EmulatedPc& pc) {
    struct BackToBusy {
        Mode& mode;
        ~BackToBusy() { mode = Mode::Busy; }
    } back{mode_};
    mode_ = Mode::Waiting;
    show_screen(pc, pc.frame());
    for (;;) {
        pump(0);
        take_record_key(pc);
        take_repeats();
        if (end_) throw RunEnded{*end_, 0};
        if (const auto k = buffer_.pop()) return *k;

        // Nothing to do: let virtual time pass in whole frames, as far as
        // real time has.
        const std::uint64_t now_virtual = pacer_.virtual_at(real_now());
        const std::uint64_t target = now_virtual / cost::FRAME_NS * cost::FRAME_NS;
        if (target > pc.now_ns()) pc.advance(target - pc.now_ns());
        const bool text = pc.vga().mode == 0x03;
        if (text && pc.frame() / BLINK_FRAMES != shown_blink_) show_screen(pc, pc.frame());

        // Sleep until the next blink phase or repeat, if one is due, else
        // until an event; then let the time slept pass.
        const std::uint64_t blink = (pc.frame() / BLINK_FRAMES + 1) * BLINK_FRAMES * cost::FRAME_NS;
        sleep_until_due(next_due(text, blink, now_virtual));
        const std::uint64_t woke = pacer_.virtual_at(real_now()) / cost::FRAME_NS * cost::FRAME_NS;
        if (woke > pc.now_ns()) pc.advance(woke - pc.now_ns());
    }
}

void WindowHost::hold_final_screen(const EmulatedPc& pc) {
    mode_ = Mode::Holding;
    hold_done_ = false;
    typematic_.stop();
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
    mode_ = Mode::Busy;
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
    if (const Status s = write_png(path, shown_); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return;
    }
    const std::filesystem::path name = path.filename();
    const std::filesystem::path shown =
        shown_dir_.empty() || shown_dir_ == "." ? name : shown_dir_ / name;
    std::fprintf(stderr, "%s\n", shown.string().c_str());
}

} // namespace korvex::window
