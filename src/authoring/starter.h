// SPDX-License-Identifier: MIT
// The starter issue that korvex-pack new writes: a small source folder that
// builds and reads at once, for a maker to grow into an issue of their own.
//
//   contents.txt        one menu page, three articles under a heading
//   articles/000.txt    the three articles (ids 0, 1 and 2)
//   articles/001.txt
//   articles/002.txt
//   closing.txt         the closing screen
//   art/backdrop.png    the sample issue's backdrop and sheet
//   art/sheet.png
//   art/palette.gpl     the start palette's sixteen colours as a GIMP palette
#pragma once

#include "platform/render.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace korvex {

// The art the starter issue carries (embedded at build time).
extern const std::span<const std::uint8_t> STARTER_BACKDROP_PNG;
extern const std::span<const std::uint8_t> STARTER_SHEET_PNG;

// The start palette as a GIMP palette file, colour n on line n of the
// colours, named by its number and role.
std::string start_palette_gpl();

// The issue's own title and number, for korvex-pack new --title --number.
struct StarterOptions {
    std::string title; // empty: the starter's own texts and art as they are
    int number = 1;
};

// Writes the starter issue into dir, made if needed. Refuses a dir that
// exists and holds anything, so that nothing of a maker's is overwritten.
// With a title, the contents file carries the title and number (and names
// page 0's section after the title), the menu's heading and the closing
// screen say them, the backdrop's footer shows "ISSUE N" and the title in
// place of the sample's, and page 0's strip is drawn with the title
// (authoring/strips.h). Fails when the title has a character without a
// place in the code page, or is too long for the strip or the footer.
Status write_starter_issue(const std::filesystem::path& dir, const StarterOptions& options = {});

// The starter's backdrop (a 640x400 PNG in the start palette) with "ISSUE N"
// and the title in its footer.
Result<RgbaImage> starter_backdrop(const std::string& title, int number);

} // namespace korvex
