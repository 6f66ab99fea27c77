// SPDX-License-Identifier: MIT
// decode_picture over arbitrary packed pictures (the input is the item).
//
// The reader's decoder must stay within rows 0-399 of the planes and leave
// plane 3 selected, whatever the stream. Where the toolkit's strict decoder
// accepts the stream, the planes must hold its rows exactly, and the
// toolkit's encoder must give a picture that shows the same image.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "authoring/picture_codec.h"
#include "display/picture.h"
#include "display/screen.h"

#include <algorithm>

namespace korvex::fuzz {

int decode_picture_one(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> packed(data, size);
    static Machine m;
    set_graphics_mode(m.k);
    decode_picture(m.k, packed);

    const VgaState& vga = m.pc.vga();
    KORVEX_FUZZ_CHECK(vga.map_mask == 0x08, "plane 3 is not selected after the decode");
    for (int plane = 0; plane < 4; ++plane)
        KORVEX_FUZZ_CHECK(std::all_of(vga.planes[plane].begin() + 32'000, vga.planes[plane].end(),
                                      [](std::uint8_t v) { return v == 0; }),
                          "plane " + std::to_string(plane) + " written below row 399");

    const auto rows = unpack_picture(packed);
    if (!rows) {
        KORVEX_FUZZ_CHECK(!rows.message().empty() && rows.message().find('\n') == std::string::npos,
                          "the strict decoder's fault is not one line");
        return 0;
    }
    for (std::size_t row = 0; row < PICTURE_ROWS; ++row) {
        const std::size_t plane = (row % 4 + 3) % 4, at = row / 4 * PICTURE_ROW_BYTES;
        KORVEX_FUZZ_CHECK(
            std::equal(rows->begin() + static_cast<std::ptrdiff_t>(row * PICTURE_ROW_BYTES),
                       rows->begin() + static_cast<std::ptrdiff_t>((row + 1) * PICTURE_ROW_BYTES),
                       vga.planes[plane].begin() + static_cast<std::ptrdiff_t>(at)),
            "row " + std::to_string(row) + " differs from the strict decoder's");
    }

    // The toolkit's round trip: shown image -> packed item -> the same image.
    const auto image = decode_picture_bytes(packed);
    KORVEX_FUZZ_CHECK(image.ok(),
                      "decode_picture_bytes refuses what unpack_picture took: " + image.message());
    const auto again = encode_picture(*image);
    KORVEX_FUZZ_CHECK(again.ok(), "encode_picture refuses a decoded picture: " + again.message());
    const auto shown = decode_picture_bytes(*again);
    KORVEX_FUZZ_CHECK(shown.ok() && shown->pixels == image->pixels,
                      "the re-encoded picture shows another image");
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::decode_picture_one(data, size);
}
#endif
