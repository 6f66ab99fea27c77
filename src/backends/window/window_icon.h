// SPDX-License-Identifier: MIT
// The window's icon: the crescent moon of the sample issue's backdrop, cut
// out at build time (tools/gen/gen_icon.cpp), 64x64 pixels, RGBA, rows from
// the top.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

inline constexpr int WINDOW_ICON_SIDE = 64;
extern const std::array<std::uint8_t, WINDOW_ICON_SIDE * WINDOW_ICON_SIDE * 4> WINDOW_ICON;

} // namespace korvex
