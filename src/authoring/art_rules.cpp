// SPDX-License-Identifier: MIT
// The backdrop's placement rules, checked pixel by pixel.
#include "authoring/art_rules.h"

#include <functional>

namespace korvex {

// Runs a table of rectangles, each with its own colour test, over the picture and turns each rule
// broken into one message, in table order; no breach gives an empty list.
std::vector<std::string> backdrop_placement_faults(const ColourIndices& colours) {
    struct Rule {
        int left, top, right, bottom; // inclusive
        std::function<bool(int)> breaks;
        // Continues the sentence after the pixel count, so each text begins with "of".
        const char* what;
    };
    // The areas overlap and are counted separately: colour 12 at (600, 10) has bits 2 and 3 set,
    // so it breaks the first and third rules.
    const Rule rules[] = {
        {0, 0, 639, 338, [](int c) { return (c & 4) != 0; },
         "of rows 0-338 use colours 4-7 or 12-15; the text page takes bit 2 over there, so they "
         "show 4 lower while the menu stands"},
        {104, 0, 487, 338, [](int c) { return c != 0; },
         "of the menu's pane (pixels 104-487, rows 0-338) are not colour 0; text over them shows "
         "in another colour and does not fade"},
        {552, 0, 639, 339, [](int c) { return (c & 8) != 0; },
         "of the column's band (pixels 552-639, rows 0-339) use colours 8-15; the column takes "
         "bit 3 over there, and they change when it clears"},
    };
    std::vector<std::string> out;
    for (const Rule& r : rules) {
        std::size_t count = 0;
        std::string first;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                // Rows are 640 entries apart; the scan reaches (639, 339), index 217,599, so
                // colours must hold at least 217,600.
                const int c = colours[static_cast<std::size_t>(y) * 640 + x];
                if (!r.breaks(c)) continue;
                // Tests the count before this pixel, so only the topmost, then leftmost, breach is
                // described.
                if (count++ == 0)
                    first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") colour " +
                            std::to_string(c);
            }
        if (count > 0)
            out.push_back(std::to_string(count) + " pixel" + (count == 1 ? " " : "s ") + r.what +
                          " (the first: " + first + ")");
    }
    return out;
}

} // namespace korvex
