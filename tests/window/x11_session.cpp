// SPDX-License-Identifier: MIT
// The window tests' X session: korvex started under Xvfb, keys sent with
// xdotool, the window captured.
#include "x11_session.h"

#include "support/harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvex::test::x11 {

namespace {

// Folds a raw waitpid status into one number the way a shell does: the exit code itself, or 128
// plus the signal, so a child ended by SIGKILL (9) reads as 137. A program that exits with 137 of
// its own accord looks the same.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Runs in the forked child and never returns, so its failures reach the parent only as exit codes:
// 126 when the directory or a stream cannot be set up, 127 when the program cannot be executed. It
// leaves by _exit, because a plain exit would run the static destructors copied from the parent,
// and ~OwnXvfb would then stop the server the tests still use.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const Child::Options& o) {
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    // A name without a value is removed from the environment; whatever is not listed is inherited.
    for (const auto& [name, value] : o.env) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // The streams are opened after the chdir, so relative out and err paths land in o.cwd. A given
    // out_fd takes precedence over the out path.
    const int in = open("/dev/null", O_RDONLY);
    const int out =
        o.out_fd >= 0 ? o.out_fd : open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(o.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// An Xvfb of this test process's own, ended with it.
struct OwnXvfb {
    // Stays -1 until a server has been forked. The check in the destructor matters, since kill
    // with -1 would signal every process this user may signal.
    pid_t pid = -1;
    ~OwnXvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Connects to the display as a client would, for up to 10 s.
bool server_answers(const std::string& name) {
    // Loaded at run time, so the tests need no link against libX11. If a symbol is missing the
    // loop below never runs and the answer is false.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return true; // nothing to check with; the tests will tell
    using OpenDisplay = void* (*)(const char*);
    using Simple = int (*)(void*);
    const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    const auto close_display = reinterpret_cast<Simple>(dlsym(lib, "XCloseDisplay"));
    bool ok = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (open_display && close_display && !ok && std::chrono::steady_clock::now() < deadline) {
        if (void* d = open_display(name.c_str())) {
            close_display(d);
            ok = true;
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    dlclose(lib);
    return ok;
}

// Yields the display name and an error text, one of them empty. A DISPLAY already set is taken as
// it is, without a connection test; otherwise an Xvfb is started, asked for its number and probed.
DisplayInfo start_display() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return {d, ""};
    static OwnXvfb xvfb;
    int fds[2];
    if (pipe(fds) != 0) return {"", "cannot make a pipe for Xvfb"};
    const pid_t pid = fork();
    if (pid == 0) {
        // ~OwnXvfb covers an ordinary exit; this covers a test process that crashes or is killed,
        // where no destructor runs. The setting carries over the exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the tests
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The write end stays open across the exec, so its number can be handed to Xvfb as text.
        const std::string fd = std::to_string(fds[1]);
        // -noreset: a server that resets when its last client leaves
        // refuses the next one for a moment.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to drop its copy of the write end. While it was open, the death of Xvfb would
    // bring no end of file, and the loop below would wait out its full 15 s.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {"", "cannot start Xvfb"};
    }
    xvfb.pid = pid;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The 200 ms poll lets the deadline be checked while nothing arrives. Bytes are taken singly
    // up to the newline, so "99\n" gives "99" and the display ":99"; end of file stops the loop
    // too.
    while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 200) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        int raw = 0;
        const bool ended = waitpid(pid, &raw, WNOHANG) == pid;
        // Once reaped, the pid may belong to another process, so it is cleared to keep ~OwnXvfb
        // from signalling it. A server still running keeps its pid and is ended at exit.
        xvfb.pid = ended ? -1 : pid;
        if (ended && decode_status(raw) == 127)
            return {"", "Xvfb is not installed (scripts/deps.sh test installs it)"};
        return {"", "Xvfb did not start"};
    }
    const std::string name = ":" + number;
    if (!server_answers(name)) return {"", "Xvfb on " + name + " does not answer"};
    // Set only after the server has answered. Programs started later inherit it, and the
    // XOpenDisplay calls with a null name below read it.
    setenv("DISPLAY", name.c_str(), 1);
    return {name, ""};
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const Options& options) {
    // If fork fails, pid_ is -1: wait_for then returns nothing at once, and signal and the
    // destructor do nothing.
    pid_ = fork();
    if (pid_ == 0) exec_child(argv, options);
}

// The child held so far moves into other and is killed when other is destroyed, not by the
// assignment itself.
Child& Child::operator=(Child&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(status_, other.status_);
    return *this;
}

Child::~Child() {
    // A set status_ means the child was already reaped and its pid may have been reused, so it
    // must not be signalled.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls every 10 ms and asks at least once, even with a zero timeout. An empty result leaves the
// child running and the call can be repeated; a status, once got, is kept, because waitpid
// delivers it only once.
std::optional<int> Child::wait_for(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = decode_status(raw);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void Child::signal(int sig) const {
    if (pid_ > 0 && !status_) kill(pid_, sig);
}

// After 20 s the result is -1 and the destructor of c kills the child. A failed fork also gives
// -1.
int run(const std::vector<std::string>& argv, const Child::Options& options) {
    Child c(argv, options);
    const auto status = c.wait_for(20s);
    return status ? *status : -1;
}

const DisplayInfo& test_display() {
    // Started on the first call and shared for the rest of the process; a failure is remembered as
    // well and not retried.
    static const DisplayInfo info = start_display();
    return info;
}

std::filesystem::path korvex_binary() {
    return std::filesystem::path(KORVEX_BINARY_DIR) / "korvex";
}

std::string window_backend_missing() {
    static const std::string reason = []() -> std::string {
        if (!std::filesystem::exists(korvex_binary())) return "the korvex binary is not built";
        // A build without the backend says so when asked for a window.
        const auto dir = scratch_dir("window-probe");
        for (const char* n : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) std::ofstream(dir / n);
        Child::Options o;
        o.cwd = dir;
        // With both display variables gone the probe has no display to open a window on. Only its
        // error text counts: the exit status is ignored, and any outcome without the phrase passes
        // as a present backend.
        o.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        o.err = dir / "err.txt";
        run({korvex_binary().string()}, o);
        if (read_text(dir / "err.txt").find("no window backend") != std::string::npos)
            return "korvex was built without its window backend (SDL2 missing)";
        return "";
    }();
    return reason;
}

std::optional<std::string> find_window(pid_t pid, std::chrono::milliseconds timeout) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto out = dir / ("korvex-find-" + std::to_string(getpid()) + ".txt");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Child::Options o;
        o.out = out;
        // --all demands that pid and name both match. The pattern accepts "KORVEX" and "KORVEX 2"
        // but not "KORVEXES". The deadline is checked only between searches, so a zero timeout
        // searches not at all.
        if (run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                 "--name", "^KORVEX( |$)"},
                o) == 0) {
            std::istringstream ids(read_text(out));
            std::string id;
            if (ids >> id) {
                std::filesystem::remove(out);
                return id;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    std::filesystem::remove(out);
    return std::nullopt;
}

namespace {

// Runs xdotool; on a failure its complaint goes to the test's log.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const auto err = std::filesystem::temp_directory_path() /
                     ("korvex-xdotool-" + std::to_string(getpid()) + ".txt");
    Child::Options o;
    o.err = err;
    const int status = run(args, o);
    if (status != 0) {
        std::string command;
        for (const auto& a : args) command += a + " ";
        std::fprintf(stderr, "%sexited with %d: %s\n", command.c_str(), status,
                     read_text(err).c_str());
    }
    std::filesystem::remove(err);
    return status == 0;
}

} // namespace

bool send_keys(const std::string& window, const std::vector<std::string>& keys, int delay_ms) {
    // With --window, xdotool sends the events straight to that window, whether or not it has the
    // focus.
    std::vector<std::string> args = {"key", "--window", window, "--delay",
                                     std::to_string(delay_ms)};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args);
}

bool key_down(const std::string& window, const std::string& key) {
    return xdotool({"keydown", "--window", window, key});
}

bool key_up(const std::string& window, const std::string& key) {
    return xdotool({"keyup", "--window", window, key});
}

// Builds one chained xdotool command that focuses the window first; the steps name no window, so
// their keys go wherever the focus is. Steps {keydown, shift} and {key, a, b} with a delay of 20
// become "windowfocus --sync ID keydown shift key --delay 20 a b". Each step must hold at least
// its command name.
bool type_focused(const std::string& window, const std::vector<std::vector<std::string>>& steps,
                  int delay_ms) {
    std::vector<std::string> args = {"windowfocus", "--sync", window};
    for (const auto& step : steps) {
        args.push_back(step.front());
        if (step.front() == "key") {
            args.push_back("--delay");
            args.push_back(std::to_string(delay_ms));
        }
        args.insert(args.end(), step.begin() + 1, step.end());
    }
    return xdotool(args);
}

// Asks the window to close the way a window manager does, leaving the program to act on it. True
// means only that the message was sent.
bool close_window(const std::string& window) {
    // libX11 is there wherever SDL shows X11 windows; it is opened here
    // rather than linked, and only this one client message is built.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, void*);
    using Simple = int (*)(void*);
    const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    const auto intern_atom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
    const auto send_event = reinterpret_cast<SendEvent>(dlsym(lib, "XSendEvent"));
    const auto flush = reinterpret_cast<Simple>(dlsym(lib, "XFlush"));
    const auto close_display = reinterpret_cast<Simple>(dlsym(lib, "XCloseDisplay"));
    bool ok = false;
    if (open_display && intern_atom && send_event && flush && close_display) {
        if (void* display = open_display(nullptr)) {
            // XClientMessageEvent, inside the 24 longs of an XEvent.
            union {
                struct {
                    int type;
                    unsigned long serial;
                    int send_event;
                    void* display;
                    unsigned long window;
                    unsigned long message_type;
                    int format;
                    long l[5];
                } message;
                long pad[24];
            } event;
            std::memset(&event, 0, sizeof event);
            // Expects the id in decimal, the form stoul reads by default.
            const unsigned long id = std::stoul(window);
            event.message.type = 33; // ClientMessage
            event.message.display = display;
            event.message.window = id;
            event.message.message_type = intern_atom(display, "WM_PROTOCOLS", 0);
            event.message.format = 32;
            event.message.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", 0));
            // With an empty event mask the server delivers the event to the client that created
            // the window, whatever events it selected.
            ok = send_event(display, id, 0, 0, &event) != 0;
            flush(display);
            close_display(display);
        }
    }
    dlclose(lib);
    return ok;
}

bool set_num_lock(bool on) {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using OpenDisplay = void* (*)(const char*);
    using LockModifiers = int (*)(void*, unsigned, unsigned, unsigned);
    using Simple = int (*)(void*);
    const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    const auto lock_modifiers = reinterpret_cast<LockModifiers>(dlsym(lib, "XkbLockModifiers"));
    const auto close_display = reinterpret_cast<Simple>(dlsym(lib, "XCloseDisplay"));
    bool ok = false;
    if (open_display && lock_modifiers && close_display) {
        if (void* display = open_display(nullptr)) {
            constexpr unsigned USE_CORE_KEYBOARD = 0x0100, MOD2 = 1u << 4;
            // The first MOD2 picks which modifier is affected and the last argument gives its new
            // state, 16 for on and 0 for off. This sets the lock outright instead of toggling it,
            // and leaves other locks such as Caps Lock alone.
            ok = lock_modifiers(display, USE_CORE_KEYBOARD, MOD2, on ? MOD2 : 0) != 0;
            close_display(display); // flushes the request
        }
    }
    dlclose(lib);
    return ok;
}

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace korvex::test::x11
