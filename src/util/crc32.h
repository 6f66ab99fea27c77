// SPDX-License-Identifier: MIT
// CRC-32 as zlib and PNG compute it (reflected polynomial EDB88320h,
// initial value and final xor FFFFFFFFh): crc32("123456789") = CBF43926h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

namespace detail {

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

inline constexpr std::array<std::uint32_t, 256> CRC32_TABLE = make_crc32_table();

} // namespace detail

// Continues a CRC: crc32(b, crc32(a)) == crc32(a followed by b).
constexpr std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
    crc = ~crc;
    for (const std::uint8_t b : bytes) crc = detail::CRC32_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace korvex
