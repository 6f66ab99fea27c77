#include "platform/backends/sdl/window.h"

#include "platform/backends/sdl/ansi_screen.h"
#include "platform/backends/sdl/presenter.h"
#include "platform/backends/sdl/window_host.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace korvex {

namespace {

extern "C" void on_signal(int sig) {
    window::pending_signal = sig;
}

// SIGINT and SIGTERM end the run through the host; SDL's own handlers stay out.
class SignalGuard {
  public:
    SignalGuard() {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int_);
        sigaction(SIGTERM, &sa, &old_term_);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }

  private:
    struct sigaction old_int_ {
    }, old_term_{};
};

// SDL's video subsystem on a real display. SDL would fall back to its
// offscreen driver, which shows nothing: that is taken only when the user
// names it in SDL_VIDEODRIVER. Wayland is not tried without a runtime
// directory (its library would complain on standard error).
class SdlVideo {
  public:
    SdlVideo() {
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        if (chosen && *chosen) {
            ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!ok_) error_ = SDL_GetError();
            return;
        }
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        for (int i = 0; i < SDL_GetNumVideoDrivers() && !ok_; ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
            if (name == "wayland" && !(runtime && *runtime)) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
            ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            // The reason worth telling is that of the display that was named.
            if (!ok_ && error_.empty() &&
                ((name == "x11" && x && *x) || (name == "wayland" && w && *w)))
                error_ = name + ": " + SDL_GetError();
        }
        if (!ok_ && error_.empty())
            error_ = (x && *x) || (w && *w)
                         ? std::string(SDL_GetError())
                         : std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    ~SdlVideo() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    bool ok_ = false;
    std::string error_;
};

int no_display(const std::string& why) {
    std::fprintf(
        stderr,
        "korvex: no display to open a window on (%s); run with --headless to read without one\n",
        why.c_str());
    return status::NO_DISPLAY;
}

} // namespace

int run_window(const RunOptions& options) {
    RunOptions o = options;
    // Paths on the command line are taken from where korvex was started;
    // the run itself changes to the magazine directory.
    auto absolute = [](std::optional<std::filesystem::path>& p) {
        if (p) p = std::filesystem::absolute(*p);
    };
    absolute(o.trace_file);
    absolute(o.screenshot);
    const std::filesystem::path shown_capture_dir = o.capture_dir;
    o.capture_dir = std::filesystem::absolute(o.capture_dir);

    // A missing magazine is told before any window opens.
    if (const Status s = check_magazine_dir(o.dir); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SdlVideo video;
    if (!video.ok()) return no_display(video.error());
    auto presenter = window::Presenter::open({o.scale, o.square, o.fullscreen});
    if (!presenter) return no_display(presenter.message());

    window::pending_signal = 0;
    SignalGuard signals;
    window::WindowHost host(**presenter, o.capture_dir, shown_capture_dir);
    std::string final_screen;
    bool interrupted = false;
    int result = run_on_host(host, o, [&](EmulatedPc& pc, const RunOutcome& outcome) {
        const bool normal = outcome.reason == EndReason::Exit;
        if (normal) host.hold_final_screen(pc);
        interrupted = host.end_reason() == EndReason::Signal;
        if ((normal || outcome.reason == EndReason::Break) && pc.vga().mode == 0x03 && !interrupted)
            final_screen = window::ansi_text_screen(pc.vga());
    });
    presenter->reset();
    if (interrupted) result = status::SIGNALLED;
    if (!final_screen.empty() && isatty(STDOUT_FILENO)) {
        std::fwrite(final_screen.data(), 1, final_screen.size(), stdout);
        std::fflush(stdout);
    }
    return result;
}

} // namespace korvex
