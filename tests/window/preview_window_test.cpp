// SPDX-License-Identifier: MIT
// korvex-pack preview in a real window under X: every save is shown in the
// one window the preview opened (the same reader process, the same X
// window), at the page the reader stands on; a broken save leaves the
// screen as it was and the next good one replaces it. The window's
// screenshots (F12) are held against the headless reader's at that page on
// the same sources, built apart.
#include "authoring/starter.h"
#include "image/png.h"
#include "support/harness.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvex::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The reader a preview started (its child with a reload channel; the
// preview also runs short headless checks), or -1.
pid_t reader_of(pid_t preview) {
    std::ifstream in("/proc/" + std::to_string(preview) + "/task/" + std::to_string(preview) +
                     "/children");
    for (pid_t child; in >> child;) {
        std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
        std::stringstream args;
        args << cmdline.rdbuf();
        if (args.str().find("--reload-fd") != std::string::npos) return child;
    }
    return -1;
}

class PreviewWindow : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = x11::window_backend_missing(); !why.empty())
            GTEST_SKIP() << why;
        if (!x11::test_display().skip_reason.empty())
            GTEST_SKIP() << x11::test_display().skip_reason;
        if (x11::run({"xdotool", "version"}) != 0) GTEST_SKIP() << "xdotool is not installed";
        dir_ = scratch_dir("window/preview");
        src_ = dir_ / "issue";
        ASSERT_TRUE(write_starter_issue(src_).ok());
    }

    // The headless reader's screen at `position` on the sources as they stand.
    RgbaImage expected(const std::string& position) {
        const fs::path out = dir_ / ("expected-" + std::to_string(++built_));
        const fs::path shot = out / "screen.png";
        EXPECT_EQ(x11::run({pack_.string(), "build", src_.string(), out.string()}), 0);
        x11::run({x11::korvex_binary().string(), "--headless", "-C", out.string(), "--open",
                  position, "--screenshot", shot.string()});
        auto image = read_png(shot);
        EXPECT_TRUE(image.ok()) << image.message();
        return image.ok() ? std::move(*image) : RgbaImage{};
    }

    // Presses F12 until the window's screenshot equals `want` (20 s at most).
    bool shows(const RgbaImage& want) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            const std::size_t before = x11::read_text(err_).size();
            if (!x11::send_keys(window_, {"F12"})) return false;
            // The reader names the screenshot on standard error (the preview's).
            std::string name;
            for (int i = 0; i < 100 && name.empty(); ++i) {
                std::this_thread::sleep_for(20ms);
                const std::string err = x11::read_text(err_);
                const std::size_t png = err.find(".png\n", before);
                if (png == std::string::npos) continue;
                const std::size_t start = err.rfind('\n', png);
                name = err.substr(start == std::string::npos ? 0 : start + 1,
                                  png + 4 - (start == std::string::npos ? 0 : start + 1));
            }
            if (name.empty()) return false;
            auto shot = read_png(name);
            if (shot.ok() && shot->pixels == want.pixels) return true;
            last_ = shot.ok() ? std::move(*shot) : RgbaImage{};
            std::this_thread::sleep_for(100ms);
        }
        (void)write_png(dir_ / "last-window-shot.png", last_);
        return false;
    }

    fs::path dir_, src_, err_;
    const fs::path pack_ = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    std::string window_;
    int built_ = 0;
    RgbaImage last_;
};

TEST_F(PreviewWindow, EverySaveIsShownInTheSameWindowWhereTheReaderStands) {
    std::string text = "Page one\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    const fs::path article = src_ / "articles" / "001.txt";
    save_as_an_editor_does(article, text + "the end\n");
    const RgbaImage first = expected("1:2");

    err_ = dir_ / "err.txt";
    x11::Child::Options o;
    o.cwd = dir_;
    o.env = {{"DISPLAY", x11::test_display().name},
             {"XDG_PICTURES_DIR", (dir_ / "pictures").string()}};
    o.out = dir_ / "out.txt";
    o.err = err_;
    x11::Child preview({pack_.string(), "preview", src_.string(), "--window", "--open", "1:2"}, o);
    pid_t reader = -1;
    for (int i = 0; i < 200 && reader < 0; ++i) {
        std::this_thread::sleep_for(50ms);
        reader = reader_of(preview.pid());
    }
    ASSERT_GT(reader, 0) << x11::read_text(err_);
    const auto id = x11::find_window(reader);
    ASSERT_TRUE(id) << x11::read_text(err_);
    window_ = *id;
    ASSERT_TRUE(shows(first)) << x11::read_text(err_);

    // A good save: the new text on the same page, in the same window.
    save_as_an_editor_does(article, text + "the new end\n");
    ASSERT_TRUE(shows(expected("1:2"))) << x11::read_text(err_);

    // The reader turns back to page 1; the next save is shown there.
    ASSERT_TRUE(x11::send_keys(window_, {"Up"}));
    ASSERT_TRUE(shows(expected("1:1")));
    std::string one = "Page ONE\n" + text.substr(9) + "the new end\n";
    save_as_an_editor_does(article, one);
    const RgbaImage kept = expected("1:1");
    ASSERT_TRUE(shows(kept)) << x11::read_text(err_);

    // A broken save: its fault on standard error, the screen as it was.
    save_as_an_editor_does(article, "Page \u20AC\n" + text.substr(9));
    for (int i = 0; i < 200 && x11::read_text(err_).find("last good build") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(x11::read_text(err_).find("001.txt:1:6: U+20AC"), std::string::npos)
        << x11::read_text(err_);
    EXPECT_TRUE(shows(kept));

    // The next good save replaces it.
    save_as_an_editor_does(article, "Page mended\n" + text.substr(9));
    EXPECT_TRUE(shows(expected("1:1"))) << x11::read_text(err_);

    // All in the one window of the one reader.
    EXPECT_EQ(reader_of(preview.pid()), reader);
    EXPECT_EQ(x11::find_window(reader, 1s), id);
    std::istringstream lines(x11::read_text(o.out));
    int shown = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("shown at 2/1:1") != std::string::npos) ++shown;
    EXPECT_EQ(shown, 2) << x11::read_text(o.out);
    preview.signal(SIGTERM);
    EXPECT_EQ(preview.wait_for(10s), 0);
}

} // namespace
} // namespace korvex::test
