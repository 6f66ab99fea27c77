// SPDX-License-Identifier: MIT
// What the reader does to the backdrop once the menu stands, as checks the
// toolkit can make of a picture before it is packed (docs/art.md tells the
// rules and why).
#pragma once

#include "authoring/picture_codec.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvex {

// The most bytes the art tools let the packed picture take: the room the
// period reader had for it.
inline constexpr std::size_t BACKDROP_BUDGET = 14'560;

// One line for each placement rule the picture breaks, each with the count of
// pixels and the first of them (x,y and its colour):
//   - rows 0-338 use only colours without bit 2 (0-3, 8-11): the text page
//     takes bit 2 over there;
//   - the menu's pane, pixels 104-487 of rows 0-338, is colour 0, the one the
//     text fades work on;
//   - the column's band, pixels 552-639 of rows 0-339, leaves bit 3 clear:
//     the column takes it over.
std::vector<std::string> backdrop_placement_faults(const ColourIndices& colours);

} // namespace korvex
