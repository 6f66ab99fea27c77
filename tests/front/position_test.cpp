// SPDX-License-Identifier: MIT
// Positions: a reader's key log and the position it ends at, opened again,
// give the same screen and the same position; the positions an issue does
// not have are refused with what it has instead; the syntax.
#include "display/font.h"
#include "front/position.h"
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

Ending run_log(const fs::path& dir, std::string_view log) {
    Machine m(dir, log);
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
void expect_round_trip(IssueMap& issue, const fs::path& dir, const std::string& log) {
    SCOPED_TRACE("log: " + log);
    const Ending first = run_log(dir, log);
    const std::string where = to_string(first.position);
    const auto parsed = parse_position(where);
    ASSERT_TRUE(parsed) << where << ": " << parsed.message();
    EXPECT_EQ(*parsed, first.position) << where;
    ASSERT_TRUE(issue.check(*parsed)) << where << ": " << issue.check(*parsed).message();
    const std::string script = issue.script_text(*parsed);
    const Ending again = run_log(dir, script);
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
    for (const char* log : logs) expect_round_trip(issue, dir, log);
    expect_round_trip(issue, dir, to_last);
    expect_round_trip(issue, dir, to_last + " Up Down");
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
        expect_round_trip(issue, dir, log);
        if (HasFailure()) break;
    }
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
    EXPECT_EQ(walked.status, 3);
    ASSERT_GE(walked.out.size(), 20u);
    EXPECT_EQ(walked.out.substr(walked.out.rfind("position: ")), "position: 3/172:2\n");

    const Ran opened = korvex(in + "--open 3/172:2 --where --screenshot '" +
                              (scratch / "opened.png").string() + "'");
    EXPECT_EQ(opened.status, 3);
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
    std::ifstream side(scratch / "text" / "positions.txt");
    const std::string lines(std::istreambuf_iterator<char>(side), {});
    EXPECT_EQ(lines, "0001.txt 2/menu:2:1\n0002.txt 2/menu:2:2\n0003.txt 2/179:1\n"
                     "0004.txt 2/menu:2:2\n");
}

} // namespace
} // namespace korvex::test
