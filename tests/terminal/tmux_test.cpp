// SPDX-License-Identifier: MIT
// korvex --terminal in a real terminal (tmux, on a server of its own): at
// every key wait of a key script the pane shows what --text-shots writes for
// the same keys, at 80x24 (rows 0 to 23), at 80x25 and centred at 120x40;
// colours at a few cells; the terminal's settings as they were after a
// normal end, Ctrl-C and SIGTERM, and after q or Ctrl-C in a terminal too
// small to read in.
#include "support/harness.h"
#include "terminal/tmux_server.h"

#include "util/utf8.h"
#include "zip/issue_zip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

std::u32string decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = decode_utf8_at(s, i);
        if (c.length == 0) {
            out += U'?';
            ++i;
        } else {
            out += c.c;
            i += c.length;
        }
    }
    return out;
}

// The pane, with the size it has.
class Tmux : public TmuxServer {
  public:
    Tmux(int width, int height, const fs::path& script)
        : TmuxServer(width, height, "sh " + script.string()), width_(width), height_(height) {}
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
        tmux("resize-window -t k -x " + std::to_string(width) + " -y " + std::to_string(height));
    }

    // The 80x25 screen where korvex centres it (its first 24 rows in a pane
    // of 24), each row without its trailing blanks.
    std::vector<std::u32string> screen() const {
        const auto lines = lines_of(capture());
        const int top = std::max(0, (height_ - 25) / 2), left = std::max(0, (width_ - 80) / 2);
        std::vector<std::u32string> rows;
        for (int r = 0; r < std::min(25, height_); ++r) {
            std::u32string line = top + r < static_cast<int>(lines.size())
                                      ? decode(lines[static_cast<std::size_t>(top + r)])
                                      : std::u32string();
            line = line.size() > static_cast<std::size_t>(left) ? line.substr(left, 80) : U"";
            while (!line.empty() && line.back() == U' ') line.pop_back();
            rows.push_back(line);
        }
        return rows;
    }

  private:
    int width_, height_;
};

// The pane shows the text shot: character for character, where a picture
// cell the shot gives as a blank may show as a half block.
bool same_screen(const std::vector<std::u32string>& pane, const std::vector<std::u32string>& shot) {
    for (std::size_t r = 0; r < pane.size(); ++r) {
        const std::u32string& a = pane[r];
        const std::u32string& b = r < shot.size() ? shot[r] : U"";
        for (std::size_t c = 0; c < std::max(a.size(), b.size()); ++c) {
            const char32_t x = c < a.size() ? a[c] : U' ', y = c < b.size() ? b[c] : U' ';
            if (x != y && !(x == U'\u2580' && y == U' ')) return false;
        }
    }
    return true;
}

std::vector<std::u32string> shot_rows(const fs::path& file) {
    std::vector<std::u32string> rows;
    for (const auto& line : lines_of(read_file(file))) rows.push_back(decode(line));
    return rows;
}

std::string show(const std::vector<std::u32string>& rows) {
    std::string s;
    for (const auto& r : rows) {
        for (const char32_t c : r) {
            if (c < 0x80)
                s += static_cast<char>(c);
            else
                s += c == U'\u2580' ? "#" : "~";
        }
        s += "|\n";
    }
    return s;
}

template <class F> bool eventually(F f, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return f();
}

struct Key {
    const char* tmux;   // send-keys name
    const char* korvex; // key script name
};

struct Script {
    const char* name;
    std::vector<Key> keys;
    bool ends = false; // the run ends through the magazine's own exit
};

const Script SCRIPTS[] = {
    {"prompt", {}},
    {"menu",
     {{"2", "2"},
      {"Down", "Down"},
      {"Down", "Down"},
      {"Right", "Right"},
      {"Up", "Up"},
      {"Left", "Left"}}},
    {"article",
     {{"2", "2"},
      {"Enter", "Enter"},
      {"Down", "Down"},
      {"Down", "Down"},
      {"Up", "Up"},
      {"Escape", "Esc"}}},
    {"exit", {{"1", "1"}, {"Escape", "Esc"}}, true},
};

struct Size {
    int width, height;
    const char* env; // how the terminal's colours are set
};

const Size SIZES[] = {
    {80, 24, "NO_COLOR=1"}, {80, 25, "NO_COLOR=1"}, {120, 40, "COLORTERM=truecolor"}};

class TerminalRun : public ::testing::TestWithParam<std::tuple<Size, Script>> {};

fs::path korvex_binary() {
    return fs::path(KORVEX_BINARY_DIR) / "korvex";
}

// A shell script for the pane: the terminal's settings before and after,
// korvex's pid and exit status, then a pause so the pane stays to be read.
// `env` goes to env(1) before korvex; `args` after it (redirections too).
fs::path pane_script(const fs::path& dir, const std::string& env,
                     const std::string& args = "--terminal=text", fs::path issue = {}) {
    if (issue.empty()) issue = built_magazine_dir();
    const fs::path script = dir / "pane.sh";
    std::ofstream out(script);
    out << "cd " << shell_quote(dir.string()) << "\n"
        << "stty -g > stty.before\n"
        << "sh -c "
        << shell_quote("echo $$ > pid; exec env " + env + " " +
                       shell_quote(korvex_binary().string()) + " -C " +
                       shell_quote(issue.string()) + " " + args)
        << "\n"
        << "status=$?\n"
        // The settings first: the test reads them once the status is there.
        << "stty -g > stty.after\n"
        << "echo $status > rc.tmp && mv rc.tmp rc\n"
        << "sleep 120\n";
    return script;
}

std::optional<int> exit_code(const fs::path& dir) {
    if (!fs::exists(dir / "rc")) return std::nullopt;
    return std::stoi(read_file(dir / "rc"));
}

TEST_P(TerminalRun, ThePaneShowsTheTextShotAtEveryKeyWait) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const auto& [size, script] = GetParam();
    const fs::path dir = scratch_dir(std::string(script.name) + std::to_string(size.width));

    std::string keys;
    for (const Key& k : script.keys) keys += std::string(k.korvex) + " ";
    const std::string headless =
        shell_quote(korvex_binary().string()) + " --headless -C " +
        shell_quote(built_magazine_dir().string()) + " --keys " + shell_quote(keys) +
        " --text-shots " + shell_quote((dir / "shots").string()) + " --text " +
        shell_quote((dir / "end.txt").string()) + " >" + shell_quote((dir / "stdout.txt").string());
    ASSERT_NE(std::system(headless.c_str()), -1);

    Tmux tmux(size.width, size.height, pane_script(dir, size.env));
    const std::size_t waits = script.keys.size() + (script.ends ? 0 : 1);
    for (std::size_t i = 0; i < waits; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.txt", i + 1);
        const auto shot = shot_rows(dir / "shots" / name);
        ASSERT_EQ(shot.size(), 25u) << name;
        // What a pane of 24 rows leaves out holds nothing.
        if (size.height == 24) {
            EXPECT_EQ(show({shot[24]}), "|\n") << name;
        }
        const bool same = eventually([&] { return same_screen(tmux.screen(), shot); });
        ASSERT_TRUE(same) << "key wait " << i + 1 << "\npane:\n"
                          << show(tmux.screen()) << "shot:\n"
                          << show(shot);
        if (i == 1 && std::string(size.env).find("truecolor") != std::string::npos) {
            // The menu's text in white on the background colour; the bar
            // in reverse video.
            bool white_title = false, reversed = false;
            ASSERT_TRUE(eventually([&] {
                const std::string coloured = tmux.capture(true);
                white_title = coloured.find("\x1b[38;2;255;255;255m\x1b[48;2;101;117;138m") !=
                              std::string::npos;
                reversed = coloured.find("\x1b[7m") != std::string::npos;
                return white_title && reversed;
            })) << "white title "
                << white_title << ", bar in reverse " << reversed;
        }
        if (i < script.keys.size()) tmux.keys(script.keys[i].tmux);
    }
    if (!script.ends) return;

    ASSERT_TRUE(eventually([&] { return exit_code(dir).has_value(); }));
    EXPECT_EQ(exit_code(dir), 0);
    EXPECT_EQ(read_file(dir / "stty.after"), read_file(dir / "stty.before"));
    // The normal screen: the hardware report the program wrote, then the
    // closing screen, the prompt below it.
    // (DOS ends its lines with LF and CR.)
    std::vector<std::u32string> expected;
    for (auto line : shot_rows(dir / "stdout.txt")) {
        std::erase(line, U'\r');
        if (!line.empty()) expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 5u);
    const std::size_t report = expected.size();
    for (const auto& row : shot_rows(dir / "end.txt")) expected.push_back(row);
    std::vector<std::u32string> pane;
    for (const auto& line : lines_of(tmux.capture())) {
        std::u32string p = decode(line);
        while (!p.empty() && p.back() == U' ') p.pop_back();
        pane.push_back(p);
    }
    // In a pane of 25 rows the last line feed scrolls the first report line
    // away, as it would on the terminal the window was started from (in one
    // of 24, two).
    std::size_t scrolled = 0;
    while (scrolled < report && !pane.empty() && pane[0] != expected[scrolled]) ++scrolled;
    const std::size_t may_scroll = 1 + static_cast<std::size_t>(std::max(0, 25 - size.height));
    int rows = 0;
    for (std::size_t r = scrolled; r < expected.size() && r - scrolled < pane.size(); ++r) {
        if (expected[r].empty()) continue;
        EXPECT_EQ(show({pane[r - scrolled]}), show({expected[r]})) << "row " << r;
        rows += r >= report;
    }
    EXPECT_GT(rows, 10);
    EXPECT_LE(scrolled, may_scroll);
}

INSTANTIATE_TEST_SUITE_P(Scripts, TerminalRun,
                         ::testing::Combine(::testing::ValuesIn(SIZES),
                                            ::testing::ValuesIn(SCRIPTS)),
                         [](const auto& p) {
                             return std::string(std::get<1>(p.param).name) + "_" +
                                    std::to_string(std::get<0>(p.param).width) + "x" +
                                    std::to_string(std::get<0>(p.param).height);
                         });

// A resize re-centres the screen; a terminal too small for it gets a
// message, and the screen comes back when it is large enough again.
TEST(TerminalRun, AResizeRecentresAndTooSmallGetsAMessage) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const fs::path dir = scratch_dir("resize");
    const std::string shot_cmd = shell_quote(korvex_binary().string()) + " --headless -C " +
                                 shell_quote(built_magazine_dir().string()) + " --text-shots " +
                                 shell_quote((dir / "shots").string()) + " >/dev/null";
    ASSERT_NE(std::system(shot_cmd.c_str()), -1);
    const auto prompt = shot_rows(dir / "shots" / "0001.txt");
    Tmux tmux(80, 25, pane_script(dir, "NO_COLOR=1"));
    ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), prompt); }));
    tmux.resize(70, 20);
    ASSERT_TRUE(eventually([&] {
        return tmux.capture().find("at least 80x24; this one is 70x20") != std::string::npos;
    })) << tmux.capture();
    tmux.resize(120, 40);
    ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), prompt); }))
        << show(tmux.screen());
    // The run goes on where it was.
    tmux.keys("2");
    ASSERT_TRUE(eventually([&] {
        for (const auto& row : tmux.screen())
            if (row.find(U"EDITORIAL") != std::u32string::npos) return true;
        return false;
    })) << show(tmux.screen());
}

// A terminal too small to read in: the whole message, wrapped to its width,
// names the size needed and the size it has; q leaves (status 0) and Ctrl-C
// at the detail prompt breaks off (status 4), the terminal as it was.
TEST(TerminalRun, TooSmallShowsTheWholeMessageAndQOrCtrlCLeaves) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const struct {
        const char* name;
        const char* key;
        int status;
    } cases[] = {{"q", "q", 0}, {"ctrl-c", "C-c", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch_dir(std::string("small-") + c.name);
        Tmux tmux(60, 20, pane_script(dir, "NO_COLOR=1"));
        const std::string message =
            "korvex needs a terminal of at least 80x24; this one is 60x20. Make it larger to go "
            "on, or press q to leave.";
        std::string shown;
        ASSERT_TRUE(eventually([&] {
            shown.clear();
            for (const auto& line : lines_of(tmux.capture())) {
                std::string l = line;
                while (!l.empty() && l.back() == ' ') l.pop_back();
                if (l.empty()) continue;
                EXPECT_LE(l.size(), 60u) << l;
                shown += (shown.empty() ? "" : " ") + l;
            }
            return shown == message;
        })) << shown;
        tmux.keys(c.key);
        ASSERT_TRUE(eventually([&] { return exit_code(dir).has_value(); })) << tmux.capture();
        EXPECT_EQ(exit_code(dir), c.status);
        EXPECT_EQ(read_file(dir / "stty.after"), read_file(dir / "stty.before"));
        EXPECT_EQ(tmux.capture().find("korvex needs"), std::string::npos)
            << "the message is gone with the reader's screen";
    }
}

// An article read at 80x24, the terminal then grown to 100x30: the whole
// screen, centred, and the reading goes on.
TEST(TerminalRun, AnArticleAt80x24ComesWholeAt100x30) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const fs::path dir = scratch_dir("article-resize");
    const std::string shot_cmd = shell_quote(korvex_binary().string()) + " --headless -C " +
                                 shell_quote(built_magazine_dir().string()) +
                                 " --keys '2 Enter Down' --text-shots " +
                                 shell_quote((dir / "shots").string()) + " >/dev/null 2>&1";
    ASSERT_NE(std::system(shot_cmd.c_str()), -1);
    const auto article = shot_rows(dir / "shots" / "0002.txt");
    const auto next_page = shot_rows(dir / "shots" / "0003.txt");
    ASSERT_EQ(article.size(), 25u);
    Tmux tmux(80, 24, pane_script(dir, "NO_COLOR=1"));
    ASSERT_TRUE(eventually([&] {
        return tmux.screen()[2].find(U"CHOOSE") != std::u32string::npos;
    })) << show(tmux.screen());
    tmux.keys("2");
    ASSERT_TRUE(eventually([&] {
        for (const auto& row : tmux.screen())
            if (row.find(U"EDITORIAL") != std::u32string::npos) return true;
        return false;
    })) << show(tmux.screen());
    tmux.keys("Enter");
    ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), article); }))
        << show(tmux.screen()) << "shot:\n"
        << show(article);
    ASSERT_EQ(tmux.screen().size(), 24u);
    tmux.resize(100, 30);
    ASSERT_TRUE(eventually([&] {
        const auto pane = tmux.screen();
        return pane.size() == 25 && same_screen(pane, article);
    })) << show(tmux.screen());
    tmux.keys("Down");
    ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), next_page); }))
        << show(tmux.screen()) << "shot:\n"
        << show(next_page);
}

// Where there is no display to open a window on: korvex reads in the
// terminal when standard input and output are one, and otherwise says in
// its own words what it tried and names --terminal and --headless.
TEST(TerminalRun, WithoutADisplayKorvexReadsInTheTerminalOrSaysHowTo) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const bool window = fs::exists(fs::path(KORVEX_BINARY_DIR) / "korvex-window.so");
    // (The display libraries a window try loads keep allocations to the end
    // of the process: under LeakSanitizer those are theirs, not korvex's.)
    const std::string no_display =
        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0";
    const std::string ways = "; to read in this terminal run korvex --terminal, and for a script "
                             "without a screen --headless\n";
    const struct {
        const char* name;
        std::string env;
        bool terminal;   // standard input and output are the pane
        int status;      // 4: the terminal reader ran and Ctrl-C broke it off
        std::string err; // standard error, all of it, or (ending in "*") how it begins
    } cases[] = {
        {"no display, a terminal", no_display, true, 4, ""},
        {"no display, no terminal", no_display, false, 6,
         window
             ? "korvex: no window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set" + ways
             : "korvex: no window can be opened: this build has no window backend" + ways},
        {"a stale DISPLAY", no_display + " DISPLAY=:1987", true, 6,
         window ? "korvex: no window can be opened on the display ':1987' (DISPLAY): *" : "*"},
        {"WAYLAND_DISPLAY only", no_display + " WAYLAND_DISPLAY=korvex-none XDG_RUNTIME_DIR=$PWD",
         false, 6,
         window ? "korvex: no window can be opened on the display 'korvex-none' "
                  "(WAYLAND_DISPLAY): *"
                : "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch_dir("no-display-" + std::to_string(&c - cases));
        const std::string redirect = c.terminal ? "2>err.txt" : "</dev/null >out.txt 2>err.txt";
        Tmux tmux(80, 25, pane_script(dir, c.env, redirect));
        if (c.status == 4) {
            ASSERT_TRUE(eventually([&] {
                return tmux.screen()[2].find(U"CHOOSE") != std::u32string::npos;
            })) << show(tmux.screen());
            tmux.keys("C-c");
        }
        ASSERT_TRUE(eventually([&] { return exit_code(dir).has_value(); })) << tmux.capture();
        EXPECT_EQ(exit_code(dir), c.status);
        const std::string err = read_file(dir / "err.txt");
        if (!c.err.empty() && c.err.back() == '*') {
            EXPECT_EQ(err.substr(0, c.err.size() - 1), c.err.substr(0, c.err.size() - 1));
            EXPECT_TRUE(err.ends_with(ways)) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(err.find("x11: "), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, c.err);
        }
        EXPECT_EQ(read_file(dir / "stty.after"), read_file(dir / "stty.before"));
    }
}

// Ctrl-C at the detail prompt and SIGTERM in the menu end the run; either
// way the terminal's settings are as they were.
TEST(TerminalRun, CtrlCAndSigtermGiveTheTerminalBack) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const struct {
        const char* name;
        bool sigterm;
        int status;
    } cases[] = {{"ctrl-c", false, 4}, {"sigterm", true, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch_dir(c.name);
        Tmux tmux(80, 25, pane_script(dir, "COLORTERM=truecolor"));
        ASSERT_TRUE(eventually([&] {
            const auto s = tmux.screen();
            return s[2].find(U"CHOOSE") != std::u32string::npos;
        })) << show(tmux.screen());
        if (c.sigterm) {
            tmux.keys("2");
            ASSERT_TRUE(eventually([&] {
                for (const auto& row : tmux.screen())
                    if (row.find(U"EDITORIAL") != std::u32string::npos) return true;
                return false;
            }));
            ASSERT_TRUE(fs::exists(dir / "pid"));
            const long pid = std::stol(read_file(dir / "pid"));
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
        } else {
            tmux.keys("C-c");
        }
        ASSERT_TRUE(eventually([&] { return exit_code(dir).has_value(); }));
        EXPECT_EQ(exit_code(dir), c.status);
        EXPECT_EQ(read_file(dir / "stty.after"), read_file(dir / "stty.before"));
        // A break leaves the report and DOS's "^C" on the normal screen, as
        // the window does; a signal leaves nothing.
        const std::string pane = tmux.capture();
        EXPECT_EQ(pane.find("Checking for VGA: OK") != std::string::npos, !c.sigterm) << pane;
        EXPECT_EQ(pane.find("^C") != std::string::npos, !c.sigterm) << pane;
    }
}

} // namespace
} // namespace korvex::test

namespace korvex::test {
namespace {

// A terminal run of `issue` that ends in an article (SIGTERM there), then
// one with --resume of each of `resumed`: each shows that page.
void read_then_resume(const fs::path& dir, const fs::path& issue,
                      const std::vector<fs::path>& resumed) {
    const std::string state = "XDG_STATE_HOME=" + (dir / "state").string();
    const std::string shot_cmd = shell_quote(korvex_binary().string()) + " --headless -C " +
                                 shell_quote(built_magazine_dir().string()) +
                                 " --keys '2 Enter Down' --text-shots " +
                                 shell_quote((dir / "shots").string()) + " >/dev/null 2>&1";
    ASSERT_NE(std::system(shot_cmd.c_str()), -1);
    const auto page = shot_rows(dir / "shots" / "0004.txt");
    {
        Tmux tmux(80, 25, pane_script(dir, "NO_COLOR=1 " + state, "--terminal=text", issue));
        // Each key once the screen before it stands.
        const char* keys[] = {"2", "Enter", "Down"};
        for (int i = 0; i < 3; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.txt", i + 1);
            const auto before = shot_rows(dir / "shots" / name);
            ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), before); }))
                << show(tmux.screen());
            tmux.keys(keys[i]);
        }
        ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), page); }))
            << show(tmux.screen());
        // The page is remembered at its key wait, once its fade is done.
        ASSERT_TRUE(eventually([&] {
            return read_file(dir / "state" / "korvex" / "positions").find(" 2/105:2\n") !=
                   std::string::npos;
        })) << read_file(dir / "state" / "korvex" / "positions");
        const std::string pid = read_file(dir / "pid");
        ASSERT_NE(std::system(("kill -TERM " + pid).c_str()), -1);
        ASSERT_TRUE(eventually([&] { return exit_code(dir).has_value(); }));
    }
    for (const fs::path& again : resumed) {
        SCOPED_TRACE(again.string());
        fs::remove(dir / "rc");
        Tmux tmux(80, 25,
                  pane_script(dir, "NO_COLOR=1 " + state, "--terminal=text --resume", again));
        ASSERT_TRUE(eventually([&] { return same_screen(tmux.screen(), page); }))
            << show(tmux.screen());
    }
}

TEST(TerminalRun, ResumeOpensWhereTheLastRunStood) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    read_then_resume(scratch_dir("resume"), built_magazine_dir(), {built_magazine_dir()});
}

// An issue read from its zip is remembered by its archives' bytes: --resume
// of the zip opens where the zip's run stood, and so does --resume of the
// folder the zip was made from (one issue, one remembered line).
TEST(TerminalRun, ResumeOfAZipOpensWhereTheLastRunStood) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue was not built";
    const fs::path dir = scratch_dir("resume-zip");
    const fs::path zip = dir / "issue.zip";
    ASSERT_TRUE(write_issue_zip(built_magazine_dir(), zip));
    read_then_resume(dir, zip, {zip, built_magazine_dir()});
}

} // namespace
} // namespace korvex::test
