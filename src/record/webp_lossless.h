// SPDX-License-Identifier: MIT
// A WebP lossless (VP8L) coder for pictures of few colours, as a screen's
// frames are: the colour-indexing transform (pixels bundled two, four or
// eight to a byte when the colours allow) and LZ77 over the bundled bytes,
// looking first at the pixel to the left and the one above (a screen is
// mostly runs and repeated rows), then at a short hash chain; one prefix
// code of each kind for the whole picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvex::record {

class LosslessCoder {
  public:
    // The VP8L bitstream (no chunk header) of a width x height picture:
    // numbers[y * stride + x] is pixel (x, y)'s entry in palette (ARGB
    // words, 0xAARRGGBB, at most 256 of them). `again`: the numbers are
    // those of the last call (numbers is not read), only the palette's
    // colours may differ: a fade's next step, coded with the last one's
    // literals and copies. `entries`, if given: numbers[...] is pixel
    // (x, y)'s index into it, and that the entry in palette.
    void encode(const std::uint8_t* numbers, std::size_t stride, int width, int height,
                std::span<const std::uint32_t> palette, std::vector<std::uint8_t>& out,
                bool again = false, const std::uint8_t* entries = nullptr);

  private:
    // A literal (extra_bits 0xFF) or a copy's length and distance code as
    // their prefix symbols and extra bits.
    struct Token {
        std::uint16_t symbol; // the green code's: a literal or 256 + the length's prefix
        std::uint8_t length_bits, distance_symbol, distance_bits;
        std::uint32_t length_extra, distance_extra;
    };
    void pack(const std::uint8_t* numbers, std::size_t stride, int width, int height,
              int width_bits, int xsize, const std::uint8_t* entries);
    void find_copies(int xsize, int height);

    std::vector<std::uint8_t> packed_;      // the bundled pixels
    std::vector<std::uint8_t> last_packed_; // those of the last picture, whose tokens_ these are
    int last_xsize_ = 0;
    std::vector<Token> tokens_;
    std::vector<std::int32_t> head_, chain_;
};

} // namespace korvex::record
