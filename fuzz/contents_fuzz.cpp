// SPDX-License-Identifier: MIT
// The toolkit's contents parser and menu layout over arbitrary text.
//
// A contents file is refused with one line naming the file, or it parses;
// a parsed one is laid out or refused likewise; a layout holds one to eight
// pages that the reader's menu can walk: PAGE_END after row 20 and nowhere among
// the display bytes, the first and last rows of the page's articles within
// the 21 rows and on article rows, and a strip offset the sheet has.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "formats/contents.h"
#include "menu/menu.h"

#include <string_view>

namespace korvex::fuzz {

int contents_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto contents = parse_contents(text, "contents.txt");
    if (!contents) {
        check_message(contents.message(), "contents.txt");
        return 0;
    }
    const std::size_t page_count = contents->pages.size();
    KORVEX_FUZZ_CHECK(page_count >= 1 && page_count <= MENU_PAGE_COUNT, "not one to eight pages");
    const auto layout = layout_menu(*contents);
    if (!layout) {
        check_message(layout.message(), "contents.txt");
        return 0;
    }
    const auto pages = layout_menu_pages(*contents);
    KORVEX_FUZZ_CHECK(pages.ok() && *pages == layout->bytes,
                      "layout_menu_pages differs from layout_menu");

    KORVEX_FUZZ_CHECK(layout->page_count == static_cast<int>(page_count),
                      "the layout does not hold one stored page a contents page");
    for (int p = 0; p < static_cast<int>(page_count); ++p) {
        const std::uint8_t* page = layout->bytes.data() + p * MENU_PAGE_BYTES;
        const std::string at = "page " + std::to_string(p) + ": ";
        const auto word = [&](int offset) { return page[offset] | page[offset + 1] << 8; };
        KORVEX_FUZZ_CHECK(page[PAGE_END_AT] == PAGE_END, at + "no PAGE_END after row 20");
        for (int row = 0; row < MENU_ROWS; ++row)
            for (int i = 0; i < 48; ++i)
                KORVEX_FUZZ_CHECK(page[row * MENU_ROW_BYTES + i] != PAGE_END,
                                  at + "PAGE_END among the rows");
        const int first = word(FIRST_ROW_AT), last = word(LAST_ROW_AT),
                  strip = word(STRIP_OFFSET_AT);
        KORVEX_FUZZ_CHECK(first <= last && last < MENU_ROWS,
                          at + "the article rows are out of bounds");
        KORVEX_FUZZ_CHECK(page[first * MENU_ROW_BYTES + 48] != NO_ITEM &&
                              page[last * MENU_ROW_BYTES + 48] != NO_ITEM,
                          at + "the first or last article row opens nothing");
        KORVEX_FUZZ_CHECK(strip % 8 == 0 && strip < 56,
                          at + "a strip offset the sheet does not have");
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::contents_one(data, size);
}
#endif
