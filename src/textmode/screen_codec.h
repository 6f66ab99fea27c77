// SPDX-License-Identifier: MIT
// The crunched text-screen format and its one-pass decoder, which the
// reader (draw_crunched_screen) and the toolkit share.
//
// Crunched stream. A byte stream without header or terminator, decoded from
// a given byte offset of the text screen with attribute 00h:
//
//   00h-0Fh      foreground := byte (background and blink kept)
//   10h-17h      background := byte - 10h (foreground and blink kept)
//   18h          new line: the line start moves down 160 bytes, and the
//                write position jumps to it
//   19h n        n + 1 blanks (20h) in the current attribute
//   1Ah n c      n + 1 cells of character c (any byte) in the current attribute
//   1Bh          blink := not blink
//   1Ch-1Fh      nothing
//   20h-FFh      the byte as a character, one cell
//
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::screen {

inline constexpr std::uint32_t SCREEN_BYTES = 4000; // 80x25 cells of page 0
inline constexpr std::uint32_t ROW_BYTES = 160;
inline constexpr int ANY_COLOUR = -1;

// Decodes a crunched stream in one pass, calling write(position, cell) for
// every cell in order: position the byte offset on the text screen (not
// wrapped at 64 KiB, so it may lie anywhere past the page), cell the
// character in the low byte and the attribute in the high byte. Reads at
// most `length` bytes, and none beyond the end of `stream`. A length that
// ends inside the operands of a 19h or 1Ah code ends the stream there,
// with nothing written for that code.
template <class WriteCell>
void decode_crunched(std::span<const std::uint8_t> stream, std::uint16_t length,
                     std::uint16_t offset, WriteCell&& write) {
    const std::size_t end = std::min<std::size_t>(length, stream.size());
    std::uint8_t attribute = 0x00;
    std::uint32_t line_start = offset;
    std::uint32_t position = offset;
    auto put = [&](std::uint8_t ch, std::size_t count) {
        const auto cell = static_cast<std::uint16_t>(attribute << 8 | ch);
        for (std::size_t i = 0; i < count; ++i, position += 2) write(position, cell);
    };
    std::size_t i = 0;
    while (i < end) {
        const std::uint8_t b = stream[i++];
        if (b >= 0x20) {
            put(b, 1);
        } else if (b <= 0x0F) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
        } else if (b <= 0x17) {
            attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (b - 0x10) << 4);
        } else if (b == 0x18) {
            line_start += ROW_BYTES;
            position = line_start;
        } else if (b == 0x19) {
            if (end - i < 1) break;
            put(0x20, stream[i++] + 1u);
        } else if (b == 0x1A) {
            if (end - i < 2) break;
            const std::uint8_t n = stream[i], c = stream[i + 1];
            i += 2;
            put(c, n + 1u);
        } else if (b == 0x1B) {
            attribute ^= 0x80;
        }
        // 1Ch-1Fh: nothing.
    }
}

} // namespace korvex::screen
