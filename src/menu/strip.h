// SPDX-License-Identifier: MIT
// The section strip, the right-edge column and the navigation markers.
#pragma once

#include "state/menu.h"

#include <cstdint>

namespace korvex {

struct Context;

void slide_strip_in(Context& k);
void slide_strip_out(Context& k);
void draw_strip(Context& k);
void erase_strip(Context& k);
void fill_column(Context& k);
void clear_column(Context& k);
void show_marker(Context& k, Marker m);
void blank_marker(Context& k, Marker m);

} // namespace korvex
