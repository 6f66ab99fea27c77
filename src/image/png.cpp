// PNG files through libspng: 8-bit RGBA images read and written.
#include "image/png.h"

#include <spng.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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

Result<RgbaImage> read_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<RgbaImage>::failure(path.string() + ": cannot open the file");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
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
