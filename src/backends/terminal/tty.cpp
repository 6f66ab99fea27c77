// SPDX-License-Identifier: MIT
// Raw mode, the alternate screen and the signals that must give them back.
#include "backends/terminal/tty.h"

#include "backends/terminal/terminal_screen.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace korvex::terminal {

namespace {

// State the signal handlers reach: only plain values.
struct termios saved_termios {};
volatile std::sig_atomic_t taken = 0;  // raw mode and the alternate screen are on
volatile std::sig_atomic_t ending = 0; // an ending signal's number
volatile std::sig_atomic_t resized = 0;
// Index 0 is the end wait() polls, index 1 the end wake() writes. Both stay -1 until the first
// open() and then outlive close(), so a later open() reuses them.
int wake_pipe[2] = {-1, -1};
// Atomic rather than sig_atomic_t, because poke() may run on another thread.
std::atomic<bool> poked{false};
char leave_bytes[64];
std::size_t leave_length = 0;

struct SavedAction {
    int sig;
    struct sigaction old;
};
// Also the list of signals that can be handled: install() does nothing for a signal without an
// entry here.
SavedAction saved_actions[] = {{SIGINT, {}},   {SIGTERM, {}}, {SIGHUP, {}},
                               {SIGWINCH, {}}, {SIGSEGV, {}}, {SIGBUS, {}},
                               {SIGFPE, {}},   {SIGILL, {}},  {SIGABRT, {}}};

// Async-signal-safe: write and tcsetattr only.
void give_back() {
    // Clearing the flag before the work makes a second call, even from a handler that interrupts
    // this one, return at once.
    if (!taken) return;
    taken = 0;
    ssize_t n = ::write(STDOUT_FILENO, leave_bytes, leave_length);
    (void)n;
    // TCSAFLUSH waits until the leave sequence has been sent, and drops unread input so that stray
    // keys do not reach the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void wake() {
    if (wake_pipe[1] >= 0) {
        const char c = 0;
        // The pipe does not block, so a full one loses this byte harmlessly: the bytes already in
        // it wake poll().
        ssize_t n = ::write(wake_pipe[1], &c, 1);
        (void)n;
    }
}

extern "C" void on_ending_signal(int sig) {
    if (ending) {
        // A second one: the run did not come back to give the terminal back.
        give_back();
        std::signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so the default action takes effect
        // when the handler returns.
        std::raise(sig);
        return;
    }
    ending = sig;
    wake();
}

extern "C" void on_resize(int) {
    resized = 1;
    wake();
}

extern "C" void on_fault(int sig) {
    give_back();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void at_exit() {
    give_back();
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (auto& s : saved_actions)
        if (s.sig == sig) sigaction(sig, &sa, &s.old);
}

} // namespace

Result<std::unique_ptr<Tty>> Tty::open() {
    using R = Result<std::unique_ptr<Tty>>;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return R::failure("standard input and output are not a terminal");
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0)
        return R::failure(std::string("cannot read the terminal's settings: ") +
                          std::strerror(errno));
    if (wake_pipe[0] < 0) {
        if (pipe(wake_pipe) != 0) return R::failure("cannot make a pipe");
        // Non-blocking at the read end lets wait() drain the pipe until it is empty; at the write
        // end it keeps a handler from hanging.
        for (const int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        std::atexit(at_exit);
    }
    // Copied to a static buffer now, since a handler may not allocate memory. The sequence must
    // fit in leave_bytes.
    const std::string leave = leave_screen_sequence();
    std::memcpy(leave_bytes, leave.data(), leave.size());
    leave_length = leave.size();
    ending = 0;
    resized = 0;

    // Output flags stay as they were. With ICRNL off, Enter arrives as byte 13, not 10.
    struct termios raw = saved_termios;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // The handlers go in before raw mode, so that no signal finds the terminal changed and nobody
    // to restore it.
    install(SIGINT, on_ending_signal);
    install(SIGTERM, on_ending_signal);
    install(SIGHUP, on_ending_signal);
    install(SIGWINCH, on_resize);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, on_fault);

    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        for (auto& s : saved_actions) sigaction(s.sig, &s.old, nullptr);
        return R::failure(std::string("cannot set the terminal to raw mode: ") +
                          std::strerror(errno));
    }
    // Set before the enter sequence is written, so that a fault during that write still restores
    // the terminal.
    taken = 1;
    std::unique_ptr<Tty> tty(new Tty);
    tty->open_ = true;
    tty->write(enter_screen_sequence());
    return R(std::move(tty));
}

Tty::~Tty() {
    close();
}

void Tty::close() {
    if (!open_) return;
    open_ = false;
    give_back();
    // Restored last: a signal during give_back() still meets the handlers above, not a default
    // action that could end the process halfway.
    for (auto& s : saved_actions) sigaction(s.sig, &s.old, nullptr);
}

void Tty::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd p {
                    STDOUT_FILENO, POLLOUT, 0
                };
                poll(&p, 1, 100);
                continue;
            }
            return; // the terminal has gone (SIGHUP follows)
        }
        // A short write leaves the rest for the next turn: if 4 of 10 bytes went out, 6 remain.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

TtySize Tty::size() const {
    struct winsize ws {};
    TtySize s;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        s.rows = ws.ws_row;
        s.columns = ws.ws_col;
        s.pixel_width = ws.ws_xpixel;
        s.pixel_height = ws.ws_ypixel;
    }
    return s;
}

int Tty::signal() const {
    return ending;
}

void Tty::poke() {
    // The flag must be set before the wake, or wait() could drain the byte and find nothing to
    // report. Pokes made before wait() looks merge into one.
    poked = true;
    wake();
}

Tty::Event Tty::wait(int timeout_ms) {
    for (;;) {
        // The flags are tested before every poll(). A signal landing between the tests and poll()
        // is not missed, because its byte in the pipe makes poll() return at once.
        if (ending) return Event::Signal;
        if (poked.exchange(false)) return Event::Poked;
        if (resized) {
            resized = 0;
            return Event::Resize;
        }
        struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        const int n = poll(p, 2, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Event::Timeout;
        }
        if (n == 0) return Event::Timeout;
        if (p[1].revents & POLLIN) {
            char buf[64];
            while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
            }
            // The byte carries no meaning; going round again lets the flags tell what happened.
            continue;
        }
        // A hangup counts as input, so that the caller reads and read_input() notices the end.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return Event::Input;
    }
}

std::string Tty::read_input() {
    char buf[256];
    // With VMIN at 1 this can block until a byte comes, so call it after wait() has returned
    // Input.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // An interrupted or empty read also returns an empty string; only hung_up() tells the end of
    // input from those.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hung_up_ = true;
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace korvex::terminal
