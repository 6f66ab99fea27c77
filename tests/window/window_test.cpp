// SPDX-License-Identifier: MIT
// The reader in a real window under X: korvex driven with xdotool, its
// screenshots (F12) held against the headless reader's after the same keys,
// its keys read back from the trace, and the ways a run ends.
#include "display/font.h"
#include "host/ansi_screen.h"
#include "image/png.h"
#include "support/gif_reading.h"
#include "support/harness.h"
#include "support/webp_reading.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace korvex::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Three empty archive files: enough for everything before the menu, and
// for a menu without picture or articles.
fs::path empty_magazine() {
    static const fs::path dir = [] {
        const fs::path d = scratch_dir("window-empty-magazine");
        for (const char* n : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) std::ofstream(d / n);
        return d;
    }();
    return dir;
}

// The built sample issue when there is one, else the empty archives.
fs::path some_magazine() {
    const fs::path built = built_magazine_dir();
    return built.empty() ? empty_magazine() : built;
}

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = x11::window_backend_missing(); !why.empty())
            GTEST_SKIP() << why;
        const auto& display = x11::test_display();
        if (!display.skip_reason.empty()) GTEST_SKIP() << display.skip_reason;
        if (x11::run({"xdotool", "version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh test installs it)";
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        dir_ = scratch_dir("window/" + name);
    }

    struct Window {
        x11::Child child;
        std::string id;
        fs::path out, err, trace, shots;
        int shots_taken = 0;
    };

    // korvex in a window on magazine, with a trace and screenshots in the
    // test's directory; waits for the window to show.
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // F10 twice in the window, in the given format (WindowTest.F10...).
    void f10_recording(bool webp);
    Window open(const fs::path& magazine, std::vector<std::string> extra = {}, int out_fd = -1,
                const Env& env = {}) {
        Window w;
        w.out = dir_ / "out.txt";
        w.err = dir_ / "err.txt";
        w.trace = dir_ / "trace.txt";
        w.shots = dir_ / "shots";
        std::vector<std::string> argv = {x11::korvex_binary().string(),
                                         "-C",
                                         magazine.string(),
                                         "--trace",
                                         w.trace.string(),
                                         "--scale",
                                         "1",
                                         "--capture-dir",
                                         w.shots.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        x11::Child::Options o;
        o.cwd = dir_;
        o.env = {{"DISPLAY", x11::test_display().name}};
        o.env.insert(o.env.end(), env.begin(), env.end());
        o.out = w.out;
        o.err = w.err;
        o.out_fd = out_fd;
        w.child = x11::Child(argv, o);
        const auto id = x11::find_window(w.child.pid());
        if (!id) {
            const auto status = w.child.wait_for(0ms);
            ADD_FAILURE() << "no KORVEX window appeared; korvex "
                          << (status ? "ended with " + std::to_string(*status)
                                     : std::string("still runs"))
                          << "; its standard error: " << x11::read_text(w.err);
        }
        if (id) w.id = *id;
        return w;
    }

    // The headless reader after the same keys: its screenshot, its standard
    // output, and what the program reported on standard error (without the
    // headless front end's last line on why the run stopped).
    struct Headless {
        RgbaImage screen;
        std::string out, err;
        int status = -1;
    };
    Headless headless(const fs::path& magazine, const std::string& keys) {
        const fs::path shot = dir_ / "headless.png", out = dir_ / "headless-out.txt",
                       err = dir_ / "headless-err.txt";
        x11::Child::Options o;
        o.cwd = dir_;
        o.out = out;
        o.err = err;
        Headless h;
        h.status = x11::run({x11::korvex_binary().string(), "--headless", "-C", magazine.string(),
                             "--keys", keys, "--screenshot", shot.string()},
                            o);
        auto image = read_png(shot);
        EXPECT_TRUE(image.ok()) << image.message();
        if (image.ok()) h.screen = std::move(*image);
        h.out = x11::read_text(out);
        h.err = x11::read_text(err);
        // (Whatever the status: a run that stops at a key wait says so.)
        const std::size_t last = h.err.rfind("korvex: ", h.err.empty() ? 0 : h.err.size() - 1);
        if (last != std::string::npos &&
            (h.err.compare(last, 30, "korvex: the key script ran out") == 0 ||
             h.err.compare(last, 26, "korvex: no keys were given") == 0))
            h.err.resize(last);
        return h;
    }

    // Presses F12 and reads the screenshot once its name is on standard error.
    std::optional<RgbaImage> screenshot(Window& w) {
        if (!x11::send_keys(w.id, {"F12"})) return std::nullopt;
        const int n = ++w.shots_taken;
        char name[32];
        std::snprintf(name, sizeof name, "korvex-%04d.png", n);
        const std::string line = (w.shots / name).string() + "\n";
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            if (x11::read_text(w.err).find(line) != std::string::npos) {
                auto image = read_png(w.shots / name);
                if (image.ok()) return std::move(*image);
                ADD_FAILURE() << image.message();
                return std::nullopt;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "F12 wrote no " << name;
        return std::nullopt;
    }

    // Takes screenshots until one equals `expected` (or one of several):
    // the seconds that took, or nothing if none did within the timeout.
    std::optional<double> wait_for_screen(Window& w, const std::vector<RgbaImage>& expected,
                                          std::chrono::seconds timeout = 30s) {
        const auto start = Clock::now();
        while (Clock::now() < start + timeout) {
            const auto shot = screenshot(w);
            if (!shot) return std::nullopt;
            for (const auto& e : expected)
                if (shot->width == e.width && shot->height == e.height && shot->pixels == e.pixels)
                    return seconds_since(start);
            std::this_thread::sleep_for(150ms);
        }
        const fs::path actual = dir_ / "last-window-shot.png";
        (void)write_png(actual, *screenshot(w));
        ADD_FAILURE() << "the window never showed the headless screen; last shot in " << actual;
        return std::nullopt;
    }

    // Waits until standard output holds `text` (the hardware report comes
    // before the detail prompt).
    bool wait_for_output(const Window& w, const std::string& text,
                         std::chrono::seconds timeout = 20s) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (x11::read_text(w.out) == text) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Closes the window and waits for the process: its exit status.
    std::optional<int> close(Window& w, std::chrono::seconds timeout = 10s) {
        EXPECT_TRUE(x11::close_window(w.id));
        return w.child.wait_for(timeout);
    }

    // The keystrokes DOS character reads and BIOS key reads took, from the trace.
    std::vector<KeyStroke> keys_read(const Window& w) {
        std::vector<KeyStroke> keys;
        std::istringstream in(x11::read_text(w.trace));
        const std::regex line(R"((dos_read_char|read_key) scan=([0-9A-F]{2}) ascii=([0-9A-F]{2}))");
        std::string s;
        std::smatch m;
        while (std::getline(in, s))
            if (std::regex_search(s, m, line))
                keys.push_back({static_cast<std::uint8_t>(std::stoi(m[2], nullptr, 16)),
                                static_cast<std::uint8_t>(std::stoi(m[3], nullptr, 16))});
        return keys;
    }

    fs::path dir_;
};

// --- Ending ----------------------------------------------------------------

TEST(WindowNoDisplay, OneLineSuggestsHeadless) {
    if (const std::string why = x11::window_backend_missing(); !why.empty()) GTEST_SKIP() << why;
    const fs::path dir = scratch_dir("window-no-display");
    x11::Child::Options o;
    o.cwd = dir;
    o.env = {{"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"SDL_VIDEODRIVER", std::nullopt}};
    o.out = dir / "out.txt";
    o.err = dir / "err.txt";
    EXPECT_EQ(x11::run({x11::korvex_binary().string(), "-C", empty_magazine().string()}, o), 6);
    const std::string err = x11::read_text(dir / "err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(x11::read_text(dir / "out.txt"), "") << "nothing of the magazine runs";
}

// A display that takes the connection and never answers (as a stalled or
// half-started server does): the start gives up in a few seconds, says
// where it stood, and exits with the no-display status.
TEST(WindowNoDisplay, ADisplayThatNeverAnswersEndsTheStartInAFewSeconds) {
    if (const std::string why = x11::window_backend_missing(); !why.empty()) GTEST_SKIP() << why;
    const fs::path dir = scratch_dir("window-mute-display");
    std::filesystem::create_directories("/tmp/.X11-unix");
    int number = 600;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    const int mute = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(mute, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(mute, 4), 0);

    x11::Child::Options o;
    o.cwd = dir;
    o.env = {{"DISPLAY", ":" + std::to_string(number)},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"SDL_VIDEODRIVER", std::nullopt}};
    o.err = dir / "err.txt";
    const auto start = std::chrono::steady_clock::now();
    x11::Child korvex({x11::korvex_binary().string(), "-C", empty_magazine().string()}, o);
    const auto status = korvex.wait_for(15s);
    close(mute);
    fs::remove(socket_path);
    ASSERT_TRUE(status) << "still waiting for the display after 15 s";
    EXPECT_EQ(*status, 6);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const std::string err = x11::read_text(dir / "err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("connecting to the display"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

enum class Ending { Close, Interrupt, Terminate };
struct EndCase {
    const char* name;
    Ending how;
    bool busy; // during the start-up animations rather than at the detail prompt
    int status;
};

class WindowEnds : public WindowTest, public testing::WithParamInterface<EndCase> {};

TEST_P(WindowEnds, PromptlyAndCleanly) {
    const EndCase& c = GetParam();
    const fs::path magazine = some_magazine();
    const Headless h = headless(magazine, c.busy ? "3" : "");
    const std::string report = headless(magazine, "").out;
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, report)) << "the report did not come: " << x11::read_text(w.out);
    if (c.busy) {
        ASSERT_TRUE(x11::send_keys(w.id, {"3"}));
        std::this_thread::sleep_for(300ms); // inside the fades and slides now
        ASSERT_FALSE(w.child.wait_for(0ms)) << "the run ended by itself";
    } else {
        std::this_thread::sleep_for(200ms);
    }
    const auto start = Clock::now();
    std::optional<int> status;
    if (c.how == Ending::Close) {
        EXPECT_TRUE(x11::close_window(w.id));
    } else {
        w.child.signal(c.how == Ending::Interrupt ? SIGINT : SIGTERM);
    }
    status = w.child.wait_for(10s);
    ASSERT_TRUE(status) << "still running 10 s after";
    EXPECT_LT(seconds_since(start), 1.0) << "the run should end at once";
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(x11::read_text(w.out), report) << "standard output holds the report and nothing more";
    EXPECT_EQ(x11::read_text(w.err), h.err) << "on standard error only what the program reports";
}

INSTANTIATE_TEST_SUITE_P(Window, WindowEnds,
                         testing::Values(EndCase{"CloseAtPrompt", Ending::Close, false, 0},
                                         EndCase{"CloseWhileBusy", Ending::Close, true, 0},
                                         EndCase{"SigintAtPrompt", Ending::Interrupt, false, 130},
                                         EndCase{"SigtermWhileBusy", Ending::Terminate, true, 130}),
                         [](const auto& p) { return std::string(p.param.name); });

// At the menu nothing is due, so the window sleeps with no timeout: a
// signal must still end the run at once.
TEST_F(WindowTest, ASignalEndsTheRunAtAnIdleMenu) {
    const fs::path magazine = some_magazine();
    const Headless menu = headless(magazine, "2");
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(x11::send_keys(w.id, {"2"}));
    ASSERT_TRUE(wait_for_screen(w, {menu.screen}));
    std::this_thread::sleep_for(500ms); // well into the wait for a key
    const auto start = Clock::now();
    w.child.signal(SIGTERM);
    const auto status = w.child.wait_for(10s);
    ASSERT_TRUE(status) << "still running 10 s after";
    EXPECT_LT(seconds_since(start), 1.0) << "the run should end at once";
    EXPECT_EQ(*status, 130);
}

TEST_F(WindowTest, CtrlCAtThePromptBreaksOff) {
    const fs::path magazine = empty_magazine();
    const std::string report = headless(magazine, "").out;
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, report));
    (void)x11::send_keys(w.id, {"ctrl+c"}); // the window may be gone before the key is up
    const auto status = w.child.wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 4);
    EXPECT_EQ(x11::read_text(w.out), report + "^C\r\n");
}

// A pseudo-terminal for korvex's standard output: raw (bytes as written, no
// CR added before LF), `columns` wide, read on a thread until the last
// writer has gone. The slave end is closed here once the child has it.
class PseudoTerminal {
  public:
    explicit PseudoTerminal(unsigned short columns) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = columns;
        if (ioctl(slave, TIOCSWINSZ, &size) != 0) return;
        reader_ = std::jthread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) break; // EIO once the last writer has gone
                std::lock_guard lock(mutex_);
                text_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    ~PseudoTerminal() {
        close_slave();
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return reader_.joinable(); }
    void close_slave() {
        if (slave >= 0) ::close(slave);
        slave = -1;
    }
    // Whether the text written so far starts with `prefix`, within the time.
    bool wait_for(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (text_.starts_with(prefix)) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
    }
    // Everything written, once the child has gone.
    const std::string& finish() {
        close_slave();
        if (reader_.joinable()) reader_.join();
        return text_;
    }

    int slave = -1;

  private:
    int master_ = -1;
    std::mutex mutex_;
    std::string text_;
    std::jthread reader_;
};

// After Esc the closing screen stays until a key; on a terminal it is then
// printed below whatever the program wrote: in ANSI colours, or plain when
// NO_COLOR asks, and no wider than the terminal.
struct TerminalCase {
    const char* name;
    unsigned short columns; // the terminal's width
    std::optional<std::string> no_color;
    host::TerminalStyle expected;
};

class WindowOnATerminal : public WindowTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(WindowOnATerminal, ClosingScreenStaysAndIsPrinted) {
    const TerminalCase& c = GetParam();
    const fs::path magazine = some_magazine();
    Machine m(magazine, "2 Esc");
    const RunOutcome outcome = m.run();
    ASSERT_EQ(outcome.reason, EndReason::Exit);
    ASSERT_EQ(m.vga().mode, 0x03);
    const std::string expected = m.pc.stdout_bytes() + host::ansi_text_screen(m.vga(), c.expected);
    // The closing screen in each phase of the cursor's and the characters' blink.
    std::vector<RgbaImage> closing(4);
    for (std::size_t i = 0; i < closing.size(); ++i)
        render_screen(m.vga(), FONT, 8 * i, closing[i]);
    const int headless_status = headless(magazine, "2 Esc").status;

    PseudoTerminal terminal(c.columns);
    ASSERT_TRUE(terminal.ok());
    Window w = open(magazine, {}, terminal.slave,
                    {{"NO_COLOR", c.no_color}, {"TERM", "xterm"}, {"COLUMNS", std::nullopt}});
    terminal.close_slave();
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(x11::send_keys(w.id, {"2", "Escape"}, 100));
    // The exit sequence runs; then the window holds the closing screen.
    ASSERT_TRUE(wait_for_screen(w, closing));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(w.child.wait_for(0ms)) << "the closing screen should stay until a key";
    (void)x11::send_keys(w.id, {"space"}); // the window may be gone before the key is up
    const auto status = w.child.wait_for(10s);
    ASSERT_TRUE(status) << "a key should end the hold";
    EXPECT_EQ(*status, headless_status);
    EXPECT_EQ(terminal.finish(), expected);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowOnATerminal,
                         testing::Values(TerminalCase{"InColour", 100, std::nullopt, {true, 80}},
                                         TerminalCase{"PlainAndNarrow", 60, "1", {false, 60}}),
                         [](const auto& p) { return std::string(p.param.name); });

// Ctrl+C on a terminal: DOS's "^C" once, and no screen after it.
TEST_F(WindowTest, CtrlCOnATerminalPrintsOneBreakMark) {
    const fs::path magazine = empty_magazine();
    const std::string report = headless(magazine, "").out;
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.ok());
    Window w = open(magazine, {}, terminal.slave);
    terminal.close_slave();
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(terminal.wait_for(report, 10s));
    (void)x11::send_keys(w.id, {"ctrl+c"}); // the window may be gone before the key is up
    const auto status = w.child.wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 4);
    EXPECT_EQ(terminal.finish(), report + "^C\r\n");
}

// --- Keys ------------------------------------------------------------------

TEST_F(WindowTest, KeysArriveAsTheBiosDeliversThem) {
    const fs::path magazine = empty_magazine();
    const std::string report = headless(magazine, "").out;
    // NumLock off before and after: the typing below turns it on.
    ASSERT_TRUE(x11::set_num_lock(false));
    struct NumLockOff {
        ~NumLockOff() { x11::set_num_lock(false); }
    } restore;
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, report));
    // The detail prompt reads every key until a digit 1-3. These keys go
    // through the X server with the window focused, so that NumLock is the
    // server's and the window's alike; xdotool sets it as a keypad key name
    // needs it: KP_Up without, KP_8 with.
    std::vector<std::string> typed = {"key",         "a",        "shift+a", "ctrl+a",    "alt+x",
                                      "Return",      "KP_Enter", "F1",      "shift+F1",  "Up",
                                      "KP_Up",       "KP_8",     "Up",      "BackSpace", "Escape",
                                      "bracketleft", "shift+0"};
    ASSERT_TRUE(x11::type_focused(
        w.id,
        {typed, {"keydown", "Alt_L"}, {"key", "KP_6", "KP_5"}, {"keyup", "Alt_L"}, {"key", "z"}},
        60));
    std::this_thread::sleep_for(500ms);
    const auto status = close(w);
    ASSERT_TRUE(status);
    const std::vector<KeyStroke> expected = {
        {0x1E, 'a'},  {0x1E, 'A'},  {0x1E, 0x01}, {0x2D, 0x00}, {0x1C, 0x0D}, {0x1C, 0x0D},
        {0x3B, 0x00}, {0x54, 0x00}, {0x48, 0x00}, {0x48, 0x00}, {0x48, '8'},  {0x48, 0x00},
        {0x0E, 0x08}, {0x01, 0x1B}, {0x1A, '['},  {0x0B, ')'},  {0x00, 'A'},  {0x2C, 'z'},
    };
    const auto got = keys_read(w);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i])
            << "key " << i << ": " << key_name(got[i]) << " for " << key_name(expected[i]);
}

// The window's own keys are not passed on: F12 and Ctrl+F5 save
// screenshots, F11 and Alt+Enter toggle fullscreen.
TEST_F(WindowTest, WindowKeysStayWithTheWindow) {
    const fs::path magazine = empty_magazine();
    const std::string report = headless(magazine, "").out;
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, report));
    ASSERT_TRUE(x11::send_keys(
        w.id, {"F12", "ctrl+F5", "F11", "F11", "alt+Return", "alt+KP_Enter", "z"}, 150));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(close(w));
    EXPECT_EQ(keys_read(w), (std::vector<KeyStroke>{{0x2C, 'z'}}));
    EXPECT_EQ(x11::read_text(w.err), (w.shots / "korvex-0001.png").string() + "\n" +
                                         (w.shots / "korvex-0002.png").string() + "\n");
}

// F10 starts a recording into the capture folder and stops it; the key is
// the window's. The recording begins with the prompt the window showed and
// ends with the menu it showed when F10 was pressed again, both as the
// headless reader draws them: a GIF, or with --record-format webp a WebP.
void WindowTest::f10_recording(bool webp) {
    const fs::path magazine = some_magazine();
    const Headless prompt = headless(magazine, "");
    const Headless menu = headless(magazine, "2");
    Window w = webp ? open(magazine, {"--record-format", "webp"}) : open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, prompt.out));
    ASSERT_TRUE(wait_for_screen(w, {prompt.screen}));
    const fs::path gif = w.shots / (webp ? "korvex-0001.webp" : "korvex-0001.gif");
    ASSERT_TRUE(x11::send_keys(w.id, {"F10"}));
    auto err_has = [&](const std::string& text) {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (x11::read_text(w.err).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(err_has(gif.string() + ": recording (F10 stops)\n")) << x11::read_text(w.err);
    std::this_thread::sleep_for(500ms); // the prompt's cursor blinks a few times
    ASSERT_TRUE(x11::send_keys(w.id, {"2"}));
    ASSERT_TRUE(wait_for_screen(w, {menu.screen}));
    ASSERT_TRUE(x11::send_keys(w.id, {"F10"}));
    ASSERT_TRUE(err_has(" frames, ")) << x11::read_text(w.err);
    ASSERT_TRUE(close(w));
    EXPECT_EQ(keys_read(w), (std::vector<KeyStroke>{{0x03, '2'}}));

    if (webp) {
        std::vector<RgbaImage> pictures;
        const WebpInfo info =
            read_webp(gif, [&](const RgbaImage& im, int) { pictures.push_back(im); });
        ASSERT_EQ(info.error, "");
        ASSERT_GT(pictures.size(), 10u); // the prompt's cursor, the menu coming in
        EXPECT_TRUE(std::any_of(pictures.begin(), pictures.begin() + 4, [&](const RgbaImage& im) {
            return im.pixels == prompt.screen.pixels;
        }));
        EXPECT_TRUE(pictures.back().pixels == menu.screen.pixels);
        return;
    }
    // The prompt, in one of its cursor's phases, within the first blink cycle or two.
    const PlayedGif g = play_gif(gif, {0, 6, 12, 18, 24, 30});
    ASSERT_EQ(g.error, "");
    ASSERT_EQ(g.shown.size(), 6u);
    EXPECT_TRUE(std::any_of(g.shown.begin(), g.shown.end(), [&](const RgbaImage& im) {
        return im.pixels == prompt.screen.pixels;
    }));
    EXPECT_TRUE(g.last.pixels == menu.screen.pixels);
    EXPECT_GT(g.frames.size(), 10u); // the prompt's cursor, the menu coming in
}

TEST_F(WindowTest, F10RecordsWhatTheWindowShows) {
    f10_recording(false);
}
TEST_F(WindowTest, F10RecordsAWebpWhenThatIsTheFormat) {
    f10_recording(true);
}

TEST_F(WindowTest, AHeldKeyRepeatsAsTheTypematicDoes) {
    const fs::path magazine = empty_magazine();
    const std::string report = headless(magazine, "").out;
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, report));
    ASSERT_TRUE(x11::key_down(w.id, "x"));
    const auto start = Clock::now();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(x11::key_up(w.id, "x"));
    const double held = seconds_since(start);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(close(w));
    const auto got = keys_read(w);
    for (const auto& k : got) EXPECT_EQ(k, (KeyStroke{0x2D, 'x'}));
    // One press, then repeats from 0.5 s on at 10.9 a second.
    const double expected = 1 + 10.9 * (held - 0.5);
    EXPECT_NEAR(static_cast<double>(got.size()), expected, 2.5) << "held " << held << " s";
}

// --- Pixels and time -------------------------------------------------------

struct ScreenCase {
    const char* name;
    const char* keys;               // the script's names
    std::vector<std::string> typed; // the same keys for xdotool
};

class WindowScreens : public WindowTest, public testing::WithParamInterface<ScreenCase> {};

TEST_P(WindowScreens, MatchTheHeadlessScreenshot) {
    const fs::path magazine = built_magazine_dir();
    if (magazine.empty())
        GTEST_SKIP() << "no sample issue built (the default build makes it in build/magazine)";
    const ScreenCase& c = GetParam();
    const Headless h = headless(magazine, c.keys);
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(x11::send_keys(w.id, c.typed, 100));
    EXPECT_TRUE(wait_for_screen(w, {h.screen}));
    EXPECT_TRUE(close(w));
}

INSTANTIATE_TEST_SUITE_P(Window, WindowScreens,
                         testing::Values(ScreenCase{"Menu", "2", {"2"}},
                                         ScreenCase{"NextPage", "2 Right", {"2", "Right"}},
                                         ScreenCase{
                                             "Article", "3 Down Enter", {"3", "Down", "Return"}}),
                         [](const auto& p) { return std::string(p.param.name); });

// From the detail prompt to the menu the program is busy for a second or
// more of virtual time; in the window that takes as long in real time.
TEST_F(WindowTest, TheDisplayClockKeepsToRealTime) {
    const fs::path magazine = some_magazine();
    const Headless h = headless(magazine, "2");
    Window w = open(magazine);
    ASSERT_FALSE(w.id.empty());
    ASSERT_TRUE(wait_for_output(w, h.out));
    std::this_thread::sleep_for(300ms);
    const auto typed = Clock::now();
    ASSERT_TRUE(x11::send_keys(w.id, {"2"}));
    ASSERT_TRUE(wait_for_screen(w, {h.screen}));
    const double real = seconds_since(typed);
    ASSERT_TRUE(close(w));

    // Virtual time from the key read to the menu's first key wait (the
    // last service before the read_key that the close ended).
    std::istringstream in(x11::read_text(w.trace));
    const std::regex stamp(R"(^\s*([0-9.]+) ms\s+(\S+))");
    double key_ms = -1, last_ms = -1;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, stamp)) continue;
        if (m[2] == "dos_read_char")
            key_ms = std::stod(m[1]);
        else if (key_ms >= 0)
            last_ms = std::stod(m[1]);
    }
    ASSERT_GE(key_ms, 0);
    ASSERT_GT(last_ms, key_ms);
    const double busy = (last_ms - key_ms) / 1000;
    ASSERT_GT(busy, 0.5) << "the start-up should take a while";
    EXPECT_GT(real, busy - 0.1) << "the window ran ahead of real time";
    EXPECT_LT(real, busy + 1.5) << "the window fell behind real time";
}

} // namespace
} // namespace korvex::test

namespace korvex::test {
namespace {

// The window's title, as window managers read it (_NET_WM_NAME, UTF-8).
std::string window_name(const std::string& id, const fs::path& dir) {
    x11::Child::Options o;
    o.out = dir / "name.txt";
    o.env = {{"DISPLAY", x11::test_display().name}};
    if (x11::run({"xprop", "-id", id, "-notype", "_NET_WM_NAME"}, o) != 0) return "";
    // _NET_WM_NAME = "KORVEX #1 — ..."
    const std::string line = x11::read_text(o.out);
    const std::size_t open = line.find('"'), close = line.rfind('"');
    return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1)
                                                     : line;
}

// A copy of the sample issue that is another issue: one checksum of its
// directory changed (the reader skips those bytes).
fs::path copy_as_another_issue(const fs::path& sample, const fs::path& where) {
    fs::create_directories(where);
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        fs::copy_file(sample / name, where / name, fs::copy_options::overwrite_existing);
    std::fstream f(where / "korvex2.dat", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(24 + 8 + 4);
    f.put('\x5A');
    return where;
}

// A run that ends in an article, and one in another issue; then --resume
// opens each where it stood; the title says where the reader is; a damaged
// state file is a warning and the magazine starts at the prompt.
TEST_F(WindowTest, ResumeOpensWhereEachIssueStood) {
    const fs::path magazine = built_magazine_dir();
    if (magazine.empty()) GTEST_SKIP() << "no sample issue built";
    const fs::path other = copy_as_another_issue(magazine, dir_ / "other");
    const fs::path state = dir_ / "state", file = state / "korvex" / "positions";
    const Env env = {{"XDG_STATE_HOME", state.string()}};
    const auto remembered = [&](const std::string& position) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            if (x11::read_text(file).find(" " + position + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    const Headless article = headless(magazine, "3 Down Enter Down");
    const Headless page = headless(magazine, "2 Right Down");
    // Each window numbers its screenshots from 1 again.
    const auto fresh_shots = [&] { fs::remove_all(dir_ / "shots"); };
    {
        Window w = open(magazine, {}, -1, env);
        ASSERT_FALSE(w.id.empty());
        ASSERT_TRUE(x11::send_keys(w.id, {"3", "Down", "Return", "Down"}, 100));
        EXPECT_TRUE(wait_for_screen(w, {article.screen}));
        EXPECT_TRUE(remembered("3/136:2")) << x11::read_text(file);
        EXPECT_EQ(window_name(w.id, dir_),
                  "KORVEX #1 \u2014 Keys, detail levels and fades, page 2");
        EXPECT_TRUE(close(w));
    }
    fresh_shots();
    {
        Window w = open(other, {}, -1, env);
        ASSERT_FALSE(w.id.empty());
        ASSERT_TRUE(x11::send_keys(w.id, {"2", "Right", "Down"}, 100));
        EXPECT_TRUE(wait_for_screen(w, {page.screen}));
        EXPECT_TRUE(remembered("2/menu:2:6")) << x11::read_text(file);
        EXPECT_EQ(window_name(w.id, dir_), "KORVEX #1 \u2014 menu page 2");
        EXPECT_TRUE(close(w));
    }
    EXPECT_TRUE(remembered("3/136:2")) << "the first issue keeps its own";
    for (const auto& [issue, expected] :
         {std::pair{magazine, &article.screen}, std::pair{other, &page.screen}}) {
        fresh_shots();
        Window w = open(issue, {"--resume"}, -1, env);
        ASSERT_FALSE(w.id.empty());
        EXPECT_TRUE(wait_for_screen(w, {*expected}));
        EXPECT_TRUE(close(w));
        EXPECT_EQ(x11::read_text(w.err).find("korvex: '"), std::string::npos)
            << x11::read_text(w.err);
    }

    std::ofstream(file, std::ios::trunc) << "\x7f garbage\n";
    const Headless prompt = headless(magazine, "");
    fresh_shots();
    Window w = open(magazine, {"--resume"}, -1, env);
    ASSERT_FALSE(w.id.empty());
    EXPECT_TRUE(wait_for_screen(w, {prompt.screen}));
    EXPECT_TRUE(close(w));
    EXPECT_NE(x11::read_text(w.err).find("' is damaged (line 1); its good lines are kept"),
              std::string::npos)
        << x11::read_text(w.err);
}

} // namespace
} // namespace korvex::test
