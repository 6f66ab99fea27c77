// SPDX-License-Identifier: MIT
// The eight stored menu pages, the menu state, and menu navigation.
#pragma once

#include "state/menu.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <span>

namespace korvex {

struct Context;

// Checks stored pages as the menu needs them: a whole number of pages, 1 to
// 8; in each, PAGE_END at offset 1029, first_row <= last_row <= 20 and a
// strip offset that is a multiple of 8 below 56, and no article row whose
// id is the backdrop (200), the sheet (202) or the closing screen (255). The
// message says what is wrong and on which page.
Status check_menu_pages(std::span<const std::uint8_t> pages);

// At start-up, after the graphics items: when the sheet's record says that
// korvex1.dat carries the menu pages, loads them into
// menu.issue_pages for build_page_table. A damaged item or pages that fail
// check_menu_pages are one fault line, and the built-in pages stand.
void load_menu_pages(Context& k);

// Sets page_table and last_page_index from the pages, or the
// built-in ones. With a single page the page-forward marker goes.
void build_page_table(Context& k);
void select_page(Context& k);
std::uint16_t current_item_id(Context& k);

void run_menu(Context& k);
void toggle_highlight(Context& k);
void refresh_row_markers(Context& k);

} // namespace korvex
