// SPDX-License-Identifier: MIT
// The article viewer over arbitrary texts of any length, up to and past
// 65,535 bytes, paged with keys from the input.
//
// Input: a flags byte (bits 0-1 the detail level, bit 2 the stored item 32
// instead of a packed one, bit 3 cut the archive file short), the packed
// item's id, the text's length (17 bits), the number of keys, the keys (a
// byte each: Down, Up, Esc or another key), the length to cut the file to
// (2 bytes, used with bit 3), then the text's bytes, repeated to the
// length. The article is opened again after each Esc while keys are left.
//
// At every key wait the viewer's state must be one it can be in: the
// cursor at the top left, the page within the text, the end flag only at
// the end. The load must leave the text's length in item_end (at most the
// 65,535 bytes of ArticleText, a longer packed article kept in part, a
// stored one read by the low 16 bits of its length, both reported), and
// every fault must be one line naming the file and item.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "archive/loader.h"
#include "display/buffers.h"
#include "display/palette.h"
#include "display/screen.h"
#include "reader/viewer.h"

#include <algorithm>
#include <array>
#include <deque>

namespace korvex::fuzz {

namespace {

constexpr std::array<KeyStroke, 8> KEYS = {{
    {0x50, 0x00}, // Down
    {0x48, 0x00}, // Up
    {0x01, 0x1B}, // Esc
    {0x50, 0x00}, // Down
    {0x48, 0x00}, // Up
    {0x1C, 0x0D}, // Enter
    {0x51, 0x00}, // Page Down
    {0x1E, 0x61}, // a
}};
constexpr int MAX_OPENINGS = 4;

void check_viewer(const Context& k) {
    const ViewerState& v = k.viewer;
    const std::size_t end = k.loader.item_end;
    KORVEX_FUZZ_CHECK(k.cursor.row == 0 && k.cursor.column == 0,
                      "the cursor is not at the top left");
    KORVEX_FUZZ_CHECK(v.at_end <= 1, "at_end is neither 0 nor 1");
    KORVEX_FUZZ_CHECK(v.text_pos <= end + 1, "text_pos " + std::to_string(v.text_pos) +
                                                 " is past the end " + std::to_string(end));
    KORVEX_FUZZ_CHECK(v.page_start <= v.text_pos, "the page starts after text_pos");
    if (v.at_end) KORVEX_FUZZ_CHECK(v.text_pos >= end, "at_end before the end of the text");
}

} // namespace

int article_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t level = static_cast<std::uint8_t>(1 + (flags & 3) % 3);
    const bool stored = flags & 4, cut = flags & 8;
    ArchiveItemId id = in.byte() % 254;
    if (stored) id = STORED_ITEM;
    if (!stored && id == STORED_ITEM) id = 33;
    const std::size_t length = in.u16() | static_cast<std::size_t>(in.byte() & 1) << 16;
    std::deque<KeyStroke> keys;
    for (int n = in.byte() % 65; n > 0; --n) keys.push_back(KEYS[in.byte() % KEYS.size()]);
    const std::size_t cut_to = in.u16();
    const auto pattern = in.rest();

    Bytes text(length, 0);
    if (!pattern.empty())
        for (std::size_t i = 0; i < length; ++i) text[i] = pattern[i % pattern.size()];
    Bytes archive = archive_file({{archive_index_for(id), stored ? text : pack_literals(text)}});
    if (cut) archive.resize(std::min(archive.size(), cut_to));

    static Machine m;
    Context& k = m.k;
    m.files.files.clear();
    m.files.files[archive_file_for(id)] = std::move(archive);
    k.faults.clear();
    k.detail_level = level;
    set_graphics_mode(k);
    prepare_palette(k);
    m.host.set_hook([&](EmulatedPc&, int) -> std::optional<KeyStroke> {
        check_viewer(k);
        if (keys.empty()) return std::nullopt; // the script is empty: the run ends here
        const KeyStroke key = keys.front();
        keys.pop_front();
        return key;
    });

    try {
        for (int opening = 0; opening < MAX_OPENINGS; ++opening) {
            k.faults.clear();
            load_article(k, id);
            const std::size_t end = k.loader.item_end;
            KORVEX_FUZZ_CHECK(end <= ARTICLE_BYTES, "item_end past ArticleText");
            for (const std::string& f : k.faults)
                check_message(f, archive_file_for(id), "item " + std::to_string(id));
            if (!cut) {
                const std::size_t expect =
                    stored ? length & 0xFFFF : std::min(length, ARTICLE_BYTES);
                KORVEX_FUZZ_CHECK(end == expect, "item_end " + std::to_string(end) + ", expected " +
                                                     std::to_string(expect));
                KORVEX_FUZZ_CHECK(std::equal(text.begin(),
                                             text.begin() + static_cast<std::ptrdiff_t>(end),
                                             k.buffers.article_text.begin()),
                                  "ArticleText does not hold the text");
                // Kept in part (packed) or by its low 16 bits (stored): reported.
                const bool too_long = length > ARTICLE_BYTES;
                KORVEX_FUZZ_CHECK(k.faults.size() == (too_long ? 1u : 0u),
                                  "faults: " + std::to_string(k.faults.size()));
            }
            fade_text_out(k);
            view_article(k);
        }
    } catch (const RunEnded&) {
        // The keys ran out at a key wait.
    }
    m.host.set_hook(nullptr);
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::article_one(data, size);
}
#endif
