// SPDX-License-Identifier: MIT
// Positions: a reader's key log and the position it ends at, opened again,
// give the same screen and the same position; the positions an issue does
// not have are refused with what it has instead; the syntax.
#include "display/font.h"
#include "front/position.h"
#include "menu/issue_fixture.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

fs::path sample() {
    const fs::path dir = built_magazine_dir();
    return !dir.empty() && fs::exists(dir / "korvex1.dat") ? dir : fs::path();
}

// The screen and position a key log ends at (the last key wait, or the
// closing screen after the exit sequence).
struct Ending {
    RgbaImage screen;
    Position position;
};

// A machine with the keys of a log over an issue's files.
using MakeMachine = std::function<std::unique_ptr<Machine>(std::string_view log)>;

MakeMachine over(const fs::path& dir) {
    return [dir](std::string_view log) { return std::make_unique<Machine>(dir, log); };
}

Ending run_log(const MakeMachine& make, std::string_view log) {
    const auto machine = make(log);
    Machine& m = *machine;
    const RunOutcome outcome = m.run();
    // At frame 0: a text screen's cursor and blinking cells show by the time.
    Ending e;
    render_screen(m.vga(), FONT, 0, e.screen);
    e.position = position_of(m.k);
    if (outcome.reason == EndReason::Exit) e.position = Position{Position::Kind::Closing};
    return e;
}

// Runs the log, then the canonical script of the position it ended at:
// the same screen, pixel for pixel, and the same position.
void expect_round_trip(IssueMap& issue, const MakeMachine& make, const std::string& log) {
    SCOPED_TRACE("log: " + log);
    const Ending first = run_log(make, log);
    const std::string where = to_string(first.position);
    const auto parsed = parse_position(where);
    ASSERT_TRUE(parsed) << where << ": " << parsed.message();
    EXPECT_EQ(*parsed, first.position) << where;
    ASSERT_TRUE(issue.check(*parsed)) << where << ": " << issue.check(*parsed).message();
    const std::string script = issue.script_text(*parsed);
    const Ending again = run_log(make, script);
    EXPECT_EQ(to_string(again.position), where) << "script: " << script;
    EXPECT_TRUE(again.screen.pixels == first.screen.pixels)
        << where << " opened by \"" << script << "\" shows another screen";
}

TEST(Positions, HandWrittenLogsOpenAgainAsTheyEnded) {
    const fs::path dir = sample();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    DirectoryStore files(dir);
    IssueMap issue(files);
    // The longest article, and the row that opens it.
    int longest = -1;
    std::size_t most = 0;
    for (const auto& [page, row] : issue.article_rows()) {
        const int item = issue.row_item(page, row);
        if (issue.article(item).page_starts.size() > most)
            most = issue.article(item).page_starts.size(), longest = item;
    }
    ASSERT_GT(most, 3u);
    Position last{Position::Kind::Article, 3, 0, 0, longest, static_cast<int>(most)};
    const std::string to_last = issue.script_text(last);

    const char* logs[] = {
        "",                                   // the prompt
        "7 0 Esc",                            // keys the prompt refuses
        "2",                                  // the first menu page
        "1 Down Down Up",                     // the bar moved, level 1
        "3 Right Right Down*5",               // page turns, level 3
        "2 Right*7 Right Left Left",          // to the last page and back
        "2 Down*20",                          // the bar held at the page's last row
        "2 Up*3",                             // and at its first
        "2 Down*5",                           // a row between two sections
        "2 Down*5 Enter",                     // Enter there opens nothing
        "2 Enter",                            // an article
        "2 Down Down Enter Down",             // its second page
        "2 Down Down Enter Down Down Down*4", // held on its last page
        "2 Down Down Enter Down Up",          // back to its first
        "2 Enter Esc",                        // Esc back to the menu
        "2 Down Enter Down Esc Right Enter",  // another article after one
        "2 Right*4 Down*7 Enter",             // an article listed twice, first row
        "2 Right*6 Enter",                    // ... and its second
        "1 Right*6 Enter Down Esc Down",      // the menu after it
        "2 Esc",                              // the closing screen
    };
    for (const char* log : logs) expect_round_trip(issue, over(dir), log);
    expect_round_trip(issue, over(dir), to_last);
    expect_round_trip(issue, over(dir), to_last + " Up Down");
}

TEST(Positions, RandomLogsOpenAgainAsTheyEnded) {
    const fs::path dir = sample();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    DirectoryStore files(dir);
    IssueMap issue(files);
    std::mt19937 random(24);
    const char* names[] = {"Down",  "Down",  "Up",  "Right",   "Left",
                           "Enter", "Enter", "Esc", "PageDown"};
    for (int n = 0; n < 300; ++n) {
        std::string log = std::to_string(1 + n % 3);
        const int length = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < length; ++i) {
            const char* key = names[std::uniform_int_distribution<int>(0, 8)(random)];
            // Esc ends the run from the menu: rarely, so that most logs get far.
            if (std::string_view(key) == "Esc" && random() % 3) continue;
            log += ' ';
            log += key;
        }
        expect_round_trip(issue, over(dir), log);
        if (HasFailure()) break;
    }
}

// Where lines wrap, Up goes back further than a page (the scan back counts
// lines, not rows): such a page begins elsewhere than the page of its number
// paging forward, and its position says where.
TEST(Positions, PagesThatUpReachedOverWrappedLines) {
    std::string text;
    for (int line = 0; line < 150; ++line) {
        // Every third line runs over two rows.
        const std::string words = "line " + std::to_string(line) + " ";
        std::string l;
        while (l.size() < (line % 3 == 0 ? 120u : 40u)) l += words;
        text += l + "\r\n";
    }
    Issue fixture;
    fixture.items[30] = text_bytes(text);
    // Packed once: each run gets a copy of the three files.
    Machine packed;
    fixture.install(packed);
    const auto files = packed.memory().files;
    const MakeMachine make = [&files](std::string_view log) {
        auto m = std::make_unique<Machine>(log);
        m->memory().files = files;
        return m;
    };
    IssueMap issue(*packed.store);
    ASSERT_GT(issue.article(30).page_starts.size(), 5u);

    // Up from page 4 lands on a page 3 that begins earlier than paging forward.
    const Ending up = run_log(make, "2 Up Enter Down*3 Up");
    EXPECT_EQ(up.position.page, 3);
    EXPECT_GE(up.position.start, 0) << to_string(up.position);
    EXPECT_LT(up.position.start, issue.article(30).page_starts[2]);
    EXPECT_EQ(issue.script_text(up.position), "2 Up Enter Down Down Down Up");

    std::mt19937 random(2424);
    const char* names[] = {"Down", "Down", "Up", "Up", "Esc", "Enter"};
    for (int n = 0; n < 100; ++n) {
        std::string log = std::to_string(1 + n % 3) + " Up Enter";
        const int length = std::uniform_int_distribution<int>(0, 25)(random);
        for (int i = 0; i < length; ++i) {
            log += ' ';
            log += names[std::uniform_int_distribution<int>(0, 5)(random)];
        }
        expect_round_trip(issue, make, log);
        if (HasFailure()) break;
    }
    // A page no walk shows is refused.
    Position nowhere = up.position;
    nowhere.start += 1;
    EXPECT_EQ(issue.check(nowhere).message(),
              "article 30 (\"Welcome aboard\") shows no page 3 that begins at byte " +
                  std::to_string(nowhere.start));
}

TEST(Positions, TheSyntax) {
    const struct {
        const char* text;
        const char* canonical; // nullptr: refused
    } cases[] = {
        {"prompt", "prompt"},
        {" closing\n", "closing"},
        {"menu:1:2", "2/menu:1:2"},
        {"3/menu:8:16", "3/menu:8:16"},
        {"172:2", "2/172:2"},
        {"1/133@7:1", "1/133@7:1"},
        {"30:3~1234", "2/30:3~1234"},
        {"3/30@1:9~1234~999", "3/30@1:9~1234~999"},
        {"30:3~", nullptr},
        {"30:3~1~", nullptr},
        {"menu:1:1~3", nullptr},
        {"0/menu:1:1", nullptr},
        {"2/prompt", nullptr},
        {"menu:0:1", nullptr},
        {"menu:1:0", nullptr},
        {"172:0", nullptr},
        {"254:1", nullptr},
        {"172", nullptr},
        {"menu:1", nullptr},
        {"172:2x", nullptr},
        {"-1:2", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = parse_position(c.text);
        EXPECT_EQ(p.ok(), c.canonical != nullptr) << (p ? "" : p.message());
        if (p && c.canonical) {
            EXPECT_EQ(to_string(*p), c.canonical);
        }
    }
}

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran korvex(const std::string& args) {
    const fs::path scratch = scratch_dir("positions");
    const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
    const std::string cmd = "'" + (fs::path(KORVEX_BINARY_DIR) / "korvex").string() + "' " + args +
                            " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

TEST(Positions, TheIssueRefusesWhatItDoesNotHave) {
    const fs::path dir = sample();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const struct {
        const char* position;
        const char* message;
    } cases[] = {
        {"menu:9:1", "the issue has 8 menu pages"},
        {"menu:2:18", "menu page 2 has bar rows 1 to 17"},
        {"101:1", "no menu row opens item 101"},
        {"138:1", "no menu row opens item 138"},
        {"172:4", "article 172 (\"Who we are\") has 3 pages"},
        {"133@2:1", "no row of menu page 2 opens item 133; menu page 5 does"},
        {"133@9:1", "the issue has 8 menu pages"},
        {"menu:2", "a position is prompt, closing, menu:PAGE:ROW or ITEM:PAGE, with an optional "
                   "level L/ in front"},
        {"4/172:1", "the detail level is 1, 2 or 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const Ran r =
            korvex("--headless -C '" + dir.string() + "' --keys 2 --open '" + c.position + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("korvex: --open '") + c.position + "': " + c.message + "\n");
        EXPECT_EQ(r.out, "") << "nothing runs";
    }
}

// The command line end to end: --open shows the screen the keys would,
// --where says where the run ended, and the text shots say where each was.
TEST(Positions, OpenWhereAndTheShotsPositions) {
    const fs::path dir = sample();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const fs::path scratch = scratch_dir("positions-open");
    const std::string in = "--headless -C '" + dir.string() + "' ";
    const Ran walked = korvex(in + "--keys '3 Down Down Enter Down' --where --screenshot '" +
                              (scratch / "walked.png").string() + "'");
    EXPECT_EQ(walked.status, 0) << "the keys led where they were meant to";
    ASSERT_GE(walked.out.size(), 20u);
    EXPECT_EQ(walked.out.substr(walked.out.rfind("position: ")), "position: 3/172:2\n");

    const Ran opened = korvex(in + "--open 3/172:2 --where --screenshot '" +
                              (scratch / "opened.png").string() + "'");
    EXPECT_EQ(opened.status, 0) << "the run stands where it was opened";
    EXPECT_EQ(korvex(in + "--open 3/172:2 --strict-keys").status, 3);
    EXPECT_EQ(opened.out.substr(opened.out.rfind("position: ")), "position: 3/172:2\n");
    std::ifstream a(scratch / "walked.png", std::ios::binary),
        b(scratch / "opened.png", std::ios::binary);
    const std::string pa(std::istreambuf_iterator<char>(a), {}),
        pb(std::istreambuf_iterator<char>(b), {});
    EXPECT_FALSE(pa.empty());
    EXPECT_TRUE(pa == pb) << "--open shows the screen the keys led to";

    // Going on live from an opened position, and the shots' side file.
    const Ran on =
        korvex(in + "--open menu:2:1 --keys 'Down Enter Esc Esc' --where --text-shots '" +
               (scratch / "text").string() + "'");
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.out.substr(on.out.rfind("position: ")), "position: closing\n");
    // The closing screen is reached during the replay: the run ends there.
    const Ran closed = korvex(in + "--open closing --where");
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.out.substr(closed.out.rfind("position: ")), "position: closing\n");

    // --find: a line a hit, status 1 without one; it opens nothing.
    const std::string on_issue = "-C '" + dir.string() + "' ";
    const Ran found = korvex(on_issue + "--find szolo");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out.substr(0, found.out.find('\t', 9)), "2/126:2\tNightshift on Nightshift");
    EXPECT_EQ(korvex(on_issue + "--find xylophone").status, 1);
    const Ran both = korvex(on_issue + "--find szolo --open 2/126:2");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "korvex: --find lists positions; it opens none\n");
    const Ran resume = korvex(in + "--resume");
    EXPECT_EQ(resume.status, 2);
    EXPECT_EQ(resume.err, "korvex: --resume needs the window or the terminal\n");

    std::ifstream side(scratch / "text" / "positions.txt");
    const std::string lines(std::istreambuf_iterator<char>(side), {});
    EXPECT_EQ(lines, "0001.txt 2/menu:2:1\n0002.txt 2/menu:2:2\n0003.txt 2/179:1\n"
                     "0004.txt 2/menu:2:2\n");
}

} // namespace
} // namespace korvex::test
