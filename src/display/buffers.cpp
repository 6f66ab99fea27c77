// SPDX-License-Identifier: MIT
// The work buffers' loads and transfers: load_graphics, clear_text_page,
// show_text_page, show_text_window.
#include "display/buffers.h"

#include "archive/loader.h"
#include "display/picture_runs.h"
#include "display/screen.h"
#include "state/context.h"

#include <algorithm>
#include <span>
#include <string>

namespace korvex {

void load_graphics(Context& k) {
    auto& b = k.buffers;
    const auto label = [](ArchiveItemId id) {
        return std::string(archive_file_for(id)) + ": item " + std::to_string(id) + ": ";
    };
    // A picture or sheet that loads but is not whole is damaged too: the
    // reader shows what it has, and the run reports it.
    if (const Status s = load_item(k, BACKDROP_ITEM, b.backdrop_picture); !s)
        k.report_fault(s.message());
    else if (const auto rows =
                 unpack_picture(std::span(b.backdrop_picture.data(), k.loader.loaded));
             !rows)
        k.report_fault(label(BACKDROP_ITEM) +
                       "the backdrop picture is not complete: " + rows.message());
    b.backdrop_length = k.loader.loaded;
    if (const Status s = load_item(k, SHEET_ITEM, b.graphics_sheet); !s)
        k.report_fault(s.message());
    else if (k.loader.loaded != SHEET_BYTES)
        k.report_fault(label(SHEET_ITEM) + "the graphics sheet is " +
                       std::to_string(k.loader.loaded) + " bytes, not 48,000");
}

void clear_text_page(Context& k) {
    select_plane(k, 1);
    std::fill_n(k.buffers.text_page.begin(), SHOWN_TEXT_BYTES, std::uint8_t{0});
}

void show_text_page(Context& k) {
    wait_retrace(k);
    k.pc.vram_write_block(0, k.buffers.text_page.data(), SHOWN_TEXT_BYTES);
}

void show_text_window(Context& k) {
    wait_retrace(k);
    for (int row = 0; row < 339; ++row) {
        const auto o = static_cast<std::uint16_t>(row * 80);
        k.pc.vram_write_block(o, k.buffers.text_page.data() + o, 70);
    }
}

} // namespace korvex
