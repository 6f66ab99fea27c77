// SPDX-License-Identifier: MIT
// The menu's layout rules: the pages, rows and strips the reader's menu
// expects, checked against an issue's contents.
#include "formats/menu_table.h"

#include "state/menu.h"

#include <algorithm>

namespace korvex {

namespace {

// Holds a fixed table of eight pages and compares a laid-out menu with it, stopping at the first
// difference. The table is built on the first call of expected_menu_pages and shared by later
// calls. The check goes from the outside in: the page count, then for each page its row ids, its
// strip offset and its article bounds. A failure becomes one FILE:LINE message through the line
// numbers that the layout carries beside its bytes.
constexpr std::uint8_t N = NO_ITEM;

// Both ends are included, so count_up(17, 29) gives 13 ids.
std::vector<std::uint8_t> count_up(int from, int to) {
    std::vector<std::uint8_t> v;
    for (int i = from; i <= to; ++i) v.push_back(static_cast<std::uint8_t>(i));
    return v;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::string id_text(std::uint8_t id) {
    return id == NO_ITEM ? "no item" : "item " + std::to_string(id);
}

} // namespace

// Each page needs exactly last_row - first_row + 1 ids, because check_menu_layout indexes ids
// without a bounds check. Page 3 spans rows 3 to 20, which is 18 rows, and joins 2 + 13 + 3 ids.
const std::array<ExpectedMenuPage, 8>& expected_menu_pages() {
    static const std::array<ExpectedMenuPage, 8> pages = {{
        {6, 18, 40, {30, 105, 136, 172, 32, 31, N, N, N, 173, 120, 121, 145}},
        {3,
         19,
         0,
         {117, 179, 119, 130, 129, 131, 169, 114, 171, 180, 170, 158, 154, 106, 132, 134, 118}},
        {3, 16, 8, {155, 152, 108, 109, 107, 127, 153, 125, 126, N, N, N, 174, 175}},
        {3, 20, 32, join({{113, 135}, count_up(17, 29), {144, 103, 104}})},
        {3, 16, 24, {123, 122, 137, 165, 110, 157, 160, 163, 164, 176, 133, 147, 146, 142}},
        {3, 19, 24, count_up(0, 16)},
        {3, 13, 16, {133, 156, 111, 124, 167, 178, 177, 159, 151, 143, 116}},
        {3,
         18,
         48,
         {128, 181, 182, 115, 166, 149, 148, 150, 161, 162, 112, 183, 139, 140, 141, 168}},
    }};
    return pages;
}

Status check_menu_layout(const MenuLayout& layout, std::string_view file_name) {
    const auto fail = [&](int line, const std::string& message) {
        return Status::failure(std::string(file_name) + ":" + std::to_string(line) + ": " +
                               message);
    };
    // The loop below reads eight pages, so the count is settled first. The message uses the last
    // page's line; max keeps the index at 0 when there are no pages.
    if (layout.page_count != MENU_PAGE_COUNT)
        return fail(layout.row_line[std::max(0, layout.page_count - 1)][MENU_ROWS],
                    "the contents has " + std::to_string(layout.page_count) +
                        " pages; the reader's built-in menu has 8");
    for (int p = 0; p < MENU_PAGE_COUNT; ++p) {
        const ExpectedMenuPage& want_page = expected_menu_pages()[p];
        const std::uint8_t* page = layout.bytes.data() + p * MENU_PAGE_BYTES;
        const int page_line = layout.row_line[p][MENU_ROWS];
        const std::string name = "page " + std::to_string(p);
        for (int r = 0; r < MENU_ROWS; ++r) {
            // Rows outside the bounds must hold no item. On page 0, row 6 wants ids[0], item 30,
            // while row 5 wants NO_ITEM.
            const std::uint8_t want = r >= want_page.first_row && r <= want_page.last_row
                                          ? want_page.ids[r - want_page.first_row]
                                          : N;
            const std::uint8_t got = page[r * MENU_ROW_BYTES + 48];
            if (got == want) continue;
            const int line = layout.row_line[p][r] != 0 ? layout.row_line[p][r] : page_line;
            return fail(line, name + ", row " + std::to_string(r) + " opens " + id_text(got) +
                                  " where the reader's menu has " + id_text(want));
        }
        // Low byte first; the shift binds tighter than the |.
        const auto word = [&](int at) { return page[at] | page[at + 1] << 8; };
        if (word(STRIP_OFFSET_AT) != want_page.strip_offset)
            return fail(page_line, name + " has strip " + std::to_string(word(STRIP_OFFSET_AT)) +
                                       " where the reader's menu has strip " +
                                       std::to_string(want_page.strip_offset));
        if (word(FIRST_ROW_AT) != want_page.first_row || word(LAST_ROW_AT) != want_page.last_row)
            return fail(page_line, name + "'s articles stand on rows " +
                                       std::to_string(word(FIRST_ROW_AT)) + " to " +
                                       std::to_string(word(LAST_ROW_AT)) +
                                       " where the reader's menu has rows " +
                                       std::to_string(want_page.first_row) + " to " +
                                       std::to_string(want_page.last_row));
    }
    return {};
}

} // namespace korvex
