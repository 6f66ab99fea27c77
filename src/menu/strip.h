// The section strip, the right-edge column and the navigation markers.
#pragma once

#include <cstdint>

namespace korvex {

struct Context;

enum Marker : std::uint8_t { page_back = 0, page_forward = 1, row_up = 2, row_down = 3 };

struct StripState {
    std::int16_t strip_top = -300; // screen row of the strip's first row
};

void slide_strip_in(Context& k);
void slide_strip_out(Context& k);
void draw_strip(Context& k);
void erase_strip(Context& k);
void fill_column(Context& k);
void clear_column(Context& k);
void show_marker(Context& k, Marker m);
void blank_marker(Context& k, Marker m);

} // namespace korvex
