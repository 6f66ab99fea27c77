// SPDX-License-Identifier: MIT
// PNG files through libspng: images read as 8-bit RGBA, written as RGBA or
// with a palette.
#include "image/png.h"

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

namespace korvex {

namespace {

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
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    int rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc) return R::failure(std::string("PNG encoding failed: ") + spng_strerror(rc));
    std::size_t size = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &rc);
    if (!buf || rc) return R::failure("PNG encoding failed");
    std::unique_ptr<void, decltype(&std::free)> owned(buf, &std::free);
    const auto* p = static_cast<const std::uint8_t*>(buf);
    return std::vector<std::uint8_t>(p, p + size);
}

Status write_png(const std::filesystem::path& path, const RgbaImage& image) {
    const auto png = encode_png(image);
    if (!png) return Status::failure(path.string() + ": " + png.message());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Status::failure(path.string() + ": cannot create the file");
    const bool ok = std::fwrite(png->data(), 1, png->size(), f) == png->size();
    if (std::fclose(f) != 0 || !ok) return Status::failure(path.string() + ": write failed");
    return {};
}

Status write_indexed_png(const std::filesystem::path& path, const RgbaImage& image,
                         std::span<const std::uint32_t> palette, int compression_level) {
    // The colours: the palette given, then any others in the order they first
    // appear; RGBA when there are too many.
    std::vector<std::uint32_t> colours(palette.begin(), palette.end());
    if (colours.size() > 256) return write_png(path, image);
    std::vector<std::uint8_t> index(static_cast<std::size_t>(image.width) * image.height);
    // Each pixel's RGBA word is looked up in a small table of the words
    // met so far (hashed, a miss replaces the slot), then among the colours.
    struct Slot {
        std::uint32_t word = 0;
        int index = -1;
    };
    std::array<Slot, 1024> seen{};
    const std::uint8_t* pixels = image.pixels.data();
    const std::size_t count = index.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, pixels + i * 4, 4);
        Slot& slot = seen[(word * 0x9E3779B1u) >> 22];
        if (slot.index >= 0 && slot.word == word) {
            index[i] = static_cast<std::uint8_t>(slot.index);
            continue;
        }
        const std::uint8_t* p = pixels + i * 4;
        if (p[3] != 255) return write_png(path, image);
        const std::uint32_t rgb = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        std::size_t n = 0;
        while (n < colours.size() && colours[n] != rgb) ++n;
        if (n == colours.size()) {
            if (colours.size() == 256) return write_png(path, image);
            colours.push_back(rgb);
        }
        index[i] = static_cast<std::uint8_t>(n);
        slot = {word, static_cast<int>(n)};
    }
    const std::uint8_t depth = colours.size() <= 2    ? 1
                               : colours.size() <= 4  ? 2
                               : colours.size() <= 16 ? 4
                                                      : 8;
    const std::size_t per_byte = 8 / depth;
    const std::size_t stride = (static_cast<std::size_t>(image.width) + per_byte - 1) / per_byte;
    std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = &index[static_cast<std::size_t>(y) * image.width];
        std::uint8_t* out = &packed[static_cast<std::size_t>(y) * stride];
        if (depth == 8) {
            std::memcpy(out, row, static_cast<std::size_t>(image.width));
            continue;
        }
        if (depth == 4) {
            int x = 0;
            for (; x + 1 < image.width; x += 2)
                *out++ = static_cast<std::uint8_t>(row[x] << 4 | row[x + 1]);
            if (x < image.width) *out = static_cast<std::uint8_t>(row[x] << 4);
            continue;
        }
        // Leftmost pixel in the high bits.
        unsigned acc = 0;
        std::size_t filled = 0;
        for (int x = 0; x < image.width; ++x) {
            acc = acc << depth | row[x];
            if (++filled == per_byte) {
                *out++ = static_cast<std::uint8_t>(acc);
                acc = 0;
                filled = 0;
            }
        }
        if (filled) *out = static_cast<std::uint8_t>(acc << (depth * (per_byte - filled)));
    }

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
    plte.n_entries = static_cast<std::uint32_t>(colours.size());
    for (std::size_t n = 0; n < colours.size(); ++n) {
        plte.entries[n].red = static_cast<std::uint8_t>(colours[n] >> 16);
        plte.entries[n].green = static_cast<std::uint8_t>(colours[n] >> 8);
        plte.entries[n].blue = static_cast<std::uint8_t>(colours[n]);
    }
    spng_set_plte(ctx.get(), &plte);
    if (compression_level >= 0)
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
    int rc = spng_encode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc) return Status::failure(path.string() + ": PNG encoding failed: " + spng_strerror(rc));
    std::size_t size = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &rc);
    if (!buf || rc) return Status::failure(path.string() + ": PNG encoding failed");
    std::unique_ptr<void, decltype(&std::free)> owned(buf, &std::free);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Status::failure(path.string() + ": cannot create the file");
    const bool ok = std::fwrite(buf, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) return Status::failure(path.string() + ": write failed");
    return {};
}

Result<RgbaImage> read_png(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Result<RgbaImage>::failure(path.string() + ": cannot open the file: " +
                                          (errno ? std::strerror(errno) : "unknown error"));
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    return decode_png(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()),
                      path.string());
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
    const std::filesystem::path path(name);
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return Result<RgbaImage>::failure(path.string() + ": cannot start the PNG decoder");
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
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
    if (size != image.pixels.size())
        return Result<RgbaImage>::failure(path.string() + ": unexpected decoded size");
    rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, 0);
    if (rc)
        return Result<RgbaImage>::failure(path.string() + ": damaged PNG (" + spng_strerror(rc) +
                                          ")");
    return image;
}

} // namespace korvex
