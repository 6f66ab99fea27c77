// SPDX-License-Identifier: MIT
// The section strips of the graphics sheet, drawn from the section names of
// the contents file (formats/contents.h: "page N strip S NAME").
//
// A strip is 64x300 pixels, one bit a pixel: a double rule round the edge,
// the inner one with cut corners, a small diamond near each end, and the
// name turned a quarter to read downwards, with dotted rules filling the
// gaps. A name "BADGE / NAME" stands BADGE upright above the turned NAME.
// In the built-in font the letters are the font's capitals at three times
// their size (twice when the name is too long for that), enlarged with the
// EPX scalers; in a font file they are capital_height pixels tall
// (authoring/lettering.h).
#pragma once

#include "authoring/lettering.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

inline constexpr int STRIP_WIDTH = 64;
inline constexpr int STRIP_HEIGHT = 300;
inline constexpr int STRIP_SLOTS = 7;

struct StripStyle {
    const lettering::FontFile* font = nullptr; // nullptr: the built-in font
    int capital_height = 27;                   // a font file's capitals, in pixels
};

// One strip. Fails when the name (in the code page, for the built-in font)
// does not fit the strip's length, naming how long it is and the room.
Result<lettering::Bitmap> draw_strip(std::string_view name, const StripStyle& style = {});

// The sheet's bitmap (48,000 bytes, formats of authoring/sheet_codec.h) with
// every named strip drawn over its slot; slots without a name are kept.
Status draw_strips(std::vector<std::uint8_t>& sheet, const std::array<std::string, 7>& names,
                   const StripStyle& style = {});

} // namespace korvex
