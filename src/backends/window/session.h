// SPDX-License-Identifier: MIT
// A window to run the magazine in (SDL2): SDL's video on a real display, the
// presenter and the window's Host, and the signal handlers of the run. The
// emulated PC's screen is shown at 4:3 (or square pixels), its keyboard fed
// from the window, its display clock kept in step with real time. See
// window_host.h for the timing and the keys, presenter.h and host/geometry.h
// for the picture, docs/window.md for use.
#pragma once

#include "host/ansi_screen.h"
#include "platform/pc.h"
#include "util/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace korvex::window {

struct WindowRequest {
    int scale = 0;       // 0: the largest that fits the desktop
    bool square = false; // square pixels instead of 4:3
    bool fullscreen = false;
    std::filesystem::path capture_dir = "."; // where screenshots go
    host::TerminalStyle terminal;            // how the final screen is printed
};

class WindowSession {
  public:
    // Opens SDL's video and the window, and takes SIGINT and SIGTERM for the
    // run. The error says why no window could be opened.
    static Result<std::unique_ptr<WindowSession>> open(const WindowRequest& request);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    Host& host();
    // The front door's recorder: `tap` sees every emulated frame, `toggle`
    // is called when the record key (F10) is pressed (window_host.h).
    void set_recorder(std::function<void(const EmulatedPc&, std::uint64_t)> tap,
                      std::function<void(const EmulatedPc&)> toggle);
    // At the end of the run, with the PC as the run left it: after a normal
    // end the closing screen stays in the window until a key is pressed or
    // the window is closed; the text screen is kept for the terminal.
    void run_ended(EmulatedPc& pc, const RunOutcome& outcome);
    // The run starts again in this window: see WindowHost::restart. `asked`
    // is looked at as events are taken; wake() (from any thread) makes a
    // host that sleeps on events look.
    void set_restart_check(std::function<bool()> asked);
    void restart();
    static void wake();
    void after_next_show(std::function<void()> f);
    // Closes the window (the session's end closes it too).
    void close();
    // The window's title (UTF-8).
    void set_title(const std::string& title);

    // The run (or the hold of its closing screen) ended to start again.
    bool restarting() const;
    // A signal ended the run or the hold of the closing screen.
    bool interrupted() const { return interrupted_; }
    // The final text screen in the terminal's style, when the run ended in
    // text mode through its own end; empty otherwise (after a break the
    // terminal already has the "^C" that DOS printed).
    const std::string& final_screen() const { return final_screen_; }

  private:
    struct Pieces;
    explicit WindowSession(std::unique_ptr<Pieces> parts);
    std::unique_ptr<Pieces> parts_;
    bool interrupted_ = false;
    host::TerminalStyle terminal_;
    std::string final_screen_;
};

} // namespace korvex::window
