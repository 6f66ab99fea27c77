// SPDX-License-Identifier: MIT
// The browser backend's host, run natively on a page whose clock and key
// events a test script drives: the same screens as the headless run at every
// key wait, key events to BIOS keystrokes, the typematic, sleeping without a
// timeout while nothing can change, and the page's stop.
#include "backends/web/key_codes.h"
#include "backends/web/web_host.h"
#include "support/harness.h"

#include "display/font.h"

#include <gtest/gtest.h>

#include <deque>

namespace korvex::test {
namespace {

using web::KeyEvent;

constexpr std::uint64_t MS = 1'000'000;

// A page on a clock of its own: sleeping moves the clock on, to the next
// scripted event at the latest. With no event left, a sleep without a
// timeout asks the run to stop.
class ScriptedPage : public web::Page {
  public:
    struct Timed {
        std::uint64_t at;
        KeyEvent event;
    };
    std::deque<Timed> script;
    std::deque<KeyEvent> due;
    std::uint64_t now = 0;
    bool stop = false;
    std::optional<std::uint64_t> stop_at; // the page stops the run then
    bool paint_done = true;
    struct Sleep {
        std::uint64_t at;                  // the clock when it began
        std::optional<std::uint64_t> for_; // its timeout
    };
    std::vector<Sleep> sleeps;
    std::vector<std::uint64_t> wait_times; // the clock at each key wait
    int presents = 0;
    RgbaImage last;
    std::vector<RgbaImage> at_waits; // the frame shown at each key wait
    std::vector<std::string> texts;
    std::vector<int> bar_rows;

    void press(std::uint64_t at, std::string code, host::ShiftState s = {}) {
        script.push_back({at, {code, true, s}});
        script.push_back({at + 50 * MS, {code, false, s}});
    }

    std::uint64_t now_ns() override { return now; }
    void sleep(std::optional<std::uint64_t> ns) override {
        sleeps.push_back({now, ns});
        if (!script.empty() && (!ns || script.front().at <= now + *ns)) {
            now = std::max(now, script.front().at);
            due.push_back(script.front().event);
            script.pop_front();
            return;
        }
        if (!ns) {
            stop = true;
            return;
        }
        now += *ns;
        if (stop_at && now >= *stop_at) stop = true;
    }
    std::optional<KeyEvent> take_event() override {
        // Events whose time has come, as the browser queues them.
        while (!script.empty() && script.front().at <= now) {
            due.push_back(script.front().event);
            script.pop_front();
        }
        if (due.empty()) return std::nullopt;
        KeyEvent e = due.front();
        due.pop_front();
        return e;
    }
    bool stop_requested() override { return stop; }
    bool painted() override { return paint_done; }
    void present(const RgbaImage& image, std::uint32_t) override {
        ++presents;
        last = image;
    }
    void key_wait(int, const web::ScreenInfo& screen) override {
        bar_rows.push_back(screen.bar_row);
        at_waits.push_back(last);
        wait_times.push_back(now);
        texts.emplace_back(screen.text);
        screens.push_back(screen);
    }
    std::vector<web::ScreenInfo> screens;
    std::vector<RgbaImage> blink_phases;
    std::uint64_t blink_first = 0, blink_period = 0;
    void blink(const std::vector<RgbaImage>& phases, std::uint64_t first_ns,
               std::uint64_t period_ns) override {
        blink_phases = phases;
        blink_first = first_ns;
        blink_period = period_ns;
    }
};

struct WebMachine {
    ScriptedPage page;
    MemoryStore files;
    web::WebHost host{page};
    EmulatedPc pc{host, files};
    // The text screen without its cursor: nothing blinks.
    WebMachine() { pc.set_cursor_position(100, 100); }
};

// The screens of a headless run at every key wait.
std::vector<RgbaImage> headless_screens(const std::filesystem::path& dir, std::string_view keys) {
    Machine m(dir, keys);
    std::vector<RgbaImage> shots;
    m.host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        RgbaImage image;
        render_screen(pc.vga(), FONT, pc.frame(), image);
        shots.push_back(std::move(image));
        return std::nullopt;
    });
    (void)m.run();
    return shots;
}

TEST(WebHost, ShowsTheHeadlessScreensAtEveryKeyWaitInRealTime) {
    const auto dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const auto want = headless_screens(dir, "2 Down Enter Down Esc Right Esc");

    WebMachine m;
    DirectoryStore store(dir);
    EmulatedPc pc(m.host, store);
    Context k(pc);
    // Each key a second after the one before: every fade has ended by then.
    const char* codes[] = {"Digit2", "ArrowDown",  "Enter", "ArrowDown",
                           "Escape", "ArrowRight", "Escape"};
    std::uint64_t at = 0;
    for (const char* code : codes) m.page.press(at += 3000 * MS, code);
    const RunOutcome outcome = run_magazine(k);
    EXPECT_EQ(outcome.reason, EndReason::Exit);
    ASSERT_EQ(m.page.at_waits.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(m.page.at_waits[i].pixels == want[i].pixels) << "key wait " << i + 1;
    // Real time kept up with the virtual clock: the run took as long as it
    // showed, to within a frame or two.
    const std::int64_t lag =
        static_cast<std::int64_t>(pc.now_ns()) - static_cast<std::int64_t>(m.page.now);
    EXPECT_LT(std::abs(lag), static_cast<std::int64_t>(2 * cost::FRAME_NS)) << lag;

    // The closing screen stands until the page stops. Its cursor blinks on
    // the page: the host hands over the two looks once (the cursor on, then
    // off, turning every 8 frames) and then sleeps without a timeout.
    m.page.stop = false;
    m.page.script.clear();
    const auto presents = m.page.presents;
    const auto sleeps = m.page.sleeps.size();
    EXPECT_FALSE(m.host.hold_final_screen(pc));
    EXPECT_EQ(m.page.presents - presents, 1);
    ASSERT_EQ(m.page.blink_phases.size(), 2u);
    EXPECT_TRUE(m.page.blink_phases[0].pixels == m.page.last.pixels);
    EXPECT_FALSE(m.page.blink_phases[1].pixels == m.page.last.pixels);
    EXPECT_EQ(m.page.blink_period, 8 * cost::FRAME_NS);
    EXPECT_GT(m.page.blink_first, 0u);
    EXPECT_LE(m.page.blink_first, 8 * cost::FRAME_NS);
    for (std::size_t i = sleeps; i < m.page.sleeps.size(); ++i)
        EXPECT_FALSE(m.page.sleeps[i].for_.has_value()) << "a timed sleep in the hold";
}

TEST(WebHost, AKeyAtTheClosingScreenReadsAgainAndAShiftAloneDoesNot) {
    const auto dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    WebMachine m;
    DirectoryStore store(dir);
    EmulatedPc pc(m.host, store);
    Context k(pc);
    m.page.press(0, "Digit1");
    m.page.press(3000 * MS, "Escape");
    EXPECT_EQ(run_magazine(k).reason, EndReason::Exit);
    m.page.press(m.page.now + 1000 * MS, "ShiftLeft");
    m.page.press(m.page.now + 2000 * MS, "KeyA");
    EXPECT_TRUE(m.host.hold_final_screen(pc));
    EXPECT_GE(m.page.now, m.page.wait_times.back() + 2000 * MS); // not at the shift
}

TEST(WebHost, KeyEventsBecomeTheBiosKeystrokes) {
    host::ShiftState num{};
    num.num_lock = true;
    host::ShiftState shift{};
    shift.shift = true;
    struct Case {
        std::vector<KeyEvent> events;
        KeyStroke want;
    } cases[] = {
        {{{"ArrowUp", true, {}}}, {0x48, 0x00}},
        {{{"Numpad8", true, {}}}, {0x48, 0x00}},
        {{{"Numpad8", true, num}}, {0x48, '8'}},
        {{{"Enter", true, {}}}, {0x1C, 0x0D}},
        {{{"NumpadEnter", true, {}}}, {0x1C, 0x0D}},
        {{{"Escape", true, {}}}, {0x01, 0x1B}},
        {{{"Digit3", true, {}}}, {0x04, '3'}},
        {{{"KeyA", true, shift}}, {0x1E, 'A'}},
        // Keys the PC has not and shifts alone give nothing.
        {{{"MediaPlayPause", true, {}}, {"ShiftLeft", true, {}}, {"ArrowLeft", true, {}}},
         {0x4B, 0x00}},
        // Alt with keypad digits composes a character on Alt's release.
        {{{"AltLeft", true, {.alt = true}},
          {"Numpad6", true, {.alt = true}},
          {"Numpad5", true, {.alt = true}},
          {"AltLeft", false, {}}},
         {0x00, 'A'}},
    };
    for (const Case& c : cases) {
        WebMachine m;
        for (const auto& e : c.events) m.page.script.push_back({0, e});
        EXPECT_EQ(m.host.wait_key(m.pc), c.want) << c.events.back().code;
    }
}

TEST(WebHost, AHeldKeyRepeatsByTheTypematicNotTheBrowser) {
    WebMachine m;
    m.page.script.push_back({0, {"ArrowDown", true, {}}});
    m.page.script.push_back({700 * MS, {"ArrowDown", false, {}}});
    std::vector<std::uint64_t> times;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.host.wait_key(m.pc), (KeyStroke{0x50, 0x00}));
        times.push_back(m.page.now);
    }
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(times[1], host::Typematic::DELAY_NS);
    EXPECT_EQ(times[2], host::Typematic::DELAY_NS + host::Typematic::PERIOD_NS);
    EXPECT_EQ(times[3], host::Typematic::DELAY_NS + 2 * host::Typematic::PERIOD_NS);
    // Released at 700 ms: no more repeats, and the wait ends only by the stop.
    EXPECT_THROW(m.host.wait_key(m.pc), RunEnded);
}

TEST(WebHost, AnIdleGraphicsScreenSleepsWithoutATimeout) {
    const auto dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    WebMachine m;
    DirectoryStore store(dir);
    EmulatedPc pc(m.host, store);
    Context k(pc);
    m.page.press(0, "Digit1");
    m.page.press(10'000 * MS, "Enter"); // an article after ten idle seconds
    const RunOutcome outcome = run_magazine(k);
    EXPECT_EQ(outcome.reason, EndReason::Closed); // the page's stop in the article
    ASSERT_EQ(m.page.texts.size(), 3u);
    // At the menu and in the article, nothing wakes the page but a key
    // event (Digit1's release, Enter) and the stop.
    int idle = 0;
    for (const auto& s : m.page.sleeps) {
        const bool at_menu = s.at >= m.page.wait_times[1] && s.at < 10'000 * MS;
        const bool in_article = s.at >= m.page.wait_times[2];
        if (!at_menu && !in_article) continue;
        ++idle;
        EXPECT_FALSE(s.for_.has_value()) << "a timed sleep at " << s.at;
    }
    EXPECT_LE(idle, 4);
}

TEST(WebHost, NothingIsRenderedForThePageUntilItHasPaintedTheLastFrame) {
    const auto dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    WebMachine m;
    m.page.paint_done = false;
    DirectoryStore store(dir);
    EmulatedPc pc(m.host, store);
    Context k(pc);
    m.page.press(0, "Digit2");
    (void)run_magazine(k);
    // Only the key waits show a frame: the prompt, then the menu.
    EXPECT_EQ(m.page.presents, 2);
}

} // namespace
} // namespace korvex::test
