// SPDX-License-Identifier: MIT
// Previews of the art as the reader shows it: the four planes built from the
// packed picture and the sheet the way the reader writes them, then the
// platform's own renderer. They are for looking at; nothing reads them.
#pragma once

#include "tools/art/art.h"
#include "util/result.h"

#include <filesystem>
#include <span>
#include <vector>

namespace korvex::art {

struct PreviewInputs {
    std::span<const std::uint8_t> packed_picture; // the encoded backdrop item
    const Bitmap* sheet = nullptr;
    std::span<const std::uint8_t> menu_pages; // the eight stored pages, 8 x 1036 bytes
    std::vector<std::uint8_t> article;        // an article's text in the code page
};

// Writes into dir: menu-0.png to menu-7.png (each page with its strip, the
// bar on row 7 as at start, kept within the page, the markers as they stand there, text white),
// start.png (the picture as it first appears), article.png (the article's
// first page), dissolve-15.png and dissolve.png (halfway through and at the
// end of the exit dissolve, over the last menu page), and strips.png (the
// seven strips side by side on the standing column).
Status write_previews(const PreviewInputs& in, const std::filesystem::path& dir);

} // namespace korvex::art
