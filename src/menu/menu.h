// The eight stored menu pages, the menu state, and menu navigation.
#pragma once

#include "util/result.h"

#include <array>
#include <cstdint>
#include <span>

namespace korvex {

struct Context;

inline constexpr int MENU_ROWS = 21;
inline constexpr int MENU_ROW_BYTES = 49;    // 48 display bytes and the item id
inline constexpr int MENU_PAGE_BYTES = 1036; // 21 rows, PAGE_END, three trailer words
inline constexpr int MENU_PAGE_COUNT = 8;
inline constexpr std::uint8_t NO_ITEM = 0xFE;
inline constexpr std::uint8_t PAGE_END = 0xFF;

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

// Checks stored pages as the menu needs them: a whole number of pages, 1 to
// 8; in each, PAGE_END at offset 1029, first_row <= last_row <= 20 and a
// strip offset that is a multiple of 8 below 56. The message says what is
// wrong and on which page.
Status check_menu_pages(std::span<const std::uint8_t> pages);

// At start-up, after the graphics items: when the sheet's record says that
// korvex1.dat carries the issue's menu pages, loads them into
// menu.issue_pages for build_page_table. A damaged item or pages that fail
// check_menu_pages are one fault line, and the built-in pages stand.
void load_menu_pages(Context& k);

// Sets page_table and last_page_index from the issue's pages, or the
// built-in ones. With a single page the page-forward marker goes.
void build_page_table(Context& k);
void select_page(Context& k);
std::uint16_t current_item_id(Context& k);

void run_menu(Context& k);
void toggle_highlight(Context& k);
void refresh_row_markers(Context& k);

} // namespace korvex
