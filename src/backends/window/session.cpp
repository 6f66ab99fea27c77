// SPDX-License-Identifier: MIT
// The window session: SDL's video on a real display, the presenter and host,
// the signal handlers of a window run.
#include "backends/window/session.h"

#include "backends/window/presenter.h"
#include "backends/window/start_deadline.h"
#include "backends/window/window_host.h"
#include "host/ansi_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#define KORVEX_HAS_XLIB 1
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace korvex::window {

namespace {

// The write end of the pipe that wakes the signal watcher (-1: none).
volatile std::sig_atomic_t signal_pipe_out = -1;

// Async-signal-safe: a store and a write.
extern "C" void on_signal(int sig) {
    pending_signal = sig;
    if (signal_pipe_out >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(signal_pipe_out, &byte, 1);
    }
}

// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run through the host (which
// finishes a recording); SDL's own handlers stay out. The host sleeps on
// window events with no timeout when nothing is due, so a signal must bring
// an event: the handler wakes a thread (through a pipe, which a handler may
// write), and the thread pushes an event of no meaning of its own; the host
// sees pending_signal when it wakes.
class SignalGuard {
  public:
    SignalGuard() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            in_ = fds[0];
            signal_pipe_out = fds[1];
            watcher_ = std::thread([in = in_] {
                char byte = 0;
                while (read(in, &byte, 1) == 1 && byte == 1) {
                    SDL_Event e{};
                    e.type = SDL_USEREVENT;
                    SDL_PushEvent(&e);
                }
            });
        }
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int_);
        sigaction(SIGTERM, &sa, &old_term_);
        sigaction(SIGHUP, &sa, &old_hup_);
        sigaction(SIGPIPE, &sa, &old_pipe_);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
        sigaction(SIGHUP, &old_hup_, nullptr);
        sigaction(SIGPIPE, &old_pipe_, nullptr);
        if (watcher_.joinable()) {
            const int out = signal_pipe_out;
            signal_pipe_out = -1;
            const char stop = 0;
            [[maybe_unused]] const ssize_t n = write(out, &stop, 1);
            watcher_.join();
            close(out);
            close(in_);
        }
    }

  private:
    struct sigaction old_int_ {
    }, old_term_{}, old_hup_{}, old_pipe_{};
    int in_ = -1;
    std::thread watcher_;
};

#ifdef KORVEX_HAS_XLIB
// Xlib's handler before ours: it prints the error and ends the process.
XErrorHandler previous_x_error_handler = nullptr;

// SDL wakes an event loop waiting in SDL_WaitEventTimeout by sending its
// window a message over a second connection. One sent as a key ends the run
// can reach the server after the window has gone; the error comes back when
// SDL closes that connection at the end, and Xlib's own handler would then
// end the program with status 1 after a clean run. Nothing else here sends
// events, so that error, and only that one, is let pass.
extern "C" int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previous_x_error_handler ? previous_x_error_handler(display, error) : 0;
}

// Puts on_x_error in place before SDL loads Xlib (SDL keeps the handler it
// finds and puts it back before it closes its connections). The library
// stays loaded to the end of the process, as SDL's copy of it does.
void let_late_wakeups_pass() {
    static bool done = false;
    if (done) return;
    done = true;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!xlib) return; // SDL will not find it either
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    if (const auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
        previous_x_error_handler = set(on_x_error);
}
#else
void let_late_wakeups_pass() {}
#endif

// SDL's video subsystem on a real display. SDL would fall back to its
// offscreen driver, which shows nothing: that is taken only when the user
// names it in SDL_VIDEODRIVER. Wayland is not tried without a runtime
// directory named by an absolute path (its library would complain on
// standard error).
class SdlVideo {
  public:
    SdlVideo() {
        StartDeadline::stage("connecting to the display");
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        const char* x = std::getenv("DISPLAY");
        if (x && *x && (!chosen || !*chosen || std::strstr(chosen, "x11"))) {
            let_late_wakeups_pass();
            // Keys reach the PC as scancodes, never as composed text, so
            // Xlib's input method needs no compose table: reading the
            // locale's own (thousands of lines, read twice) took about a
            // third of the time to the first window.
            setenv("XCOMPOSEFILE", "/dev/null", 1);
        }
        if (chosen && *chosen) {
            ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!ok_) error_ = SDL_GetError();
            return;
        }
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        for (int i = 0; i < SDL_GetNumVideoDrivers() && !ok_; ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
            if (name == "wayland" && !(runtime && *runtime == '/')) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
            ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            // The reason worth telling is that of the display that was named.
            if (!ok_ && error_.empty() &&
                ((name == "x11" && x && *x) || (name == "wayland" && w && *w)))
                error_ = SDL_GetError();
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

} // namespace

struct WindowSession::Pieces {
    SdlVideo video;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<SignalGuard> signals;
    std::unique_ptr<WindowHost> host;
};

Result<std::unique_ptr<WindowSession>> WindowSession::open(const WindowRequest& request) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    auto parts = std::make_unique<Pieces>();
    if (!parts->video.ok())
        return Result<std::unique_ptr<WindowSession>>::failure(parts->video.error());
    auto presenter = Presenter::open(
        {request.scale, request.square, request.fullscreen, present_path_from_env()});
    if (!presenter) return Result<std::unique_ptr<WindowSession>>::failure(presenter.message());
    parts->presenter = std::move(*presenter);
    pending_signal = 0;
    parts->signals = std::make_unique<SignalGuard>();
    parts->host =
        std::make_unique<WindowHost>(*parts->presenter, request.capture_dir, request.capture_dir);
    std::unique_ptr<WindowSession> session(new WindowSession(std::move(parts)));
    session->terminal_ = request.terminal;
    return session;
}

WindowSession::WindowSession(std::unique_ptr<Pieces> parts) : parts_(std::move(parts)) {}

WindowSession::~WindowSession() = default;

Host& WindowSession::host() {
    return *parts_->host;
}

void WindowSession::set_recorder(std::function<void(const EmulatedPc&, std::uint64_t)> tap,
                                 std::function<void(const EmulatedPc&)> toggle) {
    parts_->host->set_recorder(std::move(tap), std::move(toggle));
}

void WindowSession::run_ended(EmulatedPc& pc, const RunOutcome& outcome) {
    const bool normal = outcome.reason == EndReason::Exit;
    if (normal) parts_->host->hold_final_screen(pc);
    interrupted_ = parts_->host->end_reason() == EndReason::Signal;
    if (normal && pc.vga().mode == 0x03 && !interrupted_)
        final_screen_ = host::ansi_text_screen(pc.vga(), terminal_);
}

void WindowSession::set_restart_check(std::function<bool()> asked) {
    parts_->host->set_restart_check(std::move(asked));
}

void WindowSession::restart() {
    parts_->host->restart();
    interrupted_ = false;
    final_screen_.clear();
}

bool WindowSession::restarting() const {
    return parts_->host->end_reason() == EndReason::Restart;
}

void WindowSession::wake() {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

void WindowSession::after_next_show(std::function<void()> f) {
    parts_->host->after_next_show(std::move(f));
}

void WindowSession::close() {
    parts_->presenter.reset();
}

void WindowSession::set_title(const std::string& title) {
    if (!parts_->presenter) return;
    SDL_Window* window = parts_->presenter->window();
    SDL_SetWindowTitle(window, title.c_str());
    // Under X, SDL leaves _NET_WM_NAME (the UTF-8 title window managers
    // show) as it was when the title is not ASCII, and writes the UTF-8
    // bytes into WM_NAME as Latin-1: both are written here as they should be.
#if __has_include(<X11/Xlib.h>)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty =
        int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    const auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    const auto change = reinterpret_cast<ChangeProperty>(dlsym(xlib, "XChangeProperty"));
    const auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
    if (intern && change && flush) {
        Display* d = info.info.x11.display;
        const ::Window xw = info.info.x11.window;
        const auto* utf8 = reinterpret_cast<const unsigned char*>(title.data());
        change(d, xw, intern(d, "_NET_WM_NAME", False), intern(d, "UTF8_STRING", False), 8,
               PropModeReplace, utf8, static_cast<int>(title.size()));
        // WM_NAME is Latin-1: a character beyond it becomes '-' (a dash) or '?'.
        std::string latin1;
        for (std::size_t i = 0; i < title.size();) {
            const auto c = static_cast<unsigned char>(title[i]);
            if (c < 0x80) {
                latin1 += static_cast<char>(c);
                ++i;
                continue;
            }
            std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            n = std::min(n, title.size() - i);
            char32_t u = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            for (std::size_t j = 1; j < n; ++j) u = u << 6 | (title[i + j] & 0x3F);
            latin1 += u < 0x100 ? static_cast<char>(u) : (u == 0x2013 || u == 0x2014) ? '-' : '?';
            i += n;
        }
        change(d, xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
               reinterpret_cast<const unsigned char*>(latin1.data()),
               static_cast<int>(latin1.size()));
        flush(d);
    }
    dlclose(xlib);
#endif
}

} // namespace korvex::window
