// The article viewer.
#pragma once

#include <cstdint>

namespace korvex {

struct Context;

struct ViewerState {
    std::uint16_t text_pos = 0;
    std::uint16_t page_number = 0;
    std::uint16_t page_start = 0;
    std::uint16_t previous_page_start = 0;
    std::uint8_t at_end = 0;
};

void show_article(Context& k, std::uint16_t id);
void load_article(Context& k, std::uint16_t id);
void view_article(Context& k);
// Returns false when Esc has been pressed (the viewer is left).
bool present_page(Context& k);

} // namespace korvex
