// SPDX-License-Identifier: MIT
// The GIF recorder: what changed between frames, the colour tables, the
// carried centisecond delays, and the GIF stream they are written to.
#include "record/gif_recorder.h"

#include "record/gif_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvex::record {

namespace {

// Turns a series of timed pictures into GIF frames that hold just the changed rectangle. Each
// add() goes through check(), a diff() against the canvas and store(), which runs one frame
// behind: a frame waits in pending_ until the next changed picture, or finish(), gives its end
// time. The canvas exists in two forms, RGBA words and colour numbers with a palette, and
// canvas_indexed_ tells which is current. The indexed path also keeps per-row facts and the last
// mapping, which must be dropped whenever the numbers they came from change.
constexpr std::uint64_t NS_PER_CS = 10'000'000;
constexpr std::uint64_t MAX_DELAY_CS = 65535;

// The smallest GIF colour table (a power of two, at least 2) with n entries.
int table_bits(std::size_t n) {
    // Starts at 1 because a table has two entries at least. For n = 5 it goes 2, 4, 8 and gives 3;
    // n = 16 gives 4 and n = 17 gives 5.
    int bits = 1;
    while ((std::size_t{1} << bits) < n) ++bits;
    return bits;
}

// Reads the word byte by byte in memory order, so the result is 0xRRGGBB on a machine of either
// endianness. The fourth byte is dropped.
std::uint32_t rgb_of(std::uint32_t rgba_word) {
    std::uint8_t p[4];
    std::memcpy(p, &rgba_word, 4);
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

} // namespace

// The file and the writer of its blocks.
struct GifRecorder::Encoder {
    // Owned here until finish() closes it and sets it to null; the destructor closes it when a
    // recording is abandoned or its creation fails.
    std::FILE* out = nullptr;
    std::unique_ptr<GifWriter> gif;
    int global_bits = 0; // 0 until the screen descriptor is written
    ~Encoder() {
        if (out) std::fclose(out);
    }
};

GifRecorder::GifRecorder(std::filesystem::path file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height), enc_(std::make_unique<Encoder>()) {}

GifRecorder::~GifRecorder() = default;

Result<std::unique_ptr<GifRecorder>> GifRecorder::create(const std::filesystem::path& file,
                                                         int width, int height) {
    // The format stores widths and heights in 16 bits, which is where 65535 comes from.
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return Result<std::unique_ptr<GifRecorder>>::failure(
            "a recording cannot be " + std::to_string(width) + "x" + std::to_string(height));
    std::unique_ptr<GifRecorder> r(new GifRecorder(file, width, height));
    r->enc_->out = std::fopen(file.string().c_str(), "wb");
    if (!r->enc_->out)
        return Result<std::unique_ptr<GifRecorder>>::failure(
            "cannot write the recording '" + file.string() + "': " + std::strerror(errno));
    r->enc_->gif = std::make_unique<GifWriter>(r->enc_->out);
    // The zeros are never compared with a picture: the first add() overwrites the canvas before
    // its diff.
    r->canvas_.assign(static_cast<std::size_t>(width) * height, 0);
    return r;
}

// Rounds the time since the first frame, not a single delay. Frames at 0, 16,666,667, 33,333,333
// and 50,000,000 ns give 0, 2, 3 and 5, so the delays are 2, 1 and 2 and still add up to 5. t must
// not be before first_ns_, as the subtraction is unsigned.
std::uint64_t GifRecorder::centiseconds(std::uint64_t t) const {
    return (t - first_ns_ + NS_PER_CS / 2) / NS_PER_CS;
}

// Works in four steps: find the rectangle, number its colours as they appear, renumber them in
// ascending order, then copy the rectangle to the canvas. The canvas is written last, so a return
// of TooManyColours leaves it as it was.
GifRecorder::Change GifRecorder::diff(const std::uint32_t* pixels, Frame& out) {
    const std::size_t w = static_cast<std::size_t>(width_);
    auto row_of = [&](const std::vector<std::uint32_t>& v, int y) { return &v[y * w]; };
    int top = 0, bottom = height_ - 1;
    while (top < height_ && std::memcmp(row_of(canvas_, top), pixels + top * w, w * 4) == 0) ++top;
    // Past this point row top is known to differ, which is what stops the upward scan for bottom
    // without a bounds check.
    if (top == height_) return Change::None;
    while (std::memcmp(row_of(canvas_, bottom), pixels + bottom * w, w * 4) == 0) --bottom;
    // Each row is scanned just as far as the best edges so far, since pixels inside them cannot
    // widen the rectangle. An unchanged row in between leaves both edges as they are.
    int left = width_, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* a = row_of(canvas_, y);
        const std::uint32_t* b = pixels + y * w;
        int l = 0;
        while (l + 4 <= left && std::memcmp(a + l, b + l, 16) == 0) l += 4;
        while (l < left && a[l] == b[l]) ++l;
        left = std::min(left, l);
        int r = width_ - 1;
        while (r - 4 >= right && std::memcmp(a + r - 3, b + r - 3, 16) == 0) r -= 4;
        while (r > right && a[r] == b[r]) --r;
        right = std::max(right, r);
    }

    out.left = left;
    out.top = top;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    out.colours.clear();
    out.transparent = -1;

    // Colours in order of appearance first; sorted below.
    constexpr std::uint8_t UNCHANGED = 0xFF;
    std::array<std::uint32_t, 256> seen{};
    int count = 0;
    std::uint32_t last = 0;
    std::uint8_t last_index = 0;
    bool any_unchanged = false;
    std::uint8_t* dst = out.indices.data();
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* a = row_of(canvas_, y) + left;
        const std::uint32_t* b = pixels + y * w + left;
        for (int x = 0; x < out.width;) {
            // Four unchanged pixels at a time.
            if (x + 4 <= out.width && std::memcmp(a + x, b + x, 16) == 0) {
                std::memset(dst, UNCHANGED, 4);
                dst += 4;
                x += 4;
                any_unchanged = true;
                continue;
            }
            const std::uint32_t c = b[x];
            if (c == a[x]) {
                *dst++ = UNCHANGED;
                any_unchanged = true;
                ++x;
                continue;
            }
            // Runs of one colour skip the search. The test of count is needed because last starts
            // as 0, which could equal a real pixel before any colour has been entered.
            if (count == 0 || c != last) {
                int i = 0;
                while (i < count && seen[i] != c) ++i;
                if (i == count) {
                    // Indices stop at 254, so 255 stays free to mark unchanged pixels and there is
                    // room for a transparent entry in a table of 256.
                    if (count == 255) return Change::TooManyColours;
                    seen[count++] = c;
                }
                last = c;
                last_index = static_cast<std::uint8_t>(i);
            }
            *dst++ = last_index;
            ++x;
        }
    }

    // order lists old indices by ascending colour and remap is its inverse. If the colours
    // appeared as 30, 10, 20, order is 1, 2, 0 and remap is 2, 0, 1. Sorted tables let store() and
    // write_frame() find equal colour sets by comparing vectors, whatever order the pixels came
    // in.
    std::array<int, 256> order{};
    for (int i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.begin() + count,
              [&](int x, int y) { return rgb_of(seen[x]) < rgb_of(seen[y]); });
    std::array<std::uint8_t, 256> remap{};
    for (int i = 0; i < count; ++i) {
        remap[order[i]] = static_cast<std::uint8_t>(i);
        out.colours.push_back(rgb_of(seen[order[i]]));
    }
    if (any_unchanged) {
        // The transparent index directly follows the colours: 3 colours take 0 to 2 and it is 3.
        // With 255 colours it equals the marker already, so those pixels need no rewriting.
        out.transparent = count;
        remap[UNCHANGED] = static_cast<std::uint8_t>(count);
    }
    // When the colours already appeared in ascending order, the full remapping pass can be
    // skipped.
    bool identity = true;
    for (int i = 0; i < count && identity; ++i) identity = remap[i] == i;
    if (!identity) {
        for (std::uint8_t& v : out.indices) v = remap[v];
    } else if (any_unchanged && count != UNCHANGED) {
        // The colours are in order already: only the unchanged pixels' index moves.
        const auto transparent = static_cast<std::uint8_t>(count);
        for (std::uint8_t& v : out.indices) v = v == UNCHANGED ? transparent : v;
    }

    // Everything outside the rectangle compared equal, so copying the rectangle alone makes the
    // canvas match the picture.
    for (int y = top; y <= bottom; ++y)
        std::memcpy(&canvas_[y * w + left], pixels + y * w + left, out.width * 4);
    return Change::Some;
}

namespace {

// The bits of the colour numbers in a row.
std::uint32_t numbers_in(const std::uint8_t* row, std::size_t n) {
    // Numbers 0, 3 and 3 give 0x9, bits 0 and 3. The mask keeps the array index below 16 whatever
    // the byte holds.
    std::array<std::uint8_t, 16> seen{};
    for (std::size_t x = 0; x < n; ++x) seen[row[x] & 15] = 1;
    std::uint32_t m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<std::uint32_t>(seen[static_cast<std::size_t>(i)]) << i;
    return m;
}

// memcpy makes the load valid at any alignment. The words are compared just for equality, so byte
// order does not matter.
std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

} // namespace

// A pixel can change in two ways: its number changes, or its number stays and the palette entry
// behind it changes. The first pass finds each row's changed span and the numbers used there, the
// second writes the indices. canvas_indices_, canvas_colours_ and rows_ must describe the picture
// shown, so add() calls this only while canvas_indexed_ is set.
GifRecorder::Change GifRecorder::diff(const IndexedPicture& picture, Frame& out) {
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::array<std::uint32_t, 16>& was = canvas_colours_;
    const std::array<std::uint32_t, 16>& now = picture.colours;
    // The numbers whose colour changed: a pixel of one of them changed
    // where its number did not.
    std::uint32_t recoloured = 0;
    for (int i = 0; i < 16; ++i)
        if (was[static_cast<std::size_t>(i)] != now[static_cast<std::size_t>(i)])
            recoloured |= 1u << i;
    // For a pixel whose number went from a to b (a << 4 | b): the bit of b
    // if its colour changed, else 0.
    std::array<std::uint16_t, 256> changed_to{};
    // Going from 2 to 5 with different colours sets entry 0x25 to 1 << 5, or 32. Two numbers of
    // the same colour leave 0, since nothing visible changes; equal numbers whose colour changed
    // get their bit too.
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
            if (was[static_cast<std::size_t>(a)] != now[static_cast<std::size_t>(b)])
                changed_to[static_cast<std::size_t>(a << 4 | b)] =
                    static_cast<std::uint16_t>(1u << b);

    std::uint32_t used = 0; // the numbers of the changed pixels
    bool any_renumbered = false;
    int top = -1, bottom = -1, left = width_, right = -1;
    for (int y = 0; y < height_; ++y) {
        const std::size_t yi = static_cast<std::size_t>(y);
        Row& row = rows_[yi];
        const std::uint8_t* a = &canvas_indices_[yi * w];
        const std::uint8_t* b = &picture.indices[yi * w];
        // Rows outside changed_first to changed_end are taken to have the canvas's numbers without
        // a comparison. The range must therefore cover every row that differs, or its new pixels
        // would be missed.
        row.renumbered =
            y >= picture.changed_first && y < picture.changed_end && std::memcmp(a, b, w) != 0;
        row.left = -1;
        if (!row.renumbered) {
            // The same numbers: the pixels of the recoloured ones changed.
            if (recoloured == 0) continue;
            // A row's set of numbers is worked out when first needed and stays valid until
            // take_numbers() resets the row; the initial 0x10000 is above any 16-bit set.
            if (row.numbers > 0xFFFF) row.numbers = numbers_in(a, w);
            const std::uint32_t hit = row.numbers & recoloured;
            if (hit == 0) continue;
            used |= hit;
            // The span depends on the row's numbers and the set of recoloured ones, so it is
            // reused while both stay the same, as in a fade. Neither scan needs a bounds check:
            // hit is not 0, so the row holds at least one such pixel.
            if (row.span_for != recoloured) {
                int l = 0;
                while (!(recoloured >> (a[l] & 15) & 1)) ++l;
                int r = width_ - 1;
                while (!(recoloured >> (a[r] & 15) & 1)) --r;
                row.span_for = recoloured;
                row.span_left = l;
                row.span_right = r;
            }
            row.left = row.span_left;
            row.right = row.span_right;
        } else {
            any_renumbered = true;
            std::uint32_t hit = 0;
            int l = -1, r = -1;
            for (int x = 0; x < width_;) {
                // Equal numbers mean equal pixels only while no colour changed, so the jump of
                // eight is allowed just then.
                if (recoloured == 0 && x + 8 <= width_ && word_at(a + x) == word_at(b + x)) {
                    x += 8;
                    continue;
                }
                const std::uint32_t c =
                    changed_to[static_cast<std::size_t>((a[x] & 15) << 4 | (b[x] & 15))];
                if (c) {
                    if (l < 0) l = x;
                    r = x;
                    hit |= c;
                }
                ++x;
            }
            // The numbers moved between entries of equal colour: nothing to draw here, but the row
            // stays marked as renumbered so that take_numbers() copies it.
            if (l < 0) continue;
            used |= hit;
            row.left = l;
            row.right = r;
        }
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, row.left);
        right = std::max(right, row.right);
    }
    if (top < 0) {
        // Even with nothing visible to store, the new numbers and palette must be taken over,
        // because the next picture is compared with them.
        take_numbers(picture, any_renumbered);
        return Change::None;
    }

    // The changed pixels' colours, ascending, and each number's place among them.
    std::array<std::uint32_t, 16> colours{};
    int count = 0;
    for (int i = 0; i < 16; ++i)
        if (used >> i & 1) {
            const std::uint32_t c = rgb_of(now[static_cast<std::size_t>(i)]);
            // Two numbers may have the same colour; it is entered once and both get the same
            // place.
            if (std::find(colours.begin(), colours.begin() + count, c) == colours.begin() + count)
                colours[static_cast<std::size_t>(count++)] = c;
        }
    std::sort(colours.begin(), colours.begin() + count);
    // With the colours 0x202020 and 0x808080 the places are 0 and 1, and unchanged is 2. A colour
    // missing from the list gets some place as well, but no pixel looks it up: every changed
    // pixel's number is in used.
    std::array<std::uint8_t, 16> place{};
    for (int i = 0; i < 16; ++i)
        place[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::lower_bound(colours.begin(), colours.begin() + count,
                                                       rgb_of(now[static_cast<std::size_t>(i)])) -
                                      colours.begin());
    const auto unchanged = static_cast<std::uint8_t>(count);
    // A pixel of unchanged number a; one whose number went from a to b.
    std::array<std::uint8_t, 16> same_number{};
    for (int i = 0; i < 16; ++i)
        same_number[static_cast<std::size_t>(i)] =
            recoloured >> i & 1 ? place[static_cast<std::size_t>(i)] : unchanged;
    std::array<std::uint8_t, 256> new_number{};
    for (int k = 0; k < 256; ++k)
        new_number[static_cast<std::size_t>(k)] = changed_to[static_cast<std::size_t>(k)]
                                                      ? place[static_cast<std::size_t>(k & 15)]
                                                      : unchanged;

    out.left = left;
    out.top = top;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.colours.assign(colours.begin(), colours.begin() + count);
    const std::size_t area = static_cast<std::size_t>(out.width) * out.height;
    // Only recoloured: the numbers of a picture recoloured the same way
    // over the same rectangle (a fade's steps) are those of the last one.
    Mapped& m = mapped_;
    // take_numbers() clears valid when any row is renumbered, so the saved indices still belong to
    // the canvas's numbers. The same rectangle and the same mapping must then give the same
    // indices, and just the colour table differs.
    if (!any_renumbered && m.valid && m.left == left && m.top == top && m.width == out.width &&
        m.height == out.height && m.same_number == same_number) {
        out.indices = m.indices;
        out.transparent = m.any_unchanged ? count : -1;
        // No row was renumbered, so the palette is all of the canvas that has to move on.
        canvas_colours_ = now;
        return Change::Some;
    }

    out.indices.resize(area);
    bool any_unchanged = false;
    std::uint8_t* dst = out.indices.data();
    for (int y = top; y <= bottom; ++y, dst += out.width) {
        const std::size_t yi = static_cast<std::size_t>(y);
        const Row& row = rows_[yi];
        const std::uint8_t* a = &canvas_indices_[yi * w + static_cast<std::size_t>(left)];
        const std::uint8_t* b = &picture.indices[yi * w + static_cast<std::size_t>(left)];
        // This row lies between changed ones but has no visible change itself, so it is wholly
        // transparent.
        if (row.left < 0) {
            std::memset(dst, unchanged, static_cast<std::size_t>(out.width));
            any_unchanged = true;
            continue;
        }
        // A span narrower than the rectangle proves there is an unchanged pixel, which often saves
        // the search through all indices below.
        if (row.left > left || row.right < right) any_unchanged = true;
        if (!row.renumbered) {
            for (int x = 0; x < out.width; ++x) dst[x] = same_number[a[x] & 15];
        } else {
            for (int x = 0; x < out.width;) {
                if (recoloured == 0 && x + 8 <= out.width && word_at(a + x) == word_at(b + x)) {
                    std::memset(dst + x, unchanged, 8);
                    x += 8;
                    continue;
                }
                dst[x] = new_number[static_cast<std::size_t>((a[x] & 15) << 4 | (b[x] & 15))];
                ++x;
            }
        }
    }
    if (!any_unchanged) any_unchanged = std::memchr(out.indices.data(), unchanged, area);
    out.transparent = any_unchanged ? count : -1;
    // Has to follow the loop above, which reads the old numbers from canvas_indices_ and the marks
    // in rows_; this call overwrites both.
    take_numbers(picture, any_renumbered);
    // Saved just for pure recolouring, as after a renumbering the indices also depend on the
    // numbers that were replaced.
    if (!any_renumbered) {
        m.valid = true;
        m.left = left;
        m.top = top;
        m.width = out.width;
        m.height = out.height;
        m.same_number = same_number;
        m.indices = out.indices;
        m.any_unchanged = any_unchanged;
    }
    return Change::Some;
}

// The viewer now shows the picture: its numbers become the canvas's.
void GifRecorder::take_numbers(const IndexedPicture& picture, bool any_renumbered) {
    canvas_colours_ = picture.colours;
    if (!any_renumbered) return;
    // The saved indices were made from the old numbers.
    mapped_.valid = false;
    const std::size_t w = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::size_t yi = static_cast<std::size_t>(y);
        Row& row = rows_[yi];
        if (!row.renumbered) continue;
        std::memcpy(&canvas_indices_[yi * w], &picture.indices[yi * w], w);
        // Forgets the row's set of numbers and its span, both derived from the numbers just
        // replaced.
        row = Row{};
    }
}

// Called before add() changes anything, so a refused picture leaves the canvas and the counts
// alone. Equal start times are accepted.
Status GifRecorder::check(int width, int height, std::uint64_t start_ns) const {
    if (finished_) return Status::failure("the recording '" + file_.string() + "' is finished");
    if (width != width_ || height != height_)
        return Status::failure("a picture of another size cannot go into the recording '" +
                               file_.string() + "'");
    if (stats_.frames_given > 0 && start_ns < pending_.start_ns)
        return Status::failure("frames out of order in the recording '" + file_.string() + "'");
    return {};
}

// Brings the RGBA canvas up to date when an RGBA picture follows indexed ones; without it diff()
// would compare with an older picture. Clearing the flag sends the next indexed picture through
// RGBA again.
void GifRecorder::draw_canvas() {
    for (std::size_t i = 0; i < canvas_.size(); ++i)
        canvas_[i] = canvas_colours_[canvas_indices_[i]];
    canvas_indexed_ = false;
}

Status GifRecorder::add(const RgbaImage& image, std::uint64_t start_ns) {
    if (const Status s = check(image.width, image.height, start_ns); !s) return s;
    if (canvas_indexed_) draw_canvas();
    ++stats_.frames_given;
    std::vector<std::uint32_t>& pixels = scratch_;
    pixels.resize(canvas_.size());
    // Needs width times height pixels of four bytes in the image; check() has compared the
    // dimensions, not the length of the pixel data.
    std::memcpy(pixels.data(), image.pixels.data(), pixels.size() * 4);

    const bool first = stats_.frames_given == 1;
    if (first) {
        first_ns_ = start_ns;
        // Nothing is shown yet: make every pixel differ from the canvas, so
        // the first frame is whole and has no transparent pixels.
        for (std::size_t i = 0; i < canvas_.size(); ++i) canvas_[i] = ~pixels[i];
    }

    Frame f;
    f.start_ns = start_ns;
    const Change change = diff(pixels.data(), f);
    return store(std::move(f), change, first);
}

Status GifRecorder::add(const IndexedPicture& picture, std::uint64_t start_ns) {
    if (const Status s = check(picture.width, picture.height, start_ns); !s) return s;
    const bool first = stats_.frames_given == 0;
    // With sixteen colours at most, this detour cannot end in TooManyColours.
    if (first || !canvas_indexed_) {
        // The canvas is in RGBA: this picture goes the same way, and the
        // canvas is then this picture, as colour numbers too.
        scratch_.resize(canvas_.size());
        for (std::size_t i = 0; i < scratch_.size(); ++i)
            scratch_[i] = picture.colours[picture.indices[i] & 15];
        ++stats_.frames_given;
        if (first) {
            first_ns_ = start_ns;
            for (std::size_t i = 0; i < canvas_.size(); ++i) canvas_[i] = ~scratch_[i];
        }
        Frame f;
        f.start_ns = start_ns;
        const Change change = diff(scratch_.data(), f);
        const Status s = store(std::move(f), change, first);
        // On failure canvas_indexed_ stays false, so the number canvas is not relied on before it
        // has been filled.
        if (!s) return s;
        canvas_indices_ = picture.indices;
        canvas_colours_ = picture.colours;
        // Fresh rows have no known numbers or spans, as those of an earlier indexed stretch no
        // longer apply.
        rows_.assign(static_cast<std::size_t>(height_), Row{});
        mapped_.valid = false;
        canvas_indexed_ = true;
        return s;
    }
    ++stats_.frames_given;
    Frame f;
    f.start_ns = start_ns;
    const Change change = diff(picture, f);
    // Never the first picture here, since that one takes the branch above.
    return store(std::move(f), change, false);
}

// Keeps f as the pending frame and writes the one before it, whose end is f's start.
Status GifRecorder::store(Frame&& f, Change change, bool first) {
    const std::uint64_t start_ns = f.start_ns;
    switch (change) {
    case Change::None:
        // Nothing is written and pending_ keeps its start time, so its delay grows until a picture
        // differs.
        return {}; // the frame shown goes on
    case Change::TooManyColours:
        return Status::failure("a picture of more than 255 colours cannot go into the "
                               "recording '" +
                               file_.string() + "'");
    case Change::Some:
        break;
    }

    if (first) {
        // The first frame's colours are the global table, with a spare slot
        // for the transparent index of the frames that use it.
        global_ = f.colours;
        // 16 colours need 17 entries with the spare one, hence 5 bits and a table of 32.
        const int bits = table_bits(global_.size() + 1);
        enc_->gif->screen(width_, height_, global_, bits);
        enc_->global_bits = bits;
        enc_->gif->loop_forever();
        if (enc_->gif->failed())
            return Status::failure("cannot write the recording '" + file_.string() +
                                   "': " + std::strerror(errno));
    } else {
        // Must come before pending_ is replaced, as it writes the old one.
        if (const Status s = write_pending(start_ns); !s) return s;
    }
    pending_ = std::move(f);
    have_pending_ = true;
    return {};
}

// Subtracts two rounded times instead of rounding the difference, so one frame's end is exactly
// the next one's start. The pending mark is cleared even if writing fails, so finish() does not
// write the frame twice.
Status GifRecorder::write_pending(std::uint64_t end_ns) {
    const std::uint64_t delay = centiseconds(end_ns) - centiseconds(pending_.start_ns);
    const Status s = write_frame(pending_, delay);
    have_pending_ = false;
    return s;
}

Status GifRecorder::write_frame(Frame& f, std::uint64_t delay_cs) {
    GifWriter& gif = *enc_->gif;
    const int spare = static_cast<int>(global_.size()); // transparent in the global table
    const std::uint64_t first = std::min(delay_cs, MAX_DELAY_CS);
    // The global table serves if the colours are identical and the transparent index, if any, is
    // the spare slot. With 5 global colours that is index 5; since an equal colour list has the
    // same length, diff() gives that very index.
    const bool global = f.colours == global_ && (f.transparent < 0 || f.transparent == spare);
    gif.control(static_cast<int>(first), f.transparent);
    // A local table counts the transparent entry too: 4 colours and a transparent index make 5
    // entries and 3 bits.
    const int bits =
        global ? enc_->global_bits : table_bits(f.colours.size() + (f.transparent >= 0 ? 1 : 0));
    gif.image(f.left, f.top, f.width, f.height, !global, f.colours, bits, f.indices);
    ++stats_.frames_stored;
    stats_.duration_cs += first;

    // The rest of a long delay on empty frames.
    for (std::uint64_t rest = delay_cs - first; rest > 0;) {
        const std::uint64_t d = std::min(rest, MAX_DELAY_CS);
        const std::uint8_t pixel = static_cast<std::uint8_t>(spare);
        gif.control(static_cast<int>(d), spare);
        gif.image(0, 0, 1, 1, false, {}, enc_->global_bits, {&pixel, 1});
        stats_.duration_cs += d;
        rest -= d;
    }
    stats_.bytes = gif.bytes();
    if (gif.failed())
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

// A repeated call returns success without touching the file. The flag is set before any work, so a
// failed finish() also ends the recording.
Status GifRecorder::finish(std::uint64_t end_ns) {
    if (finished_) return {};
    finished_ = true;
    if (stats_.frames_given == 0)
        return Status::failure("the recording '" + file_.string() + "' has no frame");
    if (have_pending_) {
        // Gives the last frame a delay of 0 instead of letting the unsigned difference wrap to a
        // huge one.
        if (end_ns < pending_.start_ns) end_ns = pending_.start_ns;
        if (const Status s = write_pending(end_ns); !s) return s;
    }
    enc_->gif->trailer();
    stats_.bytes = enc_->gif->bytes();
    // fclose() flushes what is still buffered, so a full disk may show up here first; its result
    // decides whether the file is complete.
    const bool closed = std::fclose(enc_->out) == 0;
    // Keeps the destructor of Encoder from closing the stream a second time.
    enc_->out = nullptr;
    if (!closed || enc_->gif->failed())
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

} // namespace korvex::record
