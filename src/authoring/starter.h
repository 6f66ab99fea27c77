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

// Writes the starter issue into dir, made if needed. Refuses a dir that
// exists and holds anything, so that nothing of a maker's is overwritten.
Status write_starter_issue(const std::filesystem::path& dir);

} // namespace korvex
