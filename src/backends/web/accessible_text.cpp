// SPDX-License-Identifier: MIT
// The text of the page's live region, read from the screen as drawn by the
// shared screen-text reader.
#include "backends/web/web_host.h"
#include "display/font.h"
#include "host/screen_text.h"

namespace korvex::web {

PageText page_text(const VgaState& vga) {
    const host::ScreenText screen = host::read_screen_text(vga, FONT);
    PageText out{screen.plain(), -1};
    for (int row = 0; row < host::ScreenText::ROWS && out.bar_row < 0; ++row)
        for (int col = 0; col < host::ScreenText::COLUMNS; ++col)
            if (screen.at(row, col).kind == host::CellKind::Bar) {
                out.bar_row = row;
                break;
            }
    return out;
}

} // namespace korvex::web
