// The eight stored menu pages, the menu state, and menu navigation.
#pragma once

#include "state/menu.h"

#include <array>
#include <cstdint>

namespace korvex {

struct Context;

void build_page_table(Context& k);
void select_page(Context& k);
std::uint16_t current_item_id(Context& k);

void run_menu(Context& k);
void toggle_highlight(Context& k);
void refresh_row_markers(Context& k);

} // namespace korvex
