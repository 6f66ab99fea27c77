// SPDX-License-Identifier: MIT
// The work buffers, set up once at start-up, and the transfers of TextPage
// to screen plane 1.
#pragma once

#include "state/display.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

struct Context;

// load_item of item 200 into BackdropPicture, then item 202 into GraphicsSheet.
// Reports with k.report_fault a failed load, a backdrop that is not a whole
// picture (display/picture_runs.h, unpack_picture) and a sheet of other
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
