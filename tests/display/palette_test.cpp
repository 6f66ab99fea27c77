// SPDX-License-Identifier: MIT
// Palettes and fades: the colours of every step, the waits per detail
// level, the registers each fade moves.
#include "display/palette.h"
#include "display/screen.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace korvex {
namespace {

using test::Machine;

constexpr DacColour BACKGROUND{25, 29, 34};
constexpr DacColour WHITE{63, 63, 63};

// Replays the traced DAC writes (INT 10h AX=1010h and ports 3C8h/3C9h) and
// keeps the sixteen colours as they stood after each write of register 15
// through the ports: one snapshot per step of the whole-palette fades.
struct DacReplay {
    std::array<DacColour, 256> dac{};
    std::vector<std::array<DacColour, 16>> steps;

    explicit DacReplay(const Machine& m) {
        std::uint8_t index = 0, component = 0;
        for (const auto& e : m.pc.trace().events) {
            if (e.service == Service::SetDacRegister) {
                dac[e.a] = {static_cast<std::uint8_t>(e.b), static_cast<std::uint8_t>(e.c),
                            static_cast<std::uint8_t>(e.d)};
            } else if (e.service == Service::Out8 && e.a == port::DAC_WRITE_INDEX) {
                index = static_cast<std::uint8_t>(e.b);
                component = 0;
            } else if (e.service == Service::Out8 && e.a == port::DAC_DATA) {
                auto& c = dac[index];
                (component == 0   ? c.r
                 : component == 1 ? c.g
                                  : c.b) = static_cast<std::uint8_t>(e.b);
                if (++component == 3) {
                    component = 0;
                    if (index++ == 15) {
                        std::array<DacColour, 16> s{};
                        std::copy_n(dac.begin(), 16, s.begin());
                        steps.push_back(s);
                    }
                }
            }
        }
    }
};

// The colours that the text fades set, in order.
std::vector<DacColour> text_steps(const Machine& m) {
    std::vector<DacColour> out;
    for (const auto& e : m.events(Service::SetDacRegister)) {
        EXPECT_EQ(e.a, TEXT_COLOUR_REGISTER);
        out.push_back({static_cast<std::uint8_t>(e.b), static_cast<std::uint8_t>(e.c),
                       static_cast<std::uint8_t>(e.d)});
    }
    return out;
}

// The number of retrace waits between consecutive text-fade steps and after the last.
std::vector<int> waits_per_step(const Machine& m) {
    std::vector<int> out;
    for (const auto& e : m.pc.trace().events) {
        if (e.service == Service::SetDacRegister)
            out.push_back(0);
        else if (e.service == Service::WaitRetrace && !out.empty())
            ++out.back();
    }
    return out;
}

std::uint8_t up_to_white(std::uint8_t from, int step) {
    return static_cast<std::uint8_t>(std::min(from + step - 1, 63));
}
std::uint8_t down_to(std::uint8_t to, int step) {
    return static_cast<std::uint8_t>(std::max(63 - (step - 1), int{to}));
}

// A machine in graphics mode with the start palette loaded and register 4 white.
Machine& start_palette_machine(Machine& m, std::uint8_t level) {
    set_graphics_mode(m.k);
    set_palette(m.k, START_PALETTE);
    m.pc.set_dac_register(4, 63, 63, 63);
    m.k.detail_level = level;
    m.pc.trace().enabled = true;
    return m;
}

class TextFades : public testing::TestWithParam<int> {};

TEST_P(TextFades, FadeInClimbsFromTheBackgroundEvenWhenTheTextIsWhite) {
    Machine m;
    start_palette_machine(m, static_cast<std::uint8_t>(GetParam()));
    fade_text_in(m.k);
    const auto steps = text_steps(m);
    ASSERT_EQ(steps.size(), 63u);
    for (int s = 1; s <= 63; ++s) {
        const DacColour want{up_to_white(25, s), up_to_white(29, s), up_to_white(34, s)};
        EXPECT_EQ(steps[s - 1], want) << "step " << s;
    }
    EXPECT_EQ(steps[0], BACKGROUND);
    EXPECT_NE(steps[37], WHITE);
    EXPECT_EQ(steps[38], WHITE); // step 39: red has climbed its 38
    EXPECT_EQ(waits_per_step(m), std::vector<int>(63, GetParam() == 3 ? 3 : 1));
    EXPECT_EQ(m.vga().dac[4], WHITE);
}

TEST_P(TextFades, FadeOutFallsFromWhiteWhateverTheRegisterHolds) {
    Machine m;
    start_palette_machine(m, static_cast<std::uint8_t>(GetParam()));
    m.pc.set_dac_register(4, 0, 0, 0);
    fade_text_out(m.k);
    const auto steps = text_steps(m);
    ASSERT_EQ(steps.size(), 64u); // the set-up write, then 63 steps
    for (int s = 1; s <= 63; ++s) {
        const DacColour want{down_to(25, s), down_to(29, s), down_to(34, s)};
        EXPECT_EQ(steps[s], want) << "step " << s;
    }
    EXPECT_EQ(steps[1], WHITE);
    EXPECT_NE(steps[38], BACKGROUND);
    EXPECT_EQ(steps[39], BACKGROUND); // step 39
    EXPECT_EQ(m.events(Service::WaitRetrace).size(), GetParam() == 3 ? 189u : 63u);
    EXPECT_EQ(m.vga().dac[4], BACKGROUND);
}

INSTANTIATE_TEST_SUITE_P(Levels, TextFades, testing::Values(2, 3));

TEST(TextFades, DoNothingAtLevelOne) {
    Machine m;
    start_palette_machine(m, 1);
    const auto before = m.vga().dac;
    fade_text_in(m.k);
    fade_text_out(m.k);
    EXPECT_TRUE(m.pc.trace().events.empty());
    EXPECT_EQ(m.vga().dac, before);
}

TEST(TextFades, MovePictureColourFourBelowTheTextArea) {
    // Pixel value 2 (plane 1 alone) shows colour register 4, the text colour,
    // wherever it lies: below row 339 too, where no text page reaches.
    Machine m;
    start_palette_machine(m, 2);
    select_plane(m.k, 1);
    m.pc.vram_fill(350 * 80, 0xFF, 80);
    fade_text_out(m.k);
    EXPECT_EQ(m.screen().rgb(0, 350), 0x6575'8Au); // the background colour, widened
    fade_text_in(m.k);
    EXPECT_EQ(m.screen().rgb(0, 350), 0xFFFF'FFu);
    EXPECT_EQ(m.screen().rgb(0, 349), 0x6575'8Au); // colour 0 around it stays
}

TEST(Palettes, PreparePaletteShowsOnlyTheBackgroundAndSetPaletteTheStartColours) {
    Machine m;
    set_graphics_mode(m.k);
    m.pc.trace().enabled = true;
    prepare_palette(m.k);
    EXPECT_TRUE(
        std::equal(PALETTE_REGISTERS.begin(), PALETTE_REGISTERS.end(), m.vga().palette.begin()));
    for (int n = 0; n < 16; ++n) EXPECT_EQ(m.vga().dac[n], BACKGROUND) << n;
    set_palette(m.k, START_PALETTE);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(m.vga().dac[n], (DacColour{START_PALETTE[n * 3], START_PALETTE[n * 3 + 1],
                                             START_PALETTE[n * 3 + 2]}))
            << n;
    EXPECT_EQ(m.events(Service::SetPaletteRegisters).size(), 2u);
    EXPECT_TRUE(m.events(Service::WaitRetrace).empty());
}

TEST(Palettes, TheRegisterTableRotatesThePixelValueLeftByOne) {
    for (int s = 0; s < 16; ++s) EXPECT_EQ(PALETTE_REGISTERS[s], ((s << 1) & 14) | (s >> 3)) << s;
    EXPECT_EQ(PALETTE_REGISTERS[16], 0); // the border shows register 0
}

class ExitFades : public testing::TestWithParam<int> {};

TEST_P(ExitFades, DissolveThenBlackAsAtEveryLevel) {
    Machine m;
    start_palette_machine(m, static_cast<std::uint8_t>(GetParam()));
    fade_to_backdrop(m.k);
    {
        const DacReplay dissolve(m);
        ASSERT_EQ(dissolve.steps.size(), 30u);
        // Register 4 leaves the text fade's white at once, from the dissolve
        // copy's start colour (23, 29, 37).
        EXPECT_EQ(dissolve.steps[0][4], (DacColour{24, 29, 36}));
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(dissolve.steps.back()[n], (n == 2 ? DacColour{33, 33, 34} : BACKGROUND)) << n;
        EXPECT_EQ(m.events(Service::SetPaletteRegisters).size(), 30u);
        EXPECT_TRUE(m.events(Service::WaitRetrace).empty());
        EXPECT_EQ(m.k.palette.dissolve[6], 33); // changed in place
    }

    m.pc.trace().clear();
    fade_to_black(m.k);
    const DacReplay black(m);
    ASSERT_EQ(black.steps.size(), 63u);
    for (const auto& step : black.steps)
        for (int n = 1; n < 16; ++n) ASSERT_EQ(step[n], step[0]);
    EXPECT_EQ(black.steps[0][2], (DacColour{24, 28, 33}));
    EXPECT_EQ(black.steps[32][0], (DacColour{0, 0, 1}));
    for (std::size_t s = 33; s < 63; ++s)
        EXPECT_EQ(black.steps[s][0], (DacColour{0, 0, 0})) << s + 1;
    EXPECT_EQ(m.events(Service::WaitRetrace).size(), GetParam() == 3 ? 252u : 63u);
    EXPECT_EQ(m.k.palette.background_blue, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, ExitFades, testing::Values(1, 2, 3));

} // namespace
} // namespace korvex
