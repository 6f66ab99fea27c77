// Crunched text screens: the decoder, the two stored screens, and the
// operations that show them.
#pragma once

#include <cstdint>
#include <span>

namespace korvex {

struct Context;

struct CrunchedScreen {
    std::span<const std::uint8_t> bytes;
    std::uint16_t offset = 0; // byte offset on the text screen of the first cell
};

extern const CrunchedScreen DETAIL_SCREEN;  // 207 bytes at offset 20
extern const CrunchedScreen CLOSING_SCREEN; // 812 bytes at offset 0

void draw_crunched_screen(Context& k, std::span<const std::uint8_t> stream, std::uint16_t length,
                          std::uint16_t offset);
void ask_detail_level(Context& k);
void show_closing_screen(Context& k);

} // namespace korvex
