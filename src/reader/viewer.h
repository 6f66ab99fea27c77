// SPDX-License-Identifier: MIT
// The article viewer: an article laid out in pages of 21 rows of 80
// characters, paged with Down and Up, left with Esc.
#pragma once

#include "state/reader.h"

#include <cstdint>
#include <string_view>

namespace korvex {

struct Context;

// The reader as a whole: load_article, fade_text_out, view_article. Called
// by run_menu on Enter, after the strip has slid out and the column cleared.
void show_article(Context& k, std::uint16_t id);

// load_item of the id into ArticleText at offset 0; item_end then holds the
// text's length. A failed load is reported with k.report_fault, and:
//   - an article too long for ArticleText (LoadFault::OutputFull) keeps its
//     first 65,535 bytes, which are shown as usual;
//   - any other fault replaces the text with a one-page message that names
//     the item and the fault (write_fault_page), so the viewer shows that
//     instead, and Esc returns to the menu as after an article.
void load_article(Context& k, std::uint16_t id);

// Puts the message of a failed load into ArticleText as the text to show,
// lines ended by CR LF, each within 80 columns, and sets item_end to its
// length.
void write_fault_page(Context& k, std::uint16_t id, std::string_view fault);

// The page loop: clears the text plane, then lays the text out from offset
// 0 and calls present_page at every full page and at the end of the text,
// until Esc. The text ends at item_end (at most ArticleText's size).
void view_article(Context& k);

// Shows the page laid out in TextPage, fades it in and waits for a paging
// key. Returns true after an accepted Down or Up, with text_pos at the start
// of the page to lay out next; false on Esc (after fading the text out).
bool present_page(Context& k);

} // namespace korvex
