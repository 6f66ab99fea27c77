// SPDX-License-Identifier: MIT
// The page's announcements: one short text a key wait, from the screen and
// the reader's state, along a walk through the sample issue; the plain
// spelling of frames and letter-spaced words; the article's page count.
#include "backends/web/accessible_text.h"
#include "front/web_view.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::test {
namespace {

using web::ScreenKind;

struct Said {
    ScreenKind kind;
    std::string announcement;
    web::ScreenInfo info;
};

std::vector<Said> walk(std::string_view keys) {
    Machine m(built_magazine_dir(), keys);
    std::vector<Said> out;
    m.host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        web::ScreenInfo info = web::describe_screen(pc.vga(), web_reader_view(m.k));
        out.push_back({info.kind, info.announcement, info});
        return std::nullopt;
    });
    (void)m.run();
    return out;
}

// The first line of a text.
std::string first_line(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

TEST(AccessibleText, AWalkAnnouncesEachScreenShortly) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue has not been built";
    const auto said = walk("2 Down Up Right Left Down Down Enter Down Up Esc Esc");
    struct Want {
        ScreenKind kind;
        std::string first_line; // of the announcement
    } want[] = {
        {ScreenKind::Prompt, ""}, // checked below
        {ScreenKind::Menu, "How to read this magazine, row 2 of 10, KORVEX #1 - EDITORIAL"},
        {ScreenKind::Menu, "Keys, detail levels and fades, row 3 of 10, KORVEX #1 - EDITORIAL"},
        {ScreenKind::Menu, "How to read this magazine, row 2 of 10, KORVEX #1 - EDITORIAL"},
        // The bar keeps its row across a page turn.
        {ScreenKind::Menu,
         "Articles: lines, tabs and pages, row 5 of 17, THE WORKSHOP: MAKING AN ISSUE"},
        {ScreenKind::Menu, "How to read this magazine, row 2 of 10, KORVEX #1 - EDITORIAL"},
        {ScreenKind::Menu, "Keys, detail levels and fades, row 3 of 10, KORVEX #1 - EDITORIAL"},
        {ScreenKind::Menu, "Who we are, row 4 of 10, KORVEX #1 - EDITORIAL"},
        {ScreenKind::Article, "Who we are, page 1 of 3."},
        {ScreenKind::Article, "Who we are, page 2 of 3."},
        {ScreenKind::Article, "Who we are, page 1 of 3."},
        {ScreenKind::Menu, "Who we are, row 4 of 10, KORVEX #1 - EDITORIAL"},
    };
    ASSERT_EQ(said.size(), std::size(want));
    for (std::size_t i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i].kind, want[i].kind) << "key wait " << i + 1;
        if (want[i].first_line.empty()) continue;
        EXPECT_EQ(first_line(said[i].announcement), want[i].first_line) << "key wait " << i + 1;
    }
    // The prompt says its choices; nothing of a frame is read out.
    EXPECT_NE(said[0].announcement.find("1."), std::string::npos) << said[0].announcement;
    for (const Said& s : said)
        for (const char* frame : {"─", "│", "═", "║", "┌", "╔", "█", "▓", "░"})
            EXPECT_EQ(s.announcement.find(frame), std::string::npos) << s.announcement;
    // An article's announcement is short beside the screen: its title and
    // page, then its text, without the frames.
    EXPECT_NE(said[8].announcement.find('\n'), std::string::npos);
    EXPECT_EQ(said[8].info.pages, said[9].info.pages);
    EXPECT_GE(said[8].info.pages, 2);
    // The menu's rows: the bar can rest on page 0's rows 6 to 18, ten of
    // them open an article.
    const auto& rows = said[1].info.rows;
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.front().row, 6);
    EXPECT_EQ(rows.front().title, "Welcome aboard");
    int opens = 0;
    for (const auto& r : rows) opens += r.opens;
    EXPECT_EQ(opens, 10);
    EXPECT_EQ(said[1].info.bar_row, 7);
}

TEST(AccessibleText, TheBarOnARowThatOpensNothingSaysSo) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue has not been built";
    const auto said = walk("2 Down Down Down Down Down Down Down Down Esc");
    // Rows 12 to 14 of page 0: a separator, the second heading, a separator.
    EXPECT_EQ(said[6].announcement, "a line, opens nothing, KORVEX #1 - EDITORIAL");
    EXPECT_EQ(said[7].announcement, "ESSAYS, opens nothing");
    EXPECT_EQ(said[8].announcement, "a line, opens nothing, ESSAYS");
    EXPECT_EQ(said[9].announcement, "In praise of the 640 by 400 screen, row 7 of 10, ESSAYS");
}

TEST(AccessibleText, PlainWords) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"K O R V E X   #1  -  EDITORIAL", "KORVEX #1 - EDITORIAL"},
        {"│   Who we are   │", "Who we are"},
        {"╔══╗ boxed ║ text ╚══╝", "boxed text"},
        {"a b", "a b"}, // two letters are words
        {"|   3. ULTRAKOOL K-RAD PC   |", "3. ULTRAKOOL K-RAD PC"},
        {":  ·  ∙  :", ""}, // a frame's thinning sides
        {"Ő és ű", "Ő és ű"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(web::plain_words(c.in), c.want) << c.in;
}

TEST(AccessibleText, ArticlePagesAsTheViewerPagesThem) {
    auto lines = [](int n, int width = 10) {
        std::vector<std::uint8_t> t;
        for (int i = 0; i < n; ++i) {
            t.insert(t.end(), static_cast<std::size_t>(width), 'x');
            t.push_back(13);
            t.push_back(10);
        }
        return t;
    };
    EXPECT_EQ(web::article_page_count({}), 1);
    EXPECT_EQ(web::article_page_count(lines(20)), 1);
    EXPECT_EQ(web::article_page_count(lines(21)), 2); // a full last page: an empty one after it
    EXPECT_EQ(web::article_page_count(lines(42)), 3);
    EXPECT_EQ(web::article_page_count(lines(43)), 3);
    // Lines of 85 characters take two rows each: 11 of them fill 22 rows.
    EXPECT_EQ(web::article_page_count(lines(10, 85)), 1);
    EXPECT_EQ(web::article_page_count(lines(11, 85)), 2);
}

} // namespace
} // namespace korvex::test
