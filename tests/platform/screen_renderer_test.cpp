// SPDX-License-Identifier: MIT
// The window's renderer with a memory: every picture is render_screen's, and
// every row that differs from the picture before is flagged, through fades,
// palette register changes, plane writes, row repeats and text screens.
#include "display/font.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace korvex::test {
namespace {

TEST(ScreenRenderer, DrawsWhatRenderScreenDrawsAndFlagsEveryRowThatChanged) {
    VgaState vga;
    vga.mode = 0x12;
    vga.max_scan_line = 0;
    for (int i = 0; i < 16; ++i)
        vga.palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::uint32_t x = 2463534242u;
    const auto noise = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    // Rows 0-199 show values 0-7 only (plane 3 clear), rows 200-399 all 16;
    // rows 100-109 only value 0.
    for (std::size_t o = 0; o < 32000; ++o)
        for (std::size_t p = 0; p < 4; ++p) {
            const bool upper = o < 16000;
            const bool blank = o >= 8000 && o < 8800;
            vga.planes[p][o] = blank || (p == 3 && upper) ? 0 : static_cast<std::uint8_t>(noise());
        }

    struct Step {
        const char* name;
        std::function<void(VgaState&)> change;
        int fewest_flagged, most_flagged; // of the 400 rows
    };
    const std::vector<Step> steps = {
        {"first", [](VgaState&) {}, 400, 400},
        {"nothing", [](VgaState&) {}, 0, 0},
        // A fade step of value 12's colour: only the lower half shows it.
        {"dac_of_a_value_below", [](VgaState& v) { v.dac[12].r ^= 0x10; }, 200, 200},
        {"dac_not_shown", [](VgaState& v) { v.dac[40].g ^= 0x08; }, 0, 0},
        // Value 0 is on every row, the blank ones too.
        {"dac_of_value_0", [](VgaState& v) { v.dac[0].b = 20; }, 400, 400},
        {"palette_register", [](VgaState& v) { v.palette[5] = 33; }, 390, 390},
        {"one_plane_byte", [](VgaState& v) { v.planes[1][80 * 250 + 7] ^= 0xFF; }, 1, 1},
        {"row_repeat", [](VgaState& v) { v.max_scan_line = 1; }, 200, 400},
        {"repeat_back_and_dac",
         [](VgaState& v) {
             v.max_scan_line = 0;
             v.dac[3].r ^= 1;
         },
         200, 400},
        {"text_screen", [](VgaState& v) { v.mode = 0x03; }, 400, 400},
        {"graphics_again", [](VgaState& v) { v.mode = 0x12; }, 400, 400},
        {"fade_all",
         [](VgaState& v) {
             for (auto& c : v.dac) c.g = static_cast<std::uint8_t>(c.g / 2);
         },
         1, 400},
    };
    ScreenRenderer renderer;
    RgbaImage before;
    for (const Step& s : steps) {
        s.change(vga);
        const RgbaImage& got = renderer.render(vga, FONT, 0);
        RgbaImage want;
        render_screen(vga, FONT, 0, want);
        ASSERT_TRUE(got.pixels == want.pixels) << s.name;
        int flagged = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * SCREEN_WIDTH * 4;
            const bool differs = std::memcmp(want.pixels.data() + row, before.pixels.data() + row,
                                             SCREEN_WIDTH * 4) != 0;
            const bool flag = renderer.changed_rows()[static_cast<std::size_t>(y)] != 0;
            if (differs) {
                EXPECT_TRUE(flag) << s.name << ": row " << y;
            }
            flagged += flag;
        }
        EXPECT_GE(flagged, s.fewest_flagged) << s.name;
        EXPECT_LE(flagged, s.most_flagged) << s.name;
        before = want;
    }
}

} // namespace
} // namespace korvex::test
