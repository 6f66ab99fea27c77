// Palettes and colour fades.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

struct Context;

inline constexpr std::array<std::uint8_t, 17> PALETTE_REGISTERS = {
    0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x00};

inline constexpr std::array<std::uint8_t, 48> START_PALETTE = {
    25, 29, 34, 1,  7,  15, 63, 63, 63, 15, 21, 29, 23, 29, 37, 32, 36, 42, 39, 45, 53, 44, 50, 54,
    23, 29, 37, 5,  11, 19, 11, 17, 25, 19, 25, 33, 27, 33, 41, 34, 40, 48, 44, 50, 54, 49, 54, 54};

inline constexpr std::uint8_t TEXT_COLOUR_REGISTER = 4;

struct PaletteState {
    // The background colour; only fade_to_black changes it.
    std::uint8_t background_red = 25, background_green = 29, background_blue = 34;
    // A copy of the start palette that fade_to_backdrop changes in place.
    std::array<std::uint8_t, 48> dissolve = START_PALETTE;
};

// set_palette_registers with the table, then the 16 triples from register 0.
void set_palette(Context& k, const std::array<std::uint8_t, 48>& colours);
// The palette registers, and all sixteen colours the background colour.
void prepare_palette(Context& k);
void fade_text_in(Context& k);
void fade_text_out(Context& k);
void fade_to_backdrop(Context& k);
void fade_to_black(Context& k);

} // namespace korvex
