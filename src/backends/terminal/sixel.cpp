// SPDX-License-Identifier: MIT
// Sixel encoding of the rendered screen.
#include "backends/terminal/sixel.h"

#include <array>
#include <cstdio>
#include <vector>

namespace korvex::terminal {

namespace {

// Twelve bytes hold the longest int, "-2147483648", with its ending zero.
void number(std::string& out, int n) {
    char buf[12];
    const int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<std::size_t>(len));
}

// One run of `count` sixels of value `bits`.
void run(std::string& out, int bits, int count) {
    // Bit k is the k-th row of the band from the top. Rows 0 and 2 give bits = 5, sent as 0x44,
    // 'D'; the full 63 gives '~'.
    const char c = static_cast<char>(0x3F + bits);
    // "!4D" is shorter than "DDDD", while "!3D" would save nothing over "DDD".
    if (count > 3) {
        out += '!';
        number(out, count);
        out += c;
    } else {
        out.append(static_cast<std::size_t>(count), c);
    }
}

} // namespace

void encode_sixel(const RgbaImage& image, std::string& out) {
    const int w = image.width, h = image.height;
    // The palette: each distinct colour once, in order of appearance.
    std::vector<std::uint32_t> colours;
    // One byte per pixel is enough, as the palette stops at 256 entries.
    std::vector<std::uint8_t> index(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = image.rgb(x, y);
            std::size_t i = 0;
            while (i < colours.size() && colours[i] != c) ++i;
            if (i == colours.size()) {
                if (colours.size() < 256) {
                    colours.push_back(c);
                } else {
                    auto dist = [&](std::uint32_t a) {
                        const int dr = int(a >> 16) - int(c >> 16),
                                  dg = int(a >> 8 & 0xFF) - int(c >> 8 & 0xFF),
                                  db = int(a & 0xFF) - int(c & 0xFF);
                        return dr * dr + dg * dg + db * db;
                    };
                    // The measure is squared distance in RGB; on a tie the strict comparison keeps
                    // the lower register.
                    i = 0;
                    for (std::size_t j = 1; j < colours.size(); ++j)
                        if (dist(colours[j]) < dist(colours[i])) i = j;
                }
            }
            index[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(i);
        }

    out += "\x1bPq\"1;1;";
    number(out, w);
    out += ';';
    number(out, h);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t c = colours[i];
        out += '#';
        number(out, static_cast<int>(i));
        out += ";2;";
        // Sixel colours are percentages. Adding 127 rounds to the nearest: 170 gives 17127 / 255 =
        // 67, and 255 gives 25627 / 255 = 100.
        number(out, static_cast<int>(((c >> 16) * 100 + 127) / 255));
        out += ';';
        number(out, static_cast<int>(((c >> 8 & 0xFF) * 100 + 127) / 255));
        out += ';';
        number(out, static_cast<int>(((c & 0xFF) * 100 + 127) / 255));
    }
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(w));
    // Each band is drawn once per colour found in it. At 400 rows there are 67 bands, the last
    // starting at 396 with 4 rows, so the y < h and band + k < h tests keep reads inside the
    // image.
    for (int band = 0; band < h; band += 6) {
        std::array<bool, 256> present{};
        for (int y = band; y < band + 6 && y < h; ++y)
            for (int x = 0; x < w; ++x) present[index[static_cast<std::size_t>(y) * w + x]] = true;
        bool first = true;
        for (std::size_t c = 0; c < colours.size(); ++c) {
            if (!present[c]) continue;
            for (int x = 0; x < w; ++x) {
                int b = 0;
                for (int k = 0; k < 6 && band + k < h; ++k)
                    if (index[static_cast<std::size_t>(band + k) * w + x] == c) b |= 1 << k;
                bits[x] = static_cast<std::uint8_t>(b);
            }
            // Trailing empty sixels need not be sent.
            int end = w;
            while (end > 0 && bits[end - 1] == 0) --end;
            // '$' goes back to the left edge of the same band, so the next colour fills in the
            // pixels the earlier ones left; each pixel has one index, so the passes do not
            // overlap.
            if (!first) out += '$';
            first = false;
            out += '#';
            number(out, static_cast<int>(c));
            for (int x = 0; x < end;) {
                int n = 1;
                while (x + n < end && bits[x + n] == bits[x]) ++n;
                run(out, bits[x], n);
                x += n;
            }
        }
        // '-' moves down to the start of the next band.
        out += '-';
    }
    out += "\x1b\\";
}

} // namespace korvex::terminal
