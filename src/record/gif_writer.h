// SPDX-License-Identifier: MIT
// The bytes of a GIF file: the screen descriptor, colour tables, the
// extensions an animation needs and LZW-compressed images, written to a
// stdio stream as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace korvex::record {

// LZW as GIF uses it: codes of min_code_size + 1 bits growing to 12, a
// clear code first and whenever the table is full, the end code last, in
// sub-blocks of at most 255 bytes ending with an empty one. Each index is
// below 2^min_code_size (2 to 8).
void lzw_compress(std::span<const std::uint8_t> indices, int min_code_size,
                  std::vector<std::uint8_t>& out);

class GifWriter {
  public:
    explicit GifWriter(std::FILE* out) : out_(out) {}

    // "GIF89a", the logical screen and its global table of 2^bits entries
    // (colours as 0xRRGGBB, the rest black).
    void screen(int width, int height, std::span<const std::uint32_t> colours, int bits);
    // The NETSCAPE2.0 application extension: play for ever.
    void loop_forever();
    // A graphic control extension: leave the frame in place, show it for
    // delay_cs, `transparent` (or -1) the index not drawn.
    void control(int delay_cs, int transparent);
    // An image: its descriptor, its local table (when `local`: 2^bits
    // entries), the LZW data of width * height indices (those of one of
    // the last few images again when it had the same indices).
    void image(int left, int top, int width, int height, bool local,
               std::span<const std::uint32_t> colours, int bits,
               std::span<const std::uint8_t> indices);
    void trailer();

    std::uint64_t bytes() const { return bytes_; }
    bool failed() const { return failed_; }

  private:
    void put(const void* data, std::size_t n);
    void put_table(std::span<const std::uint32_t> colours, int bits);
    void put16(int v);

    std::FILE* out_;
    std::uint64_t bytes_ = 0;
    bool failed_ = false;
    // The last pictures' indices and their LZW data: each step of a fade
    // stores the same indices under another colour table.
    struct Coded {
        int min_code_size = 0;
        std::vector<std::uint8_t> indices, lzw;
    };
    static constexpr std::size_t REMEMBERED = 4;
    Coded coded_[REMEMBERED];
    std::size_t next_coded_ = 0;
};

} // namespace korvex::record
