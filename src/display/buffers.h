// The work buffers, set up once at start-up, and the transfers of TextPage
// to screen plane 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

struct Context;

inline constexpr std::size_t TEXT_PAGE_BYTES = 32'000;  // 400 rows x 80
inline constexpr std::size_t SHOWN_TEXT_BYTES = 27'120; // rows 0-338 take part in transfers
// The packed backdrop: 4 header bytes and 1,600 rows of at most 81 bytes,
// the largest well-formed picture (a period build gave it 14,560 bytes).
inline constexpr std::size_t BACKDROP_BYTES = 4 + 1'600 * 81;
inline constexpr std::size_t SHEET_BYTES = 48'000;   // 600 rows x 80
inline constexpr std::size_t ARTICLE_BYTES = 65'535; // offsets into the text are 16-bit

struct WorkBuffers {
    std::vector<std::uint8_t> text_page = std::vector<std::uint8_t>(TEXT_PAGE_BYTES, 0);
    std::vector<std::uint8_t> backdrop_picture = std::vector<std::uint8_t>(BACKDROP_BYTES, 0);
    std::vector<std::uint8_t> graphics_sheet = std::vector<std::uint8_t>(SHEET_BYTES, 0);
    std::vector<std::uint8_t> article_text = std::vector<std::uint8_t>(ARTICLE_BYTES, 0);
    std::size_t backdrop_length = 0; // item_end of the backdrop's load
};

// load_item of item 200 into BackdropPicture, then item 202 into GraphicsSheet.
// Reports with k.report_fault a failed load, a backdrop that is not a whole
// picture (display/picture_codec.h, unpack_picture) and a sheet of other
// than 48,000 bytes; the reader goes on with what was loaded.
void load_graphics(Context& k);
// Selects plane 1, then zeroes TextPage bytes 0-27,119. Writes nothing to the screen.
void clear_text_page(Context& k);
// wait_retrace, then TextPage bytes 0-27,119 to screen offsets 0-27,119
// through the current plane selection.
void show_text_page(Context& k);
// wait_retrace, then byte columns 0-69 of rows 0-338, through the current
// plane selection; columns 70-79 are not touched.
void show_text_window(Context& k);

} // namespace korvex
