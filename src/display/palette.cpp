// SPDX-License-Identifier: MIT
// Palettes and fades: set_palette, prepare_palette, the text fades, the
// dissolve to the backdrop colour and the fade to black.
#include "display/palette.h"

#include "display/screen.h"
#include "state/context.h"

namespace korvex {

namespace {

// The waits after one text-fade step: one at level 2, three at level 3.
int text_fade_waits(const Context& k) {
    return k.detail_level == 3 ? 3 : 1;
}

void wait_retraces(Context& k, int n) {
    for (int i = 0; i < n; ++i) wait_retrace(k);
}

void step_toward(std::uint8_t& v, std::uint8_t target) {
    if (v < target)
        ++v;
    else if (v > target)
        --v;
}

std::array<std::uint8_t, 48> sixteen_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::array<std::uint8_t, 48> t{};
    for (std::size_t i = 0; i < t.size(); i += 3) {
        t[i] = r;
        t[i + 1] = g;
        t[i + 2] = b;
    }
    return t;
}

} // namespace

void set_palette(Context& k, const std::array<std::uint8_t, 48>& colours) {
    set_palette_registers(k, PALETTE_REGISTERS.data());
    set_dac_colours(k, 0, colours);
}

void prepare_palette(Context& k) {
    const PaletteState& p = k.palette;
    set_palette_registers(k, PALETTE_REGISTERS.data());
    set_dac_colours(k, 0, sixteen_of(p.background_red, p.background_green, p.background_blue));
}

void fade_text_in(Context& k) {
    if (k.detail_level == 1) return;
    const PaletteState& p = k.palette;
    // Always from the background colour, whatever register 4 holds now.
    std::uint8_t r = p.background_red, g = p.background_green, b = p.background_blue;
    for (int step = 0; step < 63; ++step) {
        set_dac_colour(k, TEXT_COLOUR_REGISTER, r, g, b);
        if (r < 63) ++r;
        if (g < 63) ++g;
        if (b < 63) ++b;
        wait_retraces(k, text_fade_waits(k));
    }
}

void fade_text_out(Context& k) {
    if (k.detail_level == 1) return;
    const PaletteState& p = k.palette;
    // Always from white, whatever register 4 holds now.
    std::uint8_t r = 63, g = 63, b = 63;
    for (int step = 0; step < 63; ++step) {
        set_dac_colour(k, TEXT_COLOUR_REGISTER, r, g, b);
        if (r != p.background_red) --r;
        if (g != p.background_green) --g;
        if (b != p.background_blue) --b;
        wait_retraces(k, text_fade_waits(k));
    }
}

void fade_to_backdrop(Context& k) {
    PaletteState& p = k.palette;
    const std::uint8_t target[3] = {p.background_red, p.background_green, p.background_blue};
    for (int step = 0; step < 30; ++step) {
        for (std::size_t i = 0; i < p.dissolve.size(); ++i)
            step_toward(p.dissolve[i], target[i % 3]);
        set_palette(k, p.dissolve);
    }
}

void fade_to_black(Context& k) {
    PaletteState& p = k.palette;
    for (int step = 0; step < 63; ++step) {
        if (p.background_red > 0) --p.background_red;
        if (p.background_green > 0) --p.background_green;
        if (p.background_blue > 0) --p.background_blue;
        set_dac_colours(k, 0, sixteen_of(p.background_red, p.background_green, p.background_blue));
        // The three extra waits of level 3 come straight after one that has
        // just returned, so they return at once within the same retrace.
        wait_retraces(k, k.detail_level == 3 ? 4 : 1);
    }
}

} // namespace korvex
