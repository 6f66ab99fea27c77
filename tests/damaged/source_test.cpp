// SPDX-License-Identifier: MIT
// Damaged inputs of the toolkit: a PNG whose header asks for more memory
// than any picture needs is refused from its header, in one line.
#include "support/harness.h"

#include "image/png.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFF'FFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB8'8320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(DamagedSource, APngHeaderOfGigabytesIsRefusedFromTheHeader) {
    const fs::path dir = scratch_dir("damaged-png-header");
    const fs::path png = dir / "backdrop.png";
    ASSERT_TRUE(write_png(png, RgbaImage(16, 16)).ok());
    std::ifstream in(png, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    in.close();
    // The IHDR chunk follows the 8-byte signature: length, type, width, height.
    put32be(bytes, 16, 16'384);
    put32be(bytes, 20, 16'384);
    put32be(bytes, 29, crc32(bytes.data() + 12, 17));
    std::ofstream(png, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const auto image = read_png(png);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.message(), png.string() + ": the image is 16384x16384, larger than 4096x4096");
}

} // namespace
} // namespace korvex::test
