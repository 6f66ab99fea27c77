// SPDX-License-Identifier: MIT
// The menu's state: the stored pages and their layout, the menu record, the
// strip position and the navigation markers.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

inline constexpr int MENU_ROWS = 21;
inline constexpr int MENU_ROW_BYTES = 49;    // 48 display bytes and the item id
inline constexpr int MENU_PAGE_BYTES = 1036; // 21 rows, PAGE_END, three trailer words
inline constexpr int MENU_PAGE_COUNT = 8;
inline constexpr std::uint8_t NO_ITEM = 0xFE;
inline constexpr std::uint8_t PAGE_END = 0xFF;
// Byte offsets in a stored page: the PAGE_END byte after the 21 rows, then
// the three trailer words (little-endian): the first and last row that hold
// articles, and the strip's offset in the graphics sheet.
inline constexpr int PAGE_END_AT = MENU_ROWS * MENU_ROW_BYTES; // 1029
inline constexpr int FIRST_ROW_AT = PAGE_END_AT + 1;           // 1030
inline constexpr int LAST_ROW_AT = FIRST_ROW_AT + 2;           // 1032
inline constexpr int STRIP_OFFSET_AT = LAST_ROW_AT + 2;        // 1034
static_assert(STRIP_OFFSET_AT + 2 == MENU_PAGE_BYTES);

// The stored pages back to back, page 0 first (generated from the issue's contents file).
extern const std::array<std::uint8_t, MENU_PAGE_COUNT * MENU_PAGE_BYTES> MENU_PAGES;

// The issue's own pages, when its archives carry them (item MENU_ITEM): 1 to
// 8 stored pages back to back, each as a page of MENU_PAGES is.
struct IssuePages {
    std::array<std::uint8_t, MENU_PAGE_COUNT * MENU_PAGE_BYTES> bytes{};
    std::uint8_t count = 0; // 0: the built-in pages stand
};

struct MenuState {
    std::uint8_t page_index = 0;
    std::uint8_t last_page_index = 7;
    std::uint16_t cursor_row = 7;
    const std::uint8_t* page = nullptr; // the current page, set by select_page
    std::uint16_t first_row = 0, last_row = 0, strip_offset = 0;
    std::uint16_t last_drawn_row = 0;
    std::uint16_t current_id = 0;
    std::array<const std::uint8_t*, MENU_PAGE_COUNT> page_table{};
    IssuePages issue_pages;
};

enum Marker : std::uint8_t { page_back = 0, page_forward = 1, row_up = 2, row_down = 3 };

struct StripState {
    std::int16_t strip_top = -300; // screen row of the strip's first row
};

} // namespace korvex
