// SPDX-License-Identifier: MIT
// The run's state as the browser page's announcements read it.
#include "front/web_view.h"

#include <algorithm>

namespace korvex {

web::ReaderView web_reader_view(const Context& k) {
    web::ReaderView v;
    v.answered = k.detail_level != 0;
    if (k.menu.page) v.menu_page = {k.menu.page, MENU_PAGE_BYTES};
    v.cursor_row = k.menu.cursor_row;
    v.first_row = k.menu.first_row;
    v.last_row = k.menu.last_row;
    const std::size_t end = std::min<std::size_t>(k.loader.item_end, k.buffers.article_text.size());
    v.article = {k.buffers.article_text.data(), end};
    v.article_page = k.viewer.page_number;
    return v;
}

} // namespace korvex
