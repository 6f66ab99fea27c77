// SPDX-License-Identifier: MIT
// A quick deflate coder for pictures, where speed matters more than the
// last few per cent of size (a run's screenshots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// Appends data compressed as a zlib stream (RFC 1950 around RFC 1951's
// deflate) to out. The matches looked for are the ones a picture is made
// of: the byte before repeated (a run), the bytes one row up (`row_bytes`
// back; 0: none) and the last place the next four bytes were seen. Each
// block takes its own Huffman codes, or is stored when that is smaller.
// The coder keeps its tables between calls.
class PictureDeflater {
  public:
    void compress(std::span<const std::uint8_t> data, std::size_t row_bytes,
                  std::vector<std::uint8_t>& out);

  private:
    std::vector<std::int32_t> head_;     // the last position of each 4-byte hash
    std::vector<std::uint32_t> symbols_; // one block's literals and matches
};

// The code lengths of a Huffman code of at most `limit` bits (up to 286
// symbols) for the frequencies: 0 for the symbols not used; at least two
// symbols get a code (a lone symbol is given a partner), so that the code
// is complete.
void huffman_code_lengths(std::span<const std::uint32_t> frequencies, int limit,
                          std::span<std::uint8_t> lengths);

// The Adler-32 checksum of a zlib stream.
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

} // namespace korvex
