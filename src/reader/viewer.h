// The article viewer: an article laid out in pages of 21 rows of 80
// characters, paged with Down and Up, left with Esc.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvex {

struct Context;

// The viewer's state, all of it set afresh when an article is opened.
struct ViewerState {
    std::uint16_t text_pos = 0;            // offset of the next byte to lay out
    std::uint16_t page_number = 0;         // the page on screen; 0 is the first
    std::uint16_t page_start = 0;          // where the page on screen begins
    std::uint16_t previous_page_start = 0; // where the page before it begins; set on every Down
    std::uint8_t at_end = 0;               // the text ended while this page was laid out
};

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
