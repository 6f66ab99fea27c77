// SPDX-License-Identifier: MIT
// Palettes and colour fades.
#pragma once

#include "state/display.h"

#include <array>
#include <cstdint>

namespace korvex {

struct Context;

// set_palette_registers with the table, then the 16 triples from register 0.
void set_palette(Context& k, const std::array<std::uint8_t, 48>& colours);
// The palette registers, and all sixteen colours the background colour.
void prepare_palette(Context& k);
void fade_text_in(Context& k);
void fade_text_out(Context& k);
void fade_to_backdrop(Context& k);
void fade_to_black(Context& k);

} // namespace korvex
