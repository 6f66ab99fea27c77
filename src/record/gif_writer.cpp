// SPDX-License-Identifier: MIT
// The GIF file's blocks and its LZW coder. The coder finds a string's
// continuation in a dense table (prefix code x colour), which stays small
// because a screen's frames have few colours; only the entries used are
// cleared when the table starts over.
#include "record/gif_writer.h"

#include <algorithm>

namespace korvex::record {

namespace {

// Writes the blocks of a GIF stream to a stdio file and compresses pixel indices with LZW. A file
// is made by calling screen() first, then loop_forever(), a control() and image() pair for each
// frame, and trailer() last. Every block goes through put(), which remembers a failure and turns
// later writes into nothing, so callers may check failed() after a group of calls. image() keeps
// recent LZW results and reuses one when the same indices come again.
constexpr int MAX_CODE = 4095;

// Codes to bytes, least significant bit first, then into sub-blocks.
class BitPacker {
  public:
    // Opens the first sub-block at the end of out.
    explicit BitPacker(std::vector<std::uint8_t>& out) : out_(out), length_at_(out.size()) {
        // Holds the place of the sub-block's length, which is filled in when the block is full or
        // finish() is called.
        out_.push_back(0);
    }
    // The 3-bit codes 4, 1 and 5 build up 4, then 12, then 332; the byte 0x4C goes out and one
    // bit, a 1, stays. At most 7 bits are left over between calls, so the accumulator cannot
    // overflow with codes of 12 bits.
    void code(std::uint32_t c, int bits) {
        acc_ |= static_cast<std::uint64_t>(c) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void finish() {
        // The last byte's unused high bits are zero.
        if (count_ > 0) byte(static_cast<std::uint8_t>(acc_));
        if (block_ > 0)
            out_[length_at_] = static_cast<std::uint8_t>(block_);
        else
            out_.pop_back(); // the length byte of a block that got nothing
        // A sub-block of length 0 ends the image data.
        out_.push_back(0);
    }

  private:
    void byte(std::uint8_t b) {
        // Tested before the byte is added, so a new block is opened only when there is a byte to
        // put in it.
        if (block_ == 255) {
            out_[length_at_] = 255;
            block_ = 0;
            length_at_ = out_.size();
            out_.push_back(0);
        }
        out_.push_back(b);
        ++block_;
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
    // An index rather than a pointer, because the vector may move as it grows.
    std::size_t length_at_;
    int block_ = 0;
};

} // namespace

// Every index must be below 1 << min_code_size; a larger one would run into another prefix's
// slots. With a minimum size of 2, clear is 4, end is 5, the first new code is 6 and codes start 3
// bits wide.
void lzw_compress(std::span<const std::uint8_t> indices, int min_code_size,
                  std::vector<std::uint8_t>& out) {
    out.clear();
    out.push_back(static_cast<std::uint8_t>(min_code_size));
    BitPacker bits(out);
    const std::uint32_t clear = 1u << min_code_size;
    const std::uint32_t end = clear + 1;
    // table[prefix << min_code_size | index]: the code of prefix + index, 0 if none.
    thread_local std::vector<std::uint16_t> table;
    thread_local std::vector<std::uint32_t> used;
    // 0 can stand for an empty slot because new codes start above end.
    table.assign(std::size_t{MAX_CODE + 1} << min_code_size, 0);
    used.clear();
    int size = min_code_size + 1;
    std::uint32_t next = end + 1;
    bits.code(clear, size);
    if (indices.empty()) {
        bits.code(end, size);
        bits.finish();
        return;
    }
    // A single index is its own code, so the first string needs no lookup.
    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t c = indices[i];
        const std::uint32_t slot = prefix << min_code_size | c;
        if (const std::uint16_t code = table[slot]) {
            prefix = code;
            continue;
        }
        bits.code(prefix, size);
        if (next <= MAX_CODE) {
            table[slot] = static_cast<std::uint16_t>(next);
            used.push_back(slot);
            // Starting at 3 bits, entries 6 and 7 change nothing and entry 8 raises the size to 4,
            // since the next code written may be 8 itself. The limit is 12 bits.
            if (next == (1u << size) && size < 12) ++size;
            ++next;
        }
        if (next > MAX_CODE) {
            // The table is full: start over.
            bits.code(clear, size);
            for (const std::uint32_t s : used) table[s] = 0;
            used.clear();
            size = min_code_size + 1;
            next = end + 1;
        }
        // This index did not fit the string just written, so it begins the next one, also after a
        // clear code.
        prefix = c;
    }
    bits.code(prefix, size);
    // The decoder adds an entry for the last code before it reads the end code.
    if (next <= MAX_CODE && next == (1u << size) && size < 12) ++size;
    bits.code(end, size);
    bits.finish();
}

void GifWriter::put(const void* data, std::size_t n) {
    if (failed_) return;
    const std::size_t written = std::fwrite(data, 1, n, out_);
    bytes_ += written;
    // A short write sets the flag for good; bytes_ still counts the part that was written.
    if (written != n) failed_ = true;
}

// GIF stores 16-bit numbers low byte first.
void GifWriter::put16(int v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    put(b, 2);
}

void GifWriter::put_table(std::span<const std::uint32_t> colours, int bits) {
    // The table has to be exactly 2^bits entries long, so missing ones are filled with black: 3
    // colours at 2 bits give 12 bytes, the last three 0.
    std::vector<std::uint8_t> t(std::size_t{3} << bits, 0);
    for (std::size_t i = 0; i < colours.size() && i < (std::size_t{1} << bits); ++i) {
        t[i * 3] = static_cast<std::uint8_t>(colours[i] >> 16);
        t[i * 3 + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
        t[i * 3 + 2] = static_cast<std::uint8_t>(colours[i]);
    }
    put(t.data(), t.size());
}

void GifWriter::screen(int width, int height, std::span<const std::uint32_t> colours, int bits) {
    put("GIF89a", 6);
    put16(width);
    put16(height);
    // A global table of 2^bits entries, 8 bits a primary.
    const std::uint8_t packed[3] = {static_cast<std::uint8_t>(0x80 | 7 << 4 | (bits - 1)), 0, 0};
    put(packed, 3);
    put_table(colours, bits);
}

void GifWriter::loop_forever() {
    static const std::uint8_t APP[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                       'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    put(APP, sizeof APP);
}

void GifWriter::control(int delay_cs, int transparent) {
    // Disposal 1 leaves the frame in place, which later partial frames rely on. Without
    // transparency the flag bit is 0 and the index byte has no meaning.
    const std::uint8_t ext[8] = {0x21,
                                 0xF9,
                                 4,
                                 static_cast<std::uint8_t>(1 << 2 | (transparent >= 0 ? 1 : 0)),
                                 static_cast<std::uint8_t>(delay_cs),
                                 static_cast<std::uint8_t>(delay_cs >> 8),
                                 static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0xFF),
                                 0};
    put(ext, sizeof ext);
}

void GifWriter::image(int left, int top, int width, int height, bool local,
                      std::span<const std::uint32_t> colours, int bits,
                      std::span<const std::uint8_t> indices) {
    const std::uint8_t separator = 0x2C;
    put(&separator, 1);
    put16(left);
    put16(top);
    put16(width);
    put16(height);
    const std::uint8_t packed = local ? static_cast<std::uint8_t>(0x80 | (bits - 1)) : 0;
    put(&packed, 1);
    if (local) put_table(colours, bits);
    // GIF's LZW needs a minimum code size of 2, even when the table has two colours.
    const int min_code_size = std::max(bits, 2);
    // The compressed data depends on the indices and the code size alone, not on position or
    // colours, so the steps of a fade can share one result.
    for (const Coded& c : coded_) {
        if (c.min_code_size == min_code_size && c.indices.size() == indices.size() &&
            std::equal(indices.begin(), indices.end(), c.indices.begin())) {
            put(c.lzw.data(), c.lzw.size());
            return;
        }
    }
    // Entries are replaced in turn, so the one overwritten is the one stored longest ago.
    Coded& c = coded_[next_coded_];
    next_coded_ = (next_coded_ + 1) % REMEMBERED;
    c.min_code_size = min_code_size;
    c.indices.assign(indices.begin(), indices.end());
    lzw_compress(indices, min_code_size, c.lzw);
    put(c.lzw.data(), c.lzw.size());
}

void GifWriter::trailer() {
    const std::uint8_t t = 0x3B;
    put(&t, 1);
}

} // namespace korvex::record
