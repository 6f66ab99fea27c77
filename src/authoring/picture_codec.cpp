// SPDX-License-Identifier: MIT
// The backdrop picture for the toolkit: PNG in the start palette to packed
// runs (the shortest per row), and packed runs back to an image.
#include "authoring/picture_codec.h"

#include "display/font.h"
#include "display/palette.h"
#include "image/png.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>

namespace korvex {

namespace {

// A literal's head byte holds length - 1, so 128 is stored as 127, the largest value of a signed
// byte that is not negative.
constexpr int MAX_LITERAL = 128;
// A repeat's head byte holds 1 - length, so 129 is stored as -128, the smallest signed byte. A
// repeat of one byte would give 0, which already means a literal of one, so repeats start at 2.
constexpr int MAX_REPEAT = 129;

// The mask keeps the number to six digits, so that with the '#' and the final zero it fills the
// eight bytes of buf exactly.
std::string hex_rgb(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// The squared distance in red, green and blue: 0x102030 and 0x102233 differ by 0, 2 and 3, which
// gives 13. The largest value, 3 x 255 x 255 = 195,075, fits an int easily.
int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

} // namespace

// n must be 0 to 15: it picks three consecutive palette values, red first, and is not checked.
std::uint32_t start_colour_rgb(int n) {
    const auto* c = &START_PALETTE[static_cast<std::size_t>(n) * 3];
    return std::uint32_t{widen_dac(c[0])} << 16 | std::uint32_t{widen_dac(c[1])} << 8 |
           widen_dac(c[2]);
}

Result<ColourIndices> picture_colours(const RgbaImage& image) {
    return picture_colours(image, false, nullptr);
}

Result<ColourIndices> picture_colours(const RgbaImage& image, bool snap, std::size_t* snapped) {
    if (image.width != SCREEN_WIDTH || image.height != SCREEN_HEIGHT)
        return Result<ColourIndices>::failure("the image is " + std::to_string(image.width) + "x" +
                                              std::to_string(image.height) + ", not 640x400");
    // Equal colours take the lowest number, but the text colour register
    // gives way to any other.
    std::map<std::uint32_t, std::uint8_t> number;
    // Counting down lets a lower number overwrite a higher one of the same colour, so the lowest
    // is left in the map.
    for (int n = 15; n >= 0; --n) {
        const std::uint32_t rgb = start_colour_rgb(n);
        if (n == TEXT_COLOUR_REGISTER && number.count(rgb)) continue;
        number[rgb] = static_cast<std::uint8_t>(n);
    }
    // Searches the distinct colours in the map, so the text register cannot be the answer where it
    // gave way above. Ties go to the lower number. The map is never empty, so nearest is a real
    // colour number by the time it is cast.
    const auto nearest_to = [&](std::uint32_t rgb) {
        int nearest = -1;
        for (const auto& [c, n] : number)
            if (nearest < 0 || distance(rgb, c) < distance(rgb, start_colour_rgb(nearest)) ||
                (distance(rgb, c) == distance(rgb, start_colour_rgb(nearest)) && n < nearest))
                nearest = n;
        return static_cast<std::uint8_t>(nearest);
    };
    constexpr std::size_t SHOWN = 5; // off-palette pixels named in the message
    std::size_t off = 0;
    std::string first, listed;
    // Zero can be a pixel's colour too, so it is last_number, not last_rgb, that tells whether a
    // colour is remembered.
    std::uint32_t last_rgb = 0;
    int last_number = -1; // -1: the last pixel was off the palette, or none yet
    ColourIndices out(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * SCREEN_WIDTH + x;
            const std::uint32_t rgb = image.rgb(x, y);
            const std::uint8_t alpha = image.pixels[i * 4 + 3];
            // Named only in a message: made when one is written.
            const auto where = [&] {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       hex_rgb(rgb);
            };
            // Ends the call at once, with snap or without: snapping mends colours, not
            // transparency. An off-palette pixel met earlier goes unreported in that case.
            if (alpha != 255)
                return Result<ColourIndices>::failure(where() + " with alpha " +
                                                      std::to_string(alpha) +
                                                      ": every pixel must be opaque");
            // Pictures come in runs of one colour: the last pixel's number
            // serves until the colour changes.
            if (rgb == last_rgb && last_number >= 0) {
                out[i] = static_cast<std::uint8_t>(last_number);
                continue;
            }
            const auto it = number.find(rgb);
            if (it != number.end()) {
                out[i] = it->second;
                last_rgb = rgb;
                last_number = it->second;
                continue;
            }
            // Off-palette colours are not remembered, so a run of one comes through here pixel by
            // pixel, and each pixel is counted in off.
            last_number = -1;
            const std::uint8_t nearest = nearest_to(rgb);
            out[i] = nearest;
            if (off == 0)
                first = where() +
                        ", not one of the start palette's sixteen colours (nearest: colour " +
                        std::to_string(nearest) + ", " + hex_rgb(start_colour_rgb(nearest)) + ")";
            if (off < SHOWN)
                listed += (off ? ", " : "") + std::string("(") + std::to_string(x) + ", " +
                          std::to_string(y) + ") " + hex_rgb(rgb);
            ++off;
        }
    }
    // Set before the refusal below, so the caller has the count even when snap is false. The
    // earlier returns, for size and alpha, leave snapped untouched.
    if (snapped) *snapped = off;
    if (off > 0 && !snap)
        return Result<ColourIndices>::failure(
            first + "; " + std::to_string(off) + " pixel" + (off == 1 ? " is" : "s are") +
            " off the palette (" +
            (off > SHOWN ? "the first " + std::to_string(SHOWN) + ": " : "") + listed +
            "); --snap-colours puts each on its nearest colour");
    return out;
}

// Works from the end of the row to its start, so that the best coding of what follows a run is
// known when the run is weighed. Each position stores just its own first run; the second loop then
// follows those choices from the start and writes the bytes.
std::vector<std::uint8_t> pack_row(std::span<const std::uint8_t, PICTURE_ROW_BYTES> row) {
    constexpr int N = static_cast<int>(PICTURE_ROW_BYTES);
    // best[i]: the fewest bytes (then the fewest runs) that code row[i..N).
    struct Best {
        int bytes = std::numeric_limits<int>::max();
        int runs = 0;
        int length = 0;
        bool repeat = false;
    };
    std::array<Best, PICTURE_ROW_BYTES + 1> best{};
    // The empty rest costs nothing. The other entries start at the largest int, but each is set
    // before a lower position reads it, because a literal of one byte fits at every position; so
    // adding to rest.bytes cannot overflow.
    best[N] = {0, 0, 0, false};
    const auto consider = [&](int i, int length, bool repeat) {
        const Best& rest = best[static_cast<std::size_t>(i + length)];
        const int bytes = (repeat ? 2 : 1 + length) + rest.bytes;
        const int runs = 1 + rest.runs;
        Best& b = best[static_cast<std::size_t>(i)];
        // For a row ending in A B B, one literal of 3 and a literal of 1 with a repeat of 2 both
        // take 4 bytes; the single literal wins with fewer runs. On a full tie the choice tried
        // first stays.
        if (bytes < b.bytes || (bytes == b.bytes && runs < b.runs))
            b = {bytes, runs, length, repeat};
    };
    for (int i = N - 1; i >= 0; --i) {
        int same = 1;
        while (i + same < N &&
               row[static_cast<std::size_t>(i + same)] == row[static_cast<std::size_t>(i)])
            ++same;
        // All lengths are tried, not just the longest, so the minimum does not rest on a greedy
        // choice. A row has 80 bytes, so the two length limits are not reached here.
        for (int length = 2; length <= std::min(same, MAX_REPEAT); ++length)
            consider(i, length, true);
        for (int length = 1; length <= std::min(N - i, MAX_LITERAL); ++length)
            consider(i, length, false);
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(best[0].bytes));
    // Each stored length is at least 1 and none reaches past the row, so the walk moves on every
    // time and stops exactly at N.
    for (int i = 0; i < N;) {
        const Best& b = best[static_cast<std::size_t>(i)];
        if (b.repeat) {
            // A repeat of 3 is written as 1 - 3 = -2, the byte 0xFE, and then the repeated value
            // once.
            out.push_back(static_cast<std::uint8_t>(1 - b.length)); // -1 to -128 as a byte
            out.push_back(row[static_cast<std::size_t>(i)]);
        } else {
            out.push_back(static_cast<std::uint8_t>(b.length - 1));
            out.insert(out.end(), row.begin() + i, row.begin() + i + b.length);
        }
        i += b.length;
    }
    return out;
}

Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& image) {
    return encode_picture(image, false, nullptr);
}

// Turns the colour numbers into bit planes: each screen row gives four rows of 80 bytes, one per
// bit of the number. These are packed one by one, so no run crosses from one to the next. The
// magic bytes go in front.
Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& image, bool snap,
                                                 std::size_t* snapped) {
    auto colours = picture_colours(image, snap, snapped);
    if (!colours) return Result<std::vector<std::uint8_t>>::failure(colours.message());
    std::vector<std::uint8_t> out(PICTURE_MAGIC.begin(), PICTURE_MAGIC.end());
    std::array<std::uint8_t, PICTURE_ROW_BYTES> row{};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint8_t* pixel = &colours->at(static_cast<std::size_t>(y) * SCREEN_WIDTH);
        for (int bit = 0; bit < 4; ++bit) {
            for (std::size_t x = 0; x < PICTURE_ROW_BYTES; ++x) {
                // The leftmost pixel ends in bit 7: eight pixels of colours 1 0 0 0 0 0 0 1 give
                // 0x81 for bit 0.
                std::uint8_t v = 0;
                for (int i = 0; i < 8; ++i)
                    v = static_cast<std::uint8_t>(v << 1 | ((pixel[x * 8 + i] >> bit) & 1));
                row[x] = v;
            }
            const auto packed = pack_row(row);
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}

Result<RgbaImage> decode_picture_bytes(std::span<const std::uint8_t> packed) {
    auto rows = unpack_picture(packed);
    if (!rows) return Result<RgbaImage>::failure(rows.message());
    VgaState vga;
    vga.mode = 0x0E;
    vga.max_scan_line = 0;
    std::copy(PALETTE_REGISTERS.begin(), PALETTE_REGISTERS.end(), vga.palette.begin());
    for (std::size_t n = 0; n < 16; ++n)
        vga.dac[n] = {START_PALETTE[n * 3], START_PALETTE[n * 3 + 1], START_PALETTE[n * 3 + 2]};
    for (std::size_t row = 0; row < PICTURE_ROWS; ++row) {
        const std::size_t plane = (row % 4 + 3) % 4, screen_row = row / 4;
        std::copy_n(rows->begin() + static_cast<std::ptrdiff_t>(row * PICTURE_ROW_BYTES),
                    PICTURE_ROW_BYTES,
                    vga.planes[plane].begin() +
                        static_cast<std::ptrdiff_t>(screen_row * PICTURE_ROW_BYTES));
    }
    RgbaImage image;
    render_screen(vga, FONT, 0, image);
    return image;
}

// Uses the strict form, so an off-palette pixel is an error here. The item is opened, and its old
// content dropped, only after the encoding has succeeded.
Status encode_picture_file(const std::filesystem::path& png, const std::filesystem::path& item) {
    auto image = read_png(png);
    if (!image) return Status::failure(image.message());
    auto packed = encode_picture(*image);
    if (!packed) return Status::failure(png.string() + ": " + packed.message());
    std::ofstream f(item, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(packed->data()),
            static_cast<std::streamsize>(packed->size()));
    // Closing flushes what is still buffered, so the test after it covers opening, writing and
    // flushing together.
    f.close();
    if (!f) return Status::failure(item.string() + ": cannot write the packed picture");
    return {};
}

Status decode_picture_file(const std::filesystem::path& item, const std::filesystem::path& png) {
    std::ifstream f(item, std::ios::binary);
    if (!f) return Status::failure(item.string() + ": cannot open the packed picture");
    // The extra parentheses round the first argument keep the line from being read as the
    // declaration of a function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                          std::istreambuf_iterator<char>());
    if (f.bad()) return Status::failure(item.string() + ": cannot read the packed picture");
    auto image = decode_picture_bytes(bytes);
    if (!image) return Status::failure(item.string() + ": " + image.message());
    // Palette entry n is colour n, so that a paint program shows the numbers.
    std::array<std::uint32_t, 16> palette{};
    for (int n = 0; n < 16; ++n) palette[n] = start_colour_rgb(n);
    return write_indexed_png(png, *image, palette);
}

} // namespace korvex
