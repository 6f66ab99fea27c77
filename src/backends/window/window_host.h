// SPDX-License-Identifier: MIT
// The window backend's Host: keys from the window's keyboard, frames to the
// window, the virtual clock kept in step with real time.
//
// Frames. frame_done is called as each emulated frame completes. While the
// program is busy, it sleeps (on window events, never spinning) until real
// time reaches the frame's end, so the display runs at 70.086 Hz of real
// time and every fade takes its real length whatever the host's refresh.
// The frame is shown when it completes, and at most once a host refresh:
// frames that complete between two refreshes are passed over, so the
// newest is shown and none queue up.
//
// Keys. Each host key press becomes the keystroke the BIOS would deliver
// (bios_keyboard.h), buffered as the BIOS does (15 keystrokes). Events are
// taken at every frame, so a key pressed while the program works takes
// effect in the next frame. Repeats are the typematic's (typematic.h);
// the host's own key repeat is ignored. Window keys, never passed on:
// F12 and Ctrl+F5 save a screenshot, F10 starts and stops a recording (the
// front door's, set_recorder), F11 and Alt+Enter toggle fullscreen.
//
// Waiting. wait_key sleeps on events, with a timeout only when something is
// due (the text screen's blink, a held key's repeat): an idle graphics
// screen wakes for nothing but events. Virtual time passes in whole frames
// to match real time, as the wait wakes. A frozen screen is not drawn
// again, so an idle menu costs next to nothing. Closing the window or a signal ends the run at
// once (RunEnded), from a wait or between frames.
#pragma once

#include "backends/window/presenter.h"
#include "host/real_time.h"
#include "platform/pc.h"
#include "platform/render.h"

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvex::window {

// Set by the SIGINT and SIGTERM handlers (the signal's number).
extern volatile std::sig_atomic_t pending_signal;

class WindowHost final : public Host, private host::Wall {
  public:
    // Screenshots go to capture_dir; `shown_dir` is how their names are
    // printed (the directory as the user gave it).
    WindowHost(Presenter& presenter, std::filesystem::path capture_dir,
               std::filesystem::path shown_dir);

    KeyStroke wait_key(EmulatedPc& pc) override;
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override;
    // A position was opened: real time is taken up from the virtual time reached.
    void replayed(EmulatedPc& pc) override { real_time_.replayed(pc); }

    // Asked as events are taken while the program waits for a key (or the
    // final screen is held): true ends the run there (EndReason::Restart).
    // While the program is busy (a key being acted on) it is not asked, so
    // the run starts again at the key wait the key leads to.
    void set_restart_check(std::function<bool()> asked) { restart_asked_ = std::move(asked); }
    // A new run on this host, in the same window: the last run's end and
    // keys are forgotten, real time is taken up afresh, and the new run's
    // screen replaces the last one's where it is first shown.
    void restart();
    // Called once, after the screen has been shown at the next key wait.
    void after_next_show(std::function<void()> f) { after_show_ = std::move(f); }

    // After a normal end: keeps the final screen shown until a key is
    // pressed or the window is closed (or a signal comes).
    void hold_final_screen(const EmulatedPc& pc);
    // Why the window asked the run (or the hold) to end, if it did.
    std::optional<EndReason> end_reason() const { return end_; }

    // A recorder of the front door's: `tap` sees every emulated frame as it
    // completes, busy or waiting; `toggle` is called with the PC at the next
    // frame or wait step after the record key (F10) has been pressed.
    using FrameTap = std::function<void(const EmulatedPc& pc, std::uint64_t frame)>;
    using RecordToggle = std::function<void(const EmulatedPc& pc)>;
    void set_recorder(FrameTap tap, RecordToggle toggle) {
        tap_ = std::move(tap);
        toggle_ = std::move(toggle);
    }

    // Saves the image shown as the next numbered screenshot. Public for
    // the benchmarks and tests of the naming.
    void save_screenshot();

  private:
    using Mode = host::RealTime::Mode;

    std::uint64_t real_now() override;
    void sleep_for(std::uint64_t ns) override { pump(ns); }
    std::optional<EndReason> ending() override { return end_; }
    // Takes every pending event; `wait_ns` > 0 first sleeps up to that long for one.
    void pump(std::uint64_t wait_ns);
    // What a wait sleeps for: the time until the next thing due, the text
    // screen's next blink phase (at virtual time blink_ns, when `text`) or a
    // held key's next repeat; nothing (no timeout) when neither is.
    std::optional<std::uint64_t> next_due(bool text, std::uint64_t blink_ns,
                                          std::uint64_t now_virtual) const;
    // Sleeps that long on events (until one comes when nothing is due), then
    // takes every pending event.
    void sleep_until_due(std::optional<std::uint64_t> wait_ns);
    void handle(const SDL_Event& e);
    void key_down(const SDL_KeyboardEvent& e);
    void key_up(const SDL_KeyboardEvent& e);
    void check_signal();
    void take_record_key(const EmulatedPc& pc);
    // Renders the screen as it stands; shows it if it changed or `force`.
    void show_screen(const EmulatedPc& pc, std::uint64_t frame, bool force = false);

    Presenter& presenter_;
    std::filesystem::path capture_dir_, shown_dir_;
    host::RealTime real_time_{*this};
    std::optional<EndReason> end_;
    bool hold_done_ = false;
    FrameTap tap_;
    RecordToggle toggle_;
    bool record_key_ = false; // F10 pressed, not yet taken
    std::function<bool()> restart_asked_;
    std::function<void()> after_show_;

    ScreenRenderer renderer_; // holds the picture shown
    bool shown_valid_ = false;
    std::uint64_t shown_blink_ = ~0ull;  // frame / 8 of the text screen shown
    std::uint64_t rendered_changes_ = 0; // the VGA's change count when last rendered
    std::uint64_t next_show_real_ = 0;
    std::uint64_t refresh_ns_;
};

} // namespace korvex::window
