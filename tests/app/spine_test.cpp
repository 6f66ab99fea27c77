// SPDX-License-Identifier: MIT
// The start-up order, the exit sequence and the run's outcome.
#include "support/harness.h"

#include "front/run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvex::test {
namespace {

// Index of the first event after `from` matching the predicate, or -1.
template <class Pred> int find_event(const std::vector<TraceEvent>& ev, int from, Pred pred) {
    // The event at `from` is itself tested, so a search for the next event of the same kind has to
    // start at from + 1.
    for (int i = from; i < static_cast<int>(ev.size()); ++i)
        if (pred(ev[i])) return i;
    return -1;
}

bool mode_set(const TraceEvent& e, std::uint32_t mode) {
    return e.service == Service::SetVideoMode && e.a == mode;
}

// Each search starts at or after an event found earlier, so a step that ran too soon is not picked
// up in its place.
TEST(Spine, StartUpRunsInItsFixedOrder) {
    Machine m("2 Esc");
    // Switched on before run, since every check below reads what the run recorded.
    m.pc.trace().enabled = true;
    const RunOutcome out = m.run();
    ASSERT_EQ(out.reason, EndReason::Exit);
    const auto& ev = m.pc.trace().events;
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0].service, Service::DosResize);
    EXPECT_EQ(ev[0].a, 2125u);
    const int text = find_event(ev, 1, [](auto& e) { return mode_set(e, 3); });
    const int report = find_event(ev, text, [](auto& e) { return e.service == Service::DosPrint; });
    // Starts one past `text`; from `text` itself the search would return the same mode set again.
    const int prompt = find_event(ev, text + 1, [](auto& e) { return mode_set(e, 3); });
    const int digit =
        find_event(ev, prompt, [](auto& e) { return e.service == Service::DosReadChar; });
    const int graphics = find_event(ev, digit, [](auto& e) { return mode_set(e, 0x0E); });
    const int scan_line = find_event(ev, graphics, [](auto& e) {
        return e.service == Service::Out8 && e.a == port::CRTC_DATA && e.b == 0;
    });
    const int backdrop =
        find_event(ev, graphics, [](auto& e) { return e.service == Service::DosOpen; });
    const int palette =
        find_event(ev, backdrop, [](auto& e) { return e.service == Service::SetPaletteRegisters; });
    const int key = find_event(ev, palette, [](auto& e) { return e.service == Service::ReadKey; });
    EXPECT_EQ(text, 1);
    EXPECT_LT(text, prompt);
    // A run without a report leaves -1 here and passes; only the place of a printed report is
    // checked.
    if (report >= 0) {
        EXPECT_LT(report, prompt) << "the hardware report comes before the prompt";
    }
    EXPECT_LT(prompt, digit);
    EXPECT_LT(digit, graphics);
    // Exactly one event may stand between the mode set and this write, so a zero sent to the port
    // later on does not pass.
    EXPECT_EQ(scan_line, graphics + 2);
    EXPECT_LT(graphics, backdrop);
    EXPECT_EQ(ev[backdrop].text, "korvex1.dat");
    EXPECT_LT(backdrop, palette);
    EXPECT_LT(palette, key);
    EXPECT_EQ(m.k.detail_level, 2);
}

TEST(Spine, EscEndsInTextModeWithTheCursorOnRow20AndReturnCode0) {
    Machine m("3 Esc");
    m.pc.trace().enabled = true;
    const RunOutcome out = m.run();
    EXPECT_EQ(out.reason, EndReason::Exit);
    EXPECT_EQ(out.code, 0);
    const auto& ev = m.pc.trace().events;
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.back().service, Service::DosExit);
    EXPECT_EQ(ev.back().a, 0u);
    // The digit 3 is read through DosReadChar, so the first ReadKey is the wait that Esc answers.
    const int esc = find_event(ev, 0, [](auto& e) { return e.service == Service::ReadKey; });
    // Searching from the key wait skips the text-mode sets of the start-up.
    const int text = find_event(ev, esc, [](auto& e) { return mode_set(e, 3); });
    ASSERT_GT(text, esc);
    const int cursor =
        find_event(ev, text, [](auto& e) { return e.service == Service::SetCursor; });
    ASSERT_GT(cursor, text);
    EXPECT_EQ(ev[cursor].a, 20u);
    EXPECT_EQ(ev[cursor].b, 0u);
    EXPECT_EQ(m.vga().mode, 0x03);
    EXPECT_EQ(m.vga().cursor_row, 20);
}

TEST(Spine, LevelOneHoldsTheLevelAtTwoForOneFadeOnly) {
    Machine m("1 Esc");
    // No level is -1, so the test also fails when the hook never sees wait 2.
    int level_at_menu = -1;
    m.host.set_hook([&](EmulatedPc&, int wait) -> std::optional<KeyStroke> {
        if (wait == 2) level_at_menu = m.k.detail_level;
        // The hook only samples the level; the keys still come from the script.
        return std::nullopt;
    });
    m.run();
    EXPECT_EQ(level_at_menu, 1);
}

// The script holds the digit but no key after it, so the run stops while the graphics mode is
// still set.
TEST(Spine, TheScriptRunningOutEndsTheRunAtThatKeyWait) {
    Machine m("2");
    const RunOutcome out = m.run();
    EXPECT_EQ(out.reason, EndReason::KeysExhausted);
    EXPECT_EQ(m.vga().mode, 0x0E);
    // Recorded faults take precedence over the exhausted script in the exit status.
    EXPECT_EQ(exit_status(out, m.k), m.k.faults.empty() ? status::KEYS_EXHAUSTED : status::DAMAGED);
}

TEST(Spine, MissingDirectoryOrArchiveIsNamedBeforeAnythingRuns) {
    const auto dir = scratch_dir("spine-missing");
    Status s = check_magazine_dir(dir / "nowhere");
    EXPECT_NE(s.message().find("nowhere"), std::string::npos) << s.message();
    // The upper-case name has to count as the first archive, because the next message must name
    // korvex3.dat.
    std::ofstream(dir / "KORVEX1.DAT") << "x";
    std::ofstream(dir / "korvex2.dat") << "x";
    s = check_magazine_dir(dir);
    EXPECT_NE(s.message().find("korvex3.dat"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(dir.string()), std::string::npos) << s.message();
    // The name now exists but as a directory, which has to give a different message from a missing
    // file.
    std::filesystem::create_directory(dir / "korvex3.dat");
    s = check_magazine_dir(dir);
    EXPECT_NE(s.message().find("not a regular file"), std::string::npos) << s.message();
    std::filesystem::remove(dir / "korvex3.dat");
    // One byte is enough to pass: the check looks at presence and kind, not at content.
    std::ofstream(dir / "korvex3.dat") << "x";
    EXPECT_TRUE(check_magazine_dir(dir).ok());
}

} // namespace
} // namespace korvex::test
