// SPDX-License-Identifier: MIT
// The article viewer: load_article, the page layout of 21 rows of 80
// characters, paging with Down and Up.
#include "reader/viewer.h"

#include "archive/loader.h"
#include "display/buffers.h"
#include "display/glyph.h"
#include "display/palette.h"
#include "state/context.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvex {

namespace {

constexpr std::uint8_t SCAN_DOWN = 0x50, SCAN_UP = 0x48, CHAR_ESC = 0x1B;
constexpr std::uint8_t CR = 0x0D, TAB = 0x09;
constexpr std::uint16_t PAGE_ROWS = 21, LAST_COLUMN = 79, TAB_WIDTH = 5;
// The line ends of the page on screen, of the page before, and the one just
// before that page.
constexpr int PAGE_BACK_RETURNS = 2 * PAGE_ROWS + 1;
constexpr std::size_t FAULT_WIDTH = 76;

// The start of the page before the one on screen, found by scanning back
// from text_pos (the start of the next page) over 43 carriage returns.
std::uint16_t scan_back(const Context& k) {
    const std::uint8_t* text = k.buffers.article_text.data();
    int returns = 0;
    for (int q = k.viewer.text_pos - 2; q >= 1; --q) {
        if (text[q] == CR && ++returns == PAGE_BACK_RETURNS)
            return static_cast<std::uint16_t>(q + 2);
    }
    return 0;
}

// Words of text on lines of at most `width` characters (longer words cut).
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = std::min(text.find(' ', i), text.size());
        std::string word(text.substr(i, j - i));
        i = j + 1;
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::move(line)), line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width)
            lines.push_back(std::move(line)), line.clear();
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

void show_article(Context& k, std::uint16_t id) {
    load_article(k, id);
    fade_text_out(k);
    view_article(k);
}

void load_article(Context& k, std::uint16_t id) {
    const Status s = load_item(k, id, k.buffers.article_text);
    if (s) return;
    k.report_fault(s.message());
    // Too long for its buffer, or a stored item's record too long for the
    // reader's 16 bits: the text shows what was loaded, as it always did.
    if (k.loader.fault == LoadFault::OutputFull || k.loader.fault == LoadFault::StoredTooLong) {
        k.loader.item_end =
            static_cast<std::uint16_t>(std::min(k.loader.loaded, k.buffers.article_text.size()));
        return;
    }
    write_fault_page(k, id, s.message());
}

void write_fault_page(Context& k, std::uint16_t id, std::string_view fault) {
    std::vector<std::string> lines = {"", "Item " + std::to_string(id) + " cannot be shown.", ""};
    for (auto& l : wrap(fault, FAULT_WIDTH)) lines.push_back(std::move(l));
    lines.insert(lines.end(), {"", "Esc returns to the menu."});

    auto& text = k.buffers.article_text;
    std::size_t n = 0;
    for (const std::string& line : lines) {
        if (n + line.size() + 4 > text.size()) break;
        text[n++] = ' ';
        text[n++] = ' ';
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            // The messages are ASCII; anything else shows as '?'.
            text[n++] = b >= 0x20 && b < 0x7F ? b : '?';
        }
        text[n++] = CR;
        text[n++] = 0x0A;
    }
    k.loader.item_end = static_cast<std::uint16_t>(n);
}

void view_article(Context& k) {
    ViewerState& v = k.viewer;
    TextCursor& cursor = k.cursor;
    clear_text_page(k);
    show_text_page(k);
    v = ViewerState{};
    cursor = TextCursor{};

    const std::uint8_t* text = k.buffers.article_text.data();
    const auto end = static_cast<std::uint16_t>(
        std::min<std::size_t>(k.loader.item_end, k.buffers.article_text.size()));
    for (;;) {
        if (v.text_pos >= end) {
            v.at_end = 1;
            if (!present_page(k)) return;
            v.at_end = 0;
            v.text_pos = v.page_start;
            continue;
        }
        const std::uint8_t b = text[v.text_pos++];
        if (b != CR) {
            if (b == TAB) {
                cursor.column = static_cast<std::uint16_t>(cursor.column + TAB_WIDTH);
            } else {
                draw_glyph(k, b);
                ++cursor.column;
            }
            if (cursor.column <= LAST_COLUMN) continue;
        }
        // End of a row: the byte after it is skipped unread. At the very
        // top of the 16-bit range text_pos stops at 65,535 instead of
        // wrapping to 0; item_end is never above it, so the text has ended.
        ++cursor.row;
        cursor.column = 0;
        if (v.text_pos != 0xFFFF) ++v.text_pos;
        if (cursor.row < PAGE_ROWS) continue;
        if (!present_page(k)) return;
    }
}

bool present_page(Context& k) {
    ViewerState& v = k.viewer;
    show_text_page(k);
    fade_text_in(k);
    k.cursor = TextCursor{};
    for (;;) {
        const KeyStroke key = k.pc.bios_read_key();
        if (key.scan == SCAN_DOWN) {
            if (v.at_end) continue;
            ++v.page_number;
            v.previous_page_start = v.page_start;
            v.page_start = v.text_pos;
            fade_text_out(k);
            clear_text_page(k);
            return true;
        }
        if (key.scan == SCAN_UP) {
            if (v.page_number == 0) continue;
            const std::uint16_t start = v.at_end ? v.previous_page_start : scan_back(k);
            fade_text_out(k);
            clear_text_page(k);
            --v.page_number;
            v.page_start = start;
            v.text_pos = start;
            return true;
        }
        if (key.ascii == CHAR_ESC) {
            fade_text_out(k);
            return false;
        }
    }
}

} // namespace korvex
