// SPDX-License-Identifier: MIT
// The article viewer's state.
#pragma once

#include <cstdint>

namespace korvex {

// The viewer's state, all of it set afresh when an article is opened.
struct ViewerState {
    std::uint16_t text_pos = 0;            // offset of the next byte to lay out
    std::uint16_t page_number = 0;         // the page on screen; 0 is the first
    std::uint16_t page_start = 0;          // where the page on screen begins
    std::uint16_t previous_page_start = 0; // where the page before it begins; set on every Down
    std::uint8_t at_end = 0;               // the text ended while this page was laid out
};

} // namespace korvex
