// SPDX-License-Identifier: MIT
// The length of every fade at every detail level on the emulated PC's
// display clock. docs/fades.md quotes the table this prints; the test fails
// when the two part, so the document stays true to the cost model.
#include "display/palette.h"
#include "display/screen.h"
#include "platform/clock.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvex {
namespace {

struct Fade {
    const char* name;
    void (*run)(Context&);
};

constexpr Fade FADES[] = {
    {"fade_text_in", fade_text_in},
    {"fade_text_out", fade_text_out},
    {"fade_to_backdrop", fade_to_backdrop},
    {"fade_to_black", fade_to_black},
};

// Where in the frame a fade begins: just after a retrace wait has returned
// (the flag still set), or 7 ms into the frame, as after show_text_page's copy.
constexpr std::uint64_t PHASES[] = {0, 7'000'000};

struct Length {
    std::uint64_t ns = 0;
    std::uint64_t frames = 0; // frame starts passed during the fade
};

Length measure(const Fade& fade, std::uint8_t level, std::uint64_t phase) {
    test::Machine m;
    set_graphics_mode(m.k);
    set_palette(m.k, START_PALETTE);
    m.k.detail_level = level;
    m.pc.wait_retrace();
    m.pc.advance(phase);
    const std::uint64_t t0 = m.pc.now_ns();
    fade.run(m.k);
    const std::uint64_t t1 = m.pc.now_ns();
    return {t1 - t0, t1 / cost::FRAME_NS - t0 / cost::FRAME_NS};
}

std::string cell(const Length& l) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llu frames, %.3f s", static_cast<unsigned long long>(l.frames),
                  static_cast<double>(l.ns) / 1e9);
    return buf;
}

// One markdown row per fade and start: level 1, 2 and 3.
std::vector<std::string> table() {
    std::vector<std::string> rows;
    for (const auto& fade : FADES) {
        for (const std::uint64_t phase : PHASES) {
            std::string row = std::string("| `") + fade.name + "` | " +
                              (phase == 0 ? "in retrace" : "7 ms into a frame") + " |";
            for (std::uint8_t level = 1; level <= 3; ++level)
                row += " " + cell(measure(fade, level, phase)) + " |";
            rows.push_back(row);
        }
    }
    return rows;
}

TEST(FadeTiming, TheDocumentQuotesTheMeasuredLengths) {
    const auto rows = table();
    std::ifstream f(std::string(KORVEX_SOURCE_DIR) + "/docs/fades.md");
    const std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string all;
    for (const auto& row : rows) all += row + "\n";
    std::printf("%s", all.c_str());
    for (const auto& row : rows)
        EXPECT_NE(doc.find(row), std::string::npos) << "docs/fades.md lacks:\n" << row;
}

} // namespace
} // namespace korvex
