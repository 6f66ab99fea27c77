// SPDX-License-Identifier: MIT
// PNG files through libspng: images read as 8-bit RGBA, written as RGBA or
// with a palette.
#include "image/png.h"

#include "util/crc32.h"

#include <spng.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvex {

namespace {

// Converts between RgbaImage and PNG, in memory and on disk. Plain RGBA writing, palette writing
// and decoding go through libspng, while ScreenshotWriter assembles its chunks itself around
// PictureDeflater. Both palette writers first ask index_colours to reduce the picture to at most
// 256 opaque colours, and fall back to write_png when it cannot. ScreenshotWriter also keeps the
// last picture's indices, colours and finished file, so that a repeated screen is written again
// without encoding. The writers build the whole file in memory before they open the target, and
// failures are returned as messages.
struct CtxDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

constexpr std::uint32_t MAX_PNG_SIDE = 4096; // above every picture the magazine and its tests use

} // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
    using R = Result<std::vector<std::uint8_t>>;
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return R::failure("cannot start the PNG encoder");
    // Without this option there would be no buffer for spng_get_png_buffer to hand over below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG says that the pixels already have the layout the header declares; the finalize
    // flag also writes the end chunk.
    int rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc) return R::failure(std::string("PNG encoding failed: ") + spng_strerror(rc));
    std::size_t size = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &rc);
    if (!buf || rc) return R::failure("PNG encoding failed");
    // libspng gives the buffer away and it has to be released with free. It is owned before the
    // copy is made, so it is freed even if the vector throws.
    std::unique_ptr<void, decltype(&std::free)> owned(buf, &std::free);
    const auto* p = static_cast<const std::uint8_t*>(buf);
    return std::vector<std::uint8_t>(p, p + size);
}

Status write_png(const std::filesystem::path& path, const RgbaImage& image) {
    // Encoding comes before fopen, so a picture that cannot be encoded leaves an existing file as
    // it was.
    const auto png = encode_png(image);
    if (!png) return Status::failure(path.string() + ": " + png.message());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Status::failure(path.string() + ": cannot create the file");
    const bool ok = std::fwrite(png->data(), 1, png->size(), f) == png->size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the disk until then.
    if (std::fclose(f) != 0 || !ok) return Status::failure(path.string() + ": write failed");
    return {};
}

namespace {

// The colours of an opaque image of at most 256 (the palette given first,
// in its order, then the others in the order they first appear, row by row)
// and each pixel's index among them; false for any other image.
bool index_colours(const RgbaImage& image, std::span<const std::uint32_t> palette,
                   std::vector<std::uint32_t>& colours, std::vector<std::uint8_t>& index) {
    // Colours are 0xRRGGBB words. The given palette is taken whole, used or not, so it counts
    // towards the 256 and towards the bit depth chosen later.
    colours.assign(palette.begin(), palette.end());
    if (colours.size() > 256) return false;
    index.resize(static_cast<std::size_t>(image.width) * image.height);
    // Four pixels the colour of the one before them take its index at
    // once; any other pixel looks its RGBA word up in a small table of the
    // words met so far (hashed, a miss replaces the slot), then among the
    // colours.
    struct Slot {
        std::uint32_t word = 0;
        // -1 marks an empty slot. The word alone could not, since 0 is also a possible pixel.
        int index = -1;
    };
    std::array<Slot, 1024> seen{};
    const std::uint8_t* pixels = image.pixels.data();
    std::uint8_t* out = index.data();
    const std::size_t count = index.size();
    std::uint64_t last_two = 0;  // the word before i, twice
    std::uint32_t last_four = 0; // its index four times
    for (std::size_t i = 0; i < count;) {
        // The first pixel has none before it, and the second test keeps the 16-byte read inside
        // the image.
        if (i != 0 && i + 4 <= count) {
            std::uint64_t a, b;
            std::memcpy(&a, pixels + i * 4, 8);
            std::memcpy(&b, pixels + i * 4 + 8, 8);
            // The pixel before has already passed the opacity test, so equal ones need no test of
            // their own.
            if (a == last_two && b == last_two) {
                std::memcpy(out + i, &last_four, 4);
                i += 4;
                continue;
            }
        }
        const std::size_t end = std::min(i + 4, count);
        for (; i < end; ++i) {
            std::uint32_t word;
            std::memcpy(&word, pixels + i * 4, 4);
            // The shift leaves the top 10 bits of the product, one of the 1024 slots.
            Slot& slot = seen[(word * 0x9E3779B1u) >> 22];
            if (slot.index < 0 || slot.word != word) {
                const std::uint8_t* p = pixels + i * 4;
                // A word enters the table after this test, so a later hit on it is known to be
                // opaque.
                if (p[3] != 255) return false;
                const std::uint32_t rgb =
                    std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
                // The first equal entry wins, so a colour given twice in the palette uses its
                // lower index.
                std::size_t n = 0;
                while (n < colours.size() && colours[n] != rgb) ++n;
                if (n == colours.size()) {
                    // A 257th colour would not fit a byte index.
                    if (colours.size() == 256) return false;
                    colours.push_back(rgb);
                }
                slot = {word, static_cast<int>(n)};
            }
            out[i] = static_cast<std::uint8_t>(slot.index);
        }
        std::uint32_t word;
        std::memcpy(&word, pixels + (i - 1) * 4, 4);
        // The multiplication copies the word into both halves, and the next one copies the index
        // into four bytes: index 7 becomes 0x07070707. The copies are equal, so byte order does
        // not matter.
        last_two = std::uint64_t{word} * 0x100000001u;
        last_four = std::uint32_t{out[i - 1]} * 0x01010101u;
    }
    return true;
}

// The fewest bits a pixel that hold this many colours.
std::uint8_t bit_depth(std::size_t colours) {
    // Indexed PNG knows the depths 1, 2, 4 and 8 alone, so five colours already take 4 bits.
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// A row of indices packed at `depth` bits a pixel, leftmost pixel in the
// high bits, the last byte's unused bits 0.
void pack_row(const std::uint8_t* row, int width, std::uint8_t depth, std::uint8_t* out) {
    if (depth == 8) {
        std::memcpy(out, row, static_cast<std::size_t>(width));
        return;
    }
    if (depth == 4) {
        int x = 0;
#ifdef __SSE2__
        // Sixteen pixels at a time: in each 16-bit lane (left pixel low,
        // right high) the byte (left << 4 | right), then the lanes' low bytes.
        const __m128i low = _mm_set1_epi16(0x00FF);
        // One pass turns 32 indices into 16 bytes; the loop after it takes what is left, or the
        // whole row without SSE2.
        for (; x + 32 <= width; x += 32, out += 16) {
            const auto pair = [&](int at) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
                // Left 3 and right 10 make the lane 0x0A03. Shifted and joined it is 0xA03A, and
                // the mask leaves 0x3A. Without the mask the saturating pack below would spoil the
                // byte.
                return _mm_and_si128(_mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_epi16(v, 8)), low);
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_packus_epi16(pair(x), pair(x + 16)));
        }
#endif
        for (; x + 1 < width; x += 2) *out++ = static_cast<std::uint8_t>(row[x] << 4 | row[x + 1]);
        // With an odd width the last pixel fills the high half and the low half stays 0.
        if (x < width) *out = static_cast<std::uint8_t>(row[x] << 4);
        return;
    }
    const unsigned per_byte = 8u / depth;
    unsigned acc = 0, filled = 0;
    for (int x = 0; x < width; ++x) {
        // At depth 2 the indices 1, 2, 3 collect to binary 011011. If the row ends there, the
        // shift after the loop moves them up by one pixel to 01101100.
        acc = acc << depth | row[x];
        if (++filled == per_byte) {
            *out++ = static_cast<std::uint8_t>(acc);
            acc = 0;
            filled = 0;
        }
    }
    if (filled) *out = static_cast<std::uint8_t>(acc << (depth * (per_byte - filled)));
}

std::size_t packed_stride(int width, std::uint8_t depth) {
    // Rounds up to whole bytes, as every PNG row starts on a byte: 5 pixels at 2 bits take (5 + 3)
    // / 4 = 2 bytes.
    const std::size_t per_byte = 8u / depth;
    return (static_cast<std::size_t>(width) + per_byte - 1) / per_byte;
}

// Mode wb empties an existing file at once, so a write that fails later does not bring the old
// content back.
Status write_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Status::failure(path.string() + ": cannot create the file");
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) return Status::failure(path.string() + ": write failed");
    return {};
}

} // namespace

Status write_indexed_png(const std::filesystem::path& path, const RgbaImage& image,
                         std::span<const std::uint32_t> palette, int compression_level) {
    std::vector<std::uint32_t> colours;
    std::vector<std::uint8_t> index;
    // The fallback writes RGBA, where neither the palette nor the compression level has a say.
    if (!index_colours(image, palette, colours, index)) return write_png(path, image);
    const std::uint8_t depth = bit_depth(colours.size());
    const std::size_t stride = packed_stride(image.width, depth);
    std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        pack_row(&index[static_cast<std::size_t>(y) * image.width], image.width, depth,
                 &packed[static_cast<std::size_t>(y) * stride]);

    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Status::failure(path.string() + ": cannot start the PNG encoder");
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = depth;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_plte plte{};
    // At most 256 entries, which index_colours guarantees; the order must be that of the indices
    // packed above.
    plte.n_entries = static_cast<std::uint32_t>(colours.size());
    for (std::size_t n = 0; n < colours.size(); ++n) {
        plte.entries[n].red = static_cast<std::uint8_t>(colours[n] >> 16);
        plte.entries[n].green = static_cast<std::uint8_t>(colours[n] >> 8);
        plte.entries[n].blue = static_cast<std::uint8_t>(colours[n]);
    }
    spng_set_plte(ctx.get(), &plte);
    // A negative level leaves libspng's default in force.
    if (compression_level >= 0)
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
    // The rows lie end to end without filter bytes, which libspng adds itself.
    int rc = spng_encode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc) return Status::failure(path.string() + ": PNG encoding failed: " + spng_strerror(rc));
    std::size_t size = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &rc);
    if (!buf || rc) return Status::failure(path.string() + ": PNG encoding failed");
    std::unique_ptr<void, decltype(&std::free)> owned(buf, &std::free);
    return write_file(path, static_cast<const std::uint8_t*>(buf), size);
}

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // High byte first, as PNG stores its numbers: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk's length and type, before its data.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char type[5]) {
    // An offset and not a pointer, because the vector may move while the data is appended. The
    // zero length holds the place until end_chunk fills it in.
    const std::size_t at = out.size();
    put32(out, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

// CRC-32 (util/crc32.h's) four bytes at a time, through four tables.
std::uint32_t quick_crc32(std::span<const std::uint8_t> bytes) {
    static const auto TABLES = [] {
        std::array<std::array<std::uint32_t, 256>, 4> t{};
        t[0] = detail::CRC32_TABLE;
        // Table k gives the effect of a byte that has k more bytes to pass through after it, got
        // by running the entry of table k - 1 through one zero byte.
        for (std::size_t k = 1; k < 4; ++k)
            for (std::size_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    std::uint32_t crc = ~0u;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 4; n -= 4, p += 4) {
        crc ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
        // The first of the four bytes sits lowest and has three more to go, so it uses table 3;
        // the last uses table 0.
        crc = TABLES[3][crc & 0xFF] ^ TABLES[2][(crc >> 8) & 0xFF] ^ TABLES[1][(crc >> 16) & 0xFF] ^
              TABLES[0][crc >> 24];
    }
    // The one to three bytes left over go through the plain table.
    for (; n > 0; --n) crc = detail::CRC32_TABLE[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The chunk begun at `at` given its length and CRC.
void end_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
    // The length covers the data alone, so the 8 bytes of length and type are taken off. For IHDR
    // begun at 8 the vector ends at 29, and 29 - 8 - 8 = 13.
    const auto length = static_cast<std::uint32_t>(out.size() - at - 8);
    for (int k = 0; k < 4; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
    // The CRC covers type and data but not the length, hence the start at + 4. It is worked out
    // before put32 makes the vector grow.
    put32(out, quick_crc32(std::span(out).subspan(at + 4)));
}

} // namespace

Status ScreenshotWriter::write(const std::filesystem::path& path, const RgbaImage& image,
                               bool unchanged) {
    // Here the caller's word is taken that the pixels are the same; just the size and the presence
    // of a kept file are checked.
    if (unchanged && !png_.empty() && image.width == last_width_ && image.height == last_height_)
        return write_file(path, png_.data(), png_.size());
    if (!index_colours(image, {}, colours_, index_)) {
        // The kept file no longer matches the last picture written. Left in place, a following
        // call with unchanged set would write the older screen.
        png_.clear();
        return write_png(path, image);
    }
    // The same screen as the last: the same bytes.
    if (!png_.empty() && image.width == last_width_ && image.height == last_height_ &&
        index_ == last_index_ && colours_ == last_colours_)
        return write_file(path, png_.data(), png_.size());
    // An empty png_ means that nothing is kept, and the new file is built up in the same memory.
    png_.clear();
    const std::uint8_t depth = bit_depth(colours_.size());
    const std::size_t stride = packed_stride(image.width, depth);
    // The rows as the image data holds them: each after its filter type
    // (0, none: an indexed picture gains nothing from the others).
    rows_.resize((stride + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // A row takes stride + 1 bytes, the first being the filter type.
        std::uint8_t* row = &rows_[static_cast<std::size_t>(y) * (stride + 1)];
        row[0] = 0;
        pack_row(&index_[static_cast<std::size_t>(y) * image.width], image.width, depth, row + 1);
    }

    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png_.insert(png_.end(), SIGNATURE, SIGNATURE + 8);
    std::size_t at = begin_chunk(png_, "IHDR");
    put32(png_, static_cast<std::uint32_t>(image.width));
    put32(png_, static_cast<std::uint32_t>(image.height));
    png_.push_back(depth);
    png_.push_back(3); // indexed colour
    png_.push_back(0); // deflate
    png_.push_back(0); // the five filters
    png_.push_back(0); // not interlaced
    end_chunk(png_, at);
    at = begin_chunk(png_, "PLTE");
    // Three bytes a colour, in the order the indices refer to.
    for (const std::uint32_t c : colours_) {
        png_.push_back(static_cast<std::uint8_t>(c >> 16));
        png_.push_back(static_cast<std::uint8_t>(c >> 8));
        png_.push_back(static_cast<std::uint8_t>(c));
    }
    end_chunk(png_, at);
    at = begin_chunk(png_, "IDAT");
    // The row distance includes the filter byte, so a match one row up starts at the same column.
    // The stream is appended straight after the chunk's header, and end_chunk then measures it.
    deflater_.compress(rows_, stride + 1, png_);
    end_chunk(png_, at);
    at = begin_chunk(png_, "IEND");
    end_chunk(png_, at);
    // The swap comes after colours_ has been written out, and hands the older buffers back for the
    // next call to refill. Both are kept because two screens can share their indices and differ in
    // colours.
    index_.swap(last_index_);
    colours_.swap(last_colours_);
    last_width_ = image.width;
    last_height_ = image.height;
    return write_file(path, png_.data(), png_.size());
}

Result<RgbaImage> read_png(const std::filesystem::path& path) {
    // A stream need not set errno when it fails to open, so an older value is cleared to keep it
    // out of the message.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Result<RgbaImage>::failure(path.string() + ": cannot open the file: " +
                                          (errno ? std::strerror(errno) : "unknown error"));
    // The file is read whole, since decode_png works on bytes in memory.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    return decode_png(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()),
                      path.string());
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
    // The name serves the messages alone; nothing is opened under it here.
    const std::filesystem::path path(name);
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return Result<RgbaImage>::failure(path.string() + ": cannot start the PNG decoder");
    // A wrong checksum is an error both in the critical chunks and in the optional ones.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // Wider than MAX_PNG_SIDE, so a picture somewhat too large still gets past the header and is
    // refused below with its size in the message.
    spng_set_image_limits(ctx.get(), 16384, 16384);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    int rc = spng_get_ihdr(ctx.get(), &ihdr);
    if (rc)
        return Result<RgbaImage>::failure(path.string() + ": not a PNG file (" + spng_strerror(rc) +
                                          ")");
    // The header alone decides the memory the decode takes: bound it before
    // anything is allocated, so that a small file cannot ask for gigabytes.
    if (ihdr.width > MAX_PNG_SIDE || ihdr.height > MAX_PNG_SIDE)
        return Result<RgbaImage>::failure(
            path.string() + ": the image is " + std::to_string(ihdr.width) + "x" +
            std::to_string(ihdr.height) + ", larger than " + std::to_string(MAX_PNG_SIDE) + "x" +
            std::to_string(MAX_PNG_SIDE));
    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc) return Result<RgbaImage>::failure(path.string() + ": " + spng_strerror(rc));
    RgbaImage image(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    // The decoder writes size bytes into the image's own storage, so the two must agree before it
    // starts.
    if (size != image.pixels.size())
        return Result<RgbaImage>::failure(path.string() + ": unexpected decoded size");
    // Whatever colour type and depth the file has, the pixels arrive as 8-bit RGBA.
    rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, 0);
    if (rc)
        return Result<RgbaImage>::failure(path.string() + ": damaged PNG (" + spng_strerror(rc) +
                                          ")");
    return image;
}

} // namespace korvex
