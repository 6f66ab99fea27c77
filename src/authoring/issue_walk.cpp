// SPDX-License-Identifier: MIT
// walk_issue: one headless run that reads every article of an issue.
#include "authoring/issue_walk.h"

#include "app/program.h"
#include "backends/headless/headless.h"
#include "display/font.h"
#include "host/screen_text.h"
#include "menu/menu.h"
#include "state/context.h"

#include <optional>
#include <set>

namespace korvex {

namespace {

constexpr KeyStroke KEY_LEVEL_2{0x03, '2'};
constexpr KeyStroke KEY_DOWN{0x50, 0};
constexpr KeyStroke KEY_UP{0x48, 0};
constexpr KeyStroke KEY_RIGHT{0x4D, 0};
constexpr KeyStroke KEY_ENTER{0x1C, 0x0D};
constexpr KeyStroke KEY_ESC{0x01, 0x1B};

// No issue has more screens than this; a walk that meets more stops.
constexpr int MAX_WAITS = 200000;

// A menu row's text without the box around it: spaces and box-drawing
// characters (U+2500 to U+257F, E2 94 xx and E2 95 xx in UTF-8) at either end.
std::string trimmed(std::string s) {
    const auto box_at = [&](std::size_t i) {
        return i + 3 <= s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
               (static_cast<unsigned char>(s[i + 1]) == 0x94 ||
                static_cast<unsigned char>(s[i + 1]) == 0x95);
    };
    std::size_t begin = 0;
    for (;;) {
        if (begin < s.size() && s[begin] == ' ')
            ++begin;
        else if (box_at(begin))
            begin += 3;
        else
            break;
    }
    std::size_t end = s.size();
    for (;;) {
        if (end > begin && s[end - 1] == ' ')
            --end;
        else if (end >= begin + 3 && box_at(end - 3))
            end -= 3;
        else
            break;
    }
    return s.substr(begin, end - begin);
}

} // namespace

std::string article_position(unsigned id, std::size_t page) {
    return "2/" + std::to_string(id) + ":" + std::to_string(page);
}

WalkedIssue walk_issue(FileStore& files) {
    WalkedIssue walked;
    headless::HeadlessHost host;
    EmulatedPc pc(host, files);
    Context k(pc);
    k.on_fault = [&](const std::string& m) { walked.faults.push_back(m); };

    enum class Where { Prompt, Menu, Article, Done } where = Where::Prompt;
    std::set<unsigned> seen; // the items already read
    std::set<int> rows_done; // rows of the current menu page already visited
    int page_of_rows = -1;   // the menu page rows_done belongs to
    std::string section;     // the heading above the row of an article
    int asked_row = -1;      // where the last Down or Up should have put the bar

    host.set_hook([&](EmulatedPc& p, int index) -> std::optional<KeyStroke> {
        if (index > MAX_WAITS) return std::nullopt;
        switch (where) {
        case Where::Prompt:
            where = Where::Menu;
            return KEY_LEVEL_2;
        case Where::Article: {
            WalkedArticle& a = walked.articles.back();
            a.pages.push_back(host::read_screen_text(p.vga(), FONT).plain());
            if (!k.viewer.at_end) return KEY_DOWN;
            where = Where::Menu;
            return KEY_ESC;
        }
        case Where::Done:
            return std::nullopt;
        case Where::Menu:
            break;
        }
        MenuState& m = k.menu;
        if (walked.menu_pages == 0) {
            walked.menu_pages = m.last_page_index + 1;
            render_screen(p.vga(), FONT, p.frame(), walked.cover);
            walked.cover_text = host::read_screen_text(p.vga(), FONT).plain();
        }
        if (page_of_rows != m.page_index) {
            page_of_rows = m.page_index;
            rows_done.clear();
        }
        // A row the bar cannot reach (past the rows drawn): the rest of the
        // page is passed over.
        if (asked_row >= 0 && m.cursor_row != asked_row)
            for (int r = asked_row; r <= m.last_row; ++r) rows_done.insert(r);
        asked_row = -1;
        // The first row of the page not yet visited, in order.
        int target = m.first_row;
        while (target <= m.last_row && rows_done.count(target)) ++target;
        if (target > m.last_row) {
            if (m.page_index < m.last_page_index) return KEY_RIGHT;
            where = Where::Done;
            return KEY_ESC;
        }
        if (m.cursor_row != target) {
            asked_row = m.cursor_row < target ? m.cursor_row + 1 : m.cursor_row - 1;
            return m.cursor_row < target ? KEY_DOWN : KEY_UP;
        }
        rows_done.insert(target);
        const std::uint8_t id = m.page[MENU_ROW_BYTES * target + 48];
        const std::string title = trimmed(host::read_screen_text(p.vga(), FONT).row_text(target));
        if (id != NO_ITEM && seen.insert(id).second) {
            // The heading above the row, on this page.
            const host::ScreenText screen = host::read_screen_text(p.vga(), FONT);
            section.clear();
            for (int r = target - 1; r >= 0 && section.empty(); --r)
                if (m.page[MENU_ROW_BYTES * r + 48] == NO_ITEM)
                    section = trimmed(screen.row_text(r));
            WalkedArticle a;
            a.id = id;
            a.menu_page = m.page_index + 1;
            a.title = title;
            a.section = section;
            walked.articles.push_back(std::move(a));
            where = Where::Article;
            return KEY_ENTER;
        }
        // On to the next row: Down, or a page turn from the last.
        if (target < m.last_row) {
            asked_row = target + 1;
            return KEY_DOWN;
        }
        if (m.page_index < m.last_page_index) return KEY_RIGHT;
        where = Where::Done;
        return KEY_ESC;
    });
    run_magazine(k);
    return walked;
}

} // namespace korvex
