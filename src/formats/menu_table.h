// SPDX-License-Identifier: MIT
// What the reader expects of its eight menu pages: each page's bounds,
// strip and the item id of every row between the bounds. The navigation,
// the strips and the archive's items are made for exactly these pages, so
// the pages generated from a contents file must match them.
#pragma once

#include "formats/contents.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvex {

struct ExpectedMenuPage {
    std::uint16_t first_row = 0, last_row = 0, strip_offset = 0;
    // Rows first_row to last_row, top to bottom: an item id, or NO_ITEM.
    std::vector<std::uint8_t> ids;
};

// The eight pages, page 0 first.
const std::array<ExpectedMenuPage, 8>& expected_menu_pages();

// Checks laid-out pages against expected_menu_pages. The message names the file
// and the line of the statement that made the first row that differs.
Status check_menu_layout(const MenuLayout& layout, std::string_view file_name);

} // namespace korvex
