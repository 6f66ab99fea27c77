// SPDX-License-Identifier: MIT
// The picture scaled on the processor to the size it is shown at, as
// geometry.h describes it: nearest neighbour up to a whole multiple, then
// one linear pass down. The passes are separable: each shown row is a copy
// of one picture row or a blend of two, scaled across (at a whole multiple
// straight from the picture, otherwise from its rows scaled across once and
// kept). Only what a changed picture row reaches is done again, so a frame
// where a few rows changed costs a few rows.
#pragma once

#include "host/geometry.h"

#include <cstdint>
#include <vector>

namespace korvex::host {

// Shown rows [first, last); empty when first == last.
struct RowSpan {
    int first = 0, last = 0;
    bool empty() const { return first >= last; }
};

class PictureScaler {
  public:
    // The layout to scale to (fit_picture's) and the order of the target's
    // bytes: `swap_red_blue` writes B, G, R, A where the picture has R, G, B, A
    // (a little-endian XRGB surface). Forgets the last picture.
    void configure(const Layout& layout, bool swap_red_blue);
    const Layout& layout() const { return layout_; }

    // Scales the rows of picture (640x400, 4 bytes a pixel: R, G, B, A) that differ from the last
    // picture (all of them after configure or with `all`) into target, which holds
    // layout().picture.h rows of layout().picture.w 4-byte pixels, `pitch`
    // bytes apart. Returns the shown rows written; rows outside it are left
    // as they were.
    // `changed`, when given, holds a flag for each picture row: whether it
    // differs from the picture of the last update, which the caller knows
    // (no row is compared then).
    RowSpan update(const std::uint8_t* picture, std::uint8_t* target, int pitch, bool all = false,
                   const std::uint8_t* changed = nullptr);
    // Scales the last picture again, whole (after configure: a new size).
    RowSpan redo(std::uint8_t* target, int pitch);
    bool has_picture() const { return have_picture_; }

  private:
    // One output position along an axis: a blend of source a and b with
    // weight w/256 on b (w == 0: a alone).
    struct Tap {
        int a = 0, b = 0;
        unsigned w = 0;
    };
    static std::vector<Tap> taps(int shown, int source, int upscale);
    void scale_across(const std::uint8_t* src, std::uint32_t* dst) const;

    Layout layout_;
    bool swap_ = false;
    bool have_last_ = false;    // last_ is scaled into rows_ at this layout
    bool have_picture_ = false; // last_ holds a picture
    std::vector<Tap> across_, down_;
    int repeat_across_ = 0;             // > 0: the width is this many times the picture's
    std::vector<std::uint8_t> last_;    // the last picture, 640x400 RGBA
    std::vector<std::uint32_t> rows_;   // each picture row scaled across (blending across only)
    std::vector<std::uint8_t> blended_; // a blend of two picture rows (whole multiples across)
    std::vector<std::uint8_t> dirty_;   // picture rows changed in this update
};

} // namespace korvex::host
