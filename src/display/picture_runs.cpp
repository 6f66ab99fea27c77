// SPDX-License-Identifier: MIT
// The strict decoder of the backdrop picture's runs.
#include "display/picture_runs.h"

#include <algorithm>
#include <string>

namespace korvex {

// Unpacks the whole picture in one pass over the runs. Each count byte becomes a run length, which
// is checked against the space left in its row and then against the input left before a byte is
// written. The position in the output also yields the row named in errors, and on failure the
// partly filled output is dropped.
Result<std::vector<std::uint8_t>> unpack_picture(std::span<const std::uint8_t> packed) {
    using R = Result<std::vector<std::uint8_t>>;
    if (packed.size() < PICTURE_MAGIC.size())
        return R::failure("the item is " + std::to_string(packed.size()) +
                          " bytes, shorter than its 4-byte header");
    std::vector<std::uint8_t> out(PICTURE_ROWS * PICTURE_ROW_BYTES);
    std::size_t in = PICTURE_MAGIC.size(), o = 0;
    const auto ends_early = [&] {
        return R::failure("the run stream ends at byte " + std::to_string(packed.size()) +
                          " in row " + std::to_string(o / PICTURE_ROW_BYTES) + " of 1600");
    };
    while (o < out.size()) {
        const std::size_t at = in;
        if (in >= packed.size()) return ends_early();
        const auto count = static_cast<std::int8_t>(packed[in++]);
        const bool repeat = count < 0;
        const std::size_t run =
            repeat ? static_cast<std::size_t>(1 - count) : static_cast<std::size_t>(count) + 1;
        // The remainder is the column within the row: at o = 200 it is 40, so 40 bytes are left
        // and a run of exactly 40 ends the row.
        const std::size_t left = PICTURE_ROW_BYTES - o % PICTURE_ROW_BYTES;
        if (run > left)
            return R::failure("the " + std::string(repeat ? "repeat" : "literal") + " run of " +
                              std::to_string(run) + " bytes at byte " + std::to_string(at) +
                              " crosses the end of row " + std::to_string(o / PICTURE_ROW_BYTES) +
                              " (" + std::to_string(left) + " bytes left)");
        const std::size_t need = repeat ? 1 : run;
        // The read position is at most packed.size() here, so the unsigned subtraction cannot
        // wrap.
        if (packed.size() - in < need) return ends_early();
        if (repeat)
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(o), run, packed[in]);
        else
            std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(in), run,
                        out.begin() + static_cast<std::ptrdiff_t>(o));
        in += need;
        o += run;
    }
    return out;
}

} // namespace korvex
