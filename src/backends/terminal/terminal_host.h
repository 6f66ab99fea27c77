// SPDX-License-Identifier: MIT
// The terminal backend's Host: keys from the terminal, the screen to it, the
// virtual clock kept in step with real time.
//
// Frames. As in the window, the program's frames are paced to real time
// (70.086 Hz): frame_done sleeps until real time reaches the frame's end,
// reading keys meanwhile. The screen goes out through the presenter's
// budget (terminal_presenter.h): not every frame, but always the screen as
// it stands; at a key wait at once.
//
// Keys. Bytes from the terminal are decoded (terminal_input.h) into the
// BIOS keyboard buffer (15 keystrokes; more are dropped as the BIOS drops
// them). A lone Esc is told from the start of a sequence by
// ESC_TIMEOUT_MS of silence.
//
// Waiting. wait_key sleeps in poll() with no timeout (but the Esc timeout),
// so an idle reader costs nothing. A resize (SIGWINCH) re-centres the
// screen and paints it again; a terminal smaller than 80x24 shows a message
// and the run waits until it is larger. While the message shows, q leaves
// (EndReason::Closed) and Ctrl-C goes to the magazine (at the detail prompt
// it breaks off, as on a shown screen; where the magazine takes it as no key
// of its own, the run ends as with q); other keys are dropped. SIGINT,
// SIGTERM and SIGHUP, or the terminal going away, end the run
// (EndReason::Signal).
//
// DOS standard output is not echoed: it is on the text screen already.
#pragma once

#include "backends/terminal/terminal_input.h"
#include "backends/terminal/terminal_presenter.h"
#include "backends/terminal/tty.h"
#include "host/real_time.h"
#include "platform/pc.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvex::terminal {

class TerminalHost final : public Host, private host::Wall {
  public:
    TerminalHost(Tty& tty, TerminalSettings settings);

    KeyStroke wait_key(EmulatedPc& pc) override;
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override;
    // A position was opened: real time is taken up from the virtual time reached.
    void replayed(EmulatedPc& pc) override { real_time_.replayed(pc); }
    void write_stdout(std::string_view bytes) override { (void)bytes; }

    std::optional<EndReason> end_reason() const { return end_; }
    // Asked as input is taken while the program waits for a key: true ends
    // the run there (EndReason::Restart), so a key being acted on reaches
    // its key wait first. A thread that makes it true wakes the host with
    // Tty::poke().
    void set_restart_check(std::function<bool()> asked) { restart_asked_ = std::move(asked); }
    // A new run on this host, in the same terminal screen: the last run's
    // end and keys are forgotten, real time is taken up afresh, and the new
    // run's first update paints the whole screen again (over whatever was
    // written on it meanwhile).
    void restart();
    // Called once, after the screen has been shown at the next key wait.
    void after_next_show(std::function<void()> f) { after_show_ = std::move(f); }
    // Bytes that came from the terminal before the host took over (typed
    // during the detection of pixel support).
    void feed(std::string_view bytes);
    std::uint64_t bytes_sent() const { return presenter_.bytes_sent(); }

  private:
    std::uint64_t real_now() override;
    void sleep_for(std::uint64_t ns) override { pump(static_cast<int>(ns / 1'000'000)); }
    std::optional<EndReason> ending() override { return end_; }
    // Takes what the terminal has to say, sleeping up to timeout_ms for it
    // (-1: until something comes).
    void pump(int timeout_ms);
    void take_input();
    void check_restart();
    void relayout();
    // While the terminal is too small: waits for a resize, the end, or a
    // Ctrl-C for the magazine (break_held_), or after one was handed over.
    void wait_while_too_small();
    void present(const EmulatedPc& pc, bool force);

    Tty& tty_;
    TerminalPresenter presenter_;
    InputDecoder decoder_;
    host::RealTime real_time_{*this};
    std::optional<EndReason> end_;
    std::uint64_t esc_since_ = 0; // real time of the last input while a sequence is pending
    // A Ctrl-C typed while the terminal is too small, for the next key wait;
    // and one handed over, the magazine not yet past its next key wait.
    bool break_held_ = false, break_handed_ = false;
    std::string out_;
    std::function<bool()> restart_asked_;
    std::function<void()> after_show_;
    std::string clear_; // a clear of the screen, sent with the next update
};

} // namespace korvex::terminal
