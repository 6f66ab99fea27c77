// SPDX-License-Identifier: MIT
// The article viewer driven headless: layout of rows, tabs and wrapped
// lines, paging forward and back, and the faults of a load.
#include "menu/issue_fixture.h"

#include "reader/viewer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace korvex::test {
namespace {

// One article page as it stands on screen at a key wait.
struct PageShot {
    int number = 0;
    bool at_end = false;
    std::uint16_t start = 0;
    std::vector<std::string> rows; // plane 1 read back as characters
};

// Runs the reader with the given articles and script and takes a shot at
// every key wait inside an article (present_page leaves the text cursor at
// row 0, column 0; the menu leaves it below its last row).
struct ReaderRun {
    Machine m;
    std::vector<PageShot> pages;
    int menu_waits = 0;
    RunOutcome outcome;

    ReaderRun(const std::map<std::uint16_t, Bytes>& articles, std::string_view script) : m(script) {
        Issue issue;
        issue.items = articles;
        issue.install(m);
        m.host.set_hook([this](EmulatedPc&, int wait) -> std::optional<KeyStroke> {
            if (wait == 1) return std::nullopt;
            if (m.k.cursor.row != 0 || m.k.cursor.column != 0) {
                ++menu_waits;
                return std::nullopt;
            }
            pages.push_back({m.k.viewer.page_number, m.k.viewer.at_end != 0, m.k.viewer.page_start,
                             text_rows(m.vga().planes[1].data())});
            return std::nullopt;
        });
        outcome = m.run();
    }
    ReaderRun(const Bytes& article, std::string_view script)
        : ReaderRun({{105, article}}, script) {}
};

std::vector<std::string> rows_of(std::vector<std::string> first) {
    first.resize(21);
    return first;
}

std::string numbered_lines(int from, int to) {
    std::string s;
    char buf[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(buf, sizeof buf, "Line %02d\r\n", i);
        s += buf;
    }
    return s;
}

std::vector<std::string> line_rows(int from, int to) {
    std::vector<std::string> rows;
    char buf[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(buf, sizeof buf, "Line %02d", i);
        rows.push_back(buf);
    }
    return rows_of(rows);
}

// Row 7 of page 0, where the bar starts, opens item 105.
TEST(Viewer, AnEmptyArticleShowsOneEmptyPageAndEscReturns) {
    ReaderRun run(Bytes{}, "2 Enter Down Up Esc");
    ASSERT_EQ(run.pages.size(), 3u);
    for (const auto& p : run.pages) {
        EXPECT_EQ(p.number, 0);
        EXPECT_TRUE(p.at_end);
        EXPECT_EQ(p.rows, rows_of({}));
    }
    EXPECT_EQ(run.menu_waits, 2); // before Enter and after Esc
}

TEST(Viewer, TwentyOneLinesFillPageZeroAndTheNextPageIsEmpty) {
    ReaderRun run(text_bytes(numbered_lines(1, 21)), "2 Enter Down Down Up");
    ASSERT_EQ(run.pages.size(), 4u);
    EXPECT_EQ(run.pages[0].rows, line_rows(1, 21));
    EXPECT_FALSE(run.pages[0].at_end);
    EXPECT_EQ(run.pages[1].number, 1);
    EXPECT_TRUE(run.pages[1].at_end);
    EXPECT_EQ(run.pages[1].rows, rows_of({}));
    EXPECT_EQ(run.pages[2].number, 1); // Down refused on the last page
    EXPECT_EQ(run.pages[3].number, 0);
    EXPECT_EQ(run.pages[3].rows, line_rows(1, 21));
}

TEST(Viewer, LaysOutRowsTabsAndTheByteAfterEachRowEnd) {
    const std::string digits80 = [] {
        std::string s;
        for (int i = 0; i < 8; ++i) s += "0123456789";
        return s;
    }();
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        // 85 characters: 80 on the row, the 81st skipped, 4 on the next.
        {"85", digits80 + "abcde\r\nNext\r\n", {digits80, "bcde", "Next"}},
        // 80 characters, CR LF: the CR is the skipped byte, LF is drawn.
        {"80", digits80 + "\r\nNext\r\nMore\r\n", {digits80, "\x0ANext", "More"}},
        // A tab at column 76 ends the row; the byte after it is skipped.
        {"tab76", std::string(76, 'x') + "\tSKIP\r\n", {std::string(76, 'x'), "KIP"}},
        {"tab", "a\tb\t\tc\r\n", {"a     b          c"}},
        // Line feeds elsewhere are glyphs; the byte after CR is skipped whatever it is.
        {"lf",
         "a\nb\rXc\r\n",
         {"a\x0A"
          "b",
          "c"}},
        // A lone CR at the end ends the layout normally.
        {"lone", "One\r\nTwo\r", {"One", "Two"}},
    };
    for (const auto& c : cases) {
        ReaderRun run(text_bytes(c.text), "2 Enter Down");
        ASSERT_EQ(run.pages.size(), 2u) << c.name;
        EXPECT_EQ(run.pages[0].rows, rows_of(c.rows)) << c.name;
        EXPECT_TRUE(run.pages[0].at_end) << c.name;
        EXPECT_EQ(run.pages[1].number, 0) << c.name;
    }
}

TEST(Viewer, PagesToTheEndAndBackShowTheSamePages) {
    // Pages: lines 1-21, 22-42, 43-50 (the last).
    ReaderRun run(text_bytes(numbered_lines(1, 50)), "2 Enter Down Down Up Down Up Up");
    std::vector<int> numbers;
    for (const auto& p : run.pages) numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 1, 2, 1, 0}));
    for (const int i : {1, 3, 5}) EXPECT_EQ(run.pages[i].rows, line_rows(22, 42)) << i;
    for (const int i : {2, 4}) EXPECT_EQ(run.pages[i].rows, line_rows(43, 50)) << i;
    // The last Up scans back 43 carriage returns from the start of page 2.
    EXPECT_EQ(run.pages[6].rows, line_rows(1, 21));
    EXPECT_EQ(run.pages[6].start, 0);
}

TEST(Viewer, PagingBackOverWrappedLinesLandsEarlier) {
    // Page 0 holds lines 1-21; page 1 begins with two lines that wrap, so
    // it holds lines 22-40 and page 2 lines 41-61; the scan back from page 3
    // counts 43 line ends and lands two lines before page 1's start.
    std::string text = numbered_lines(1, 21);
    text += std::string(90, 'w') + "\r\n" + std::string(90, 'w') + "\r\n";
    text += numbered_lines(24, 70);
    ReaderRun run(text_bytes(text), "2 Enter Down Down Up");
    ASSERT_EQ(run.pages.size(), 4u);
    EXPECT_EQ(run.pages[3].number, 1);
    EXPECT_LT(run.pages[3].start, run.pages[1].start);
    EXPECT_EQ(run.pages[3].rows[0], "Line 20");
}

TEST(Viewer, ASecondArticleStartsOnPageZero) {
    // Item 105 on row 7, item 136 on row 8.
    ReaderRun run({{105, text_bytes(numbered_lines(1, 50))}, {136, text_bytes("Second\r\n")}},
                  "2 Enter Down Down Esc Down Enter Up");
    ASSERT_EQ(run.pages.size(), 5u);
    EXPECT_EQ(run.pages[3].number, 0);
    EXPECT_EQ(run.pages[3].rows, rows_of({"Second"}));
    EXPECT_EQ(run.pages[4].number, 0); // Up refused on page 0
    EXPECT_EQ(run.m.k.menu.cursor_row, 8);
}

TEST(Viewer, OtherKeysDoNothing) {
    ReaderRun run(text_bytes(numbered_lines(1, 50)), "2 Enter PageDown Enter a Right Left Space");
    ASSERT_EQ(run.pages.size(), 7u);
    for (const auto& p : run.pages) {
        EXPECT_EQ(p.number, 0);
        EXPECT_EQ(p.rows, line_rows(1, 21));
    }
}

TEST(Viewer, AFailedLoadShowsAMessagePageAndEscReturns) {
    // Item 105 is not in the archive: its directory record lies past the end.
    ReaderRun run(std::map<std::uint16_t, Bytes>{}, "2 Enter Down Esc");
    ASSERT_EQ(run.pages.size(), 2u);
    ASSERT_EQ(run.m.k.faults.size(), 1u);
    const std::string& fault = run.m.k.faults[0];
    EXPECT_NE(fault.find("korvex3.dat: item 105"), std::string::npos) << fault;
    const auto& rows = run.pages[0].rows;
    EXPECT_EQ(rows[1], "  Item 105 cannot be shown.");
    EXPECT_EQ(rows[3].rfind("  korvex3.dat: item 105: ", 0), 0u) << rows[3];
    EXPECT_NE(std::find(rows.begin(), rows.end(), "  Esc returns to the menu."), rows.end());
    EXPECT_TRUE(run.pages[0].at_end);
    EXPECT_EQ(run.menu_waits, 2);
}

TEST(Viewer, TheFaultPageWrapsALongMessageWithinTheRow) {
    Machine m;
    write_fault_page(m.k, 7, std::string(100, 'a') + " " + std::string(30, 'b') + " c");
    const std::string text(m.k.buffers.article_text.begin(),
                           m.k.buffers.article_text.begin() + m.k.loader.item_end);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 2;
    }
    EXPECT_NE(text.find("  " + std::string(76, 'a') + "\r\n  " + std::string(24, 'a') + " " +
                        std::string(30, 'b') + " c\r\n"),
              std::string::npos)
        << text;
}

// Lines of 79 characters and CR LF, 81 bytes each.
std::string long_lines(std::size_t bytes) {
    std::string s;
    char buf[16];
    for (int i = 0; s.size() < bytes; ++i) {
        std::snprintf(buf, sizeof buf, "%05d", i);
        s += buf + std::string(74, '.') + "\r\n";
    }
    s.resize(bytes);
    return s;
}

TEST(Viewer, AnArticleTooLongShowsItsFirst65535Bytes) {
    ReaderRun run(text_bytes(long_lines(70'000)), "1 Enter Down*45");
    ASSERT_EQ(run.m.k.faults.size(), 1u);
    EXPECT_EQ(run.m.k.loader.item_end, 65'535);
    const PageShot& last = run.pages.back();
    EXPECT_TRUE(last.at_end);
    EXPECT_EQ(last.number, 38); // 809 full lines, 21 a page, and a part
    // Byte 65,534 is the sixth character of line 809.
    const auto end =
        std::find_if(last.rows.rbegin(), last.rows.rend(), [](auto& r) { return !r.empty(); });
    EXPECT_EQ(*end, "00809.");
}

TEST(Viewer, AnArticleOf65535BytesEndingInACarriageReturnEnds) {
    // text_pos passes the end by one at the 16-bit limit: it must not wrap.
    std::string text = long_lines(65'529) + "ABCDE\r";
    ASSERT_EQ(text.size(), 65'535u);
    ReaderRun run(text_bytes(text), "1 Enter Down*40");
    EXPECT_TRUE(run.m.k.faults.empty());
    const PageShot& last = run.pages.back();
    EXPECT_TRUE(last.at_end);
    EXPECT_EQ(last.number, 38);
    const auto end =
        std::find_if(last.rows.rbegin(), last.rows.rend(), [](auto& r) { return !r.empty(); });
    EXPECT_EQ(*end, "ABCDE");
}

} // namespace
} // namespace korvex::test
