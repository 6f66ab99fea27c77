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

constexpr std::uint64_t NS_PER_CS = 10'000'000;
constexpr std::uint64_t MAX_DELAY_CS = 65535;

// The smallest GIF colour table (a power of two, at least 2) with n entries.
int table_bits(std::size_t n) {
    int bits = 1;
    while ((std::size_t{1} << bits) < n) ++bits;
    return bits;
}

std::uint32_t rgb_of(std::uint32_t rgba_word) {
    std::uint8_t p[4];
    std::memcpy(p, &rgba_word, 4);
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

} // namespace

// The file and the writer of its blocks.
struct GifRecorder::Encoder {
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
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return Result<std::unique_ptr<GifRecorder>>::failure(
            "a recording cannot be " + std::to_string(width) + "x" + std::to_string(height));
    std::unique_ptr<GifRecorder> r(new GifRecorder(file, width, height));
    r->enc_->out = std::fopen(file.string().c_str(), "wb");
    if (!r->enc_->out)
        return Result<std::unique_ptr<GifRecorder>>::failure(
            "cannot write the recording '" + file.string() + "': " + std::strerror(errno));
    r->enc_->gif = std::make_unique<GifWriter>(r->enc_->out);
    r->canvas_.assign(static_cast<std::size_t>(width) * height, 0);
    return r;
}

std::uint64_t GifRecorder::centiseconds(std::uint64_t t) const {
    return (t - first_ns_ + NS_PER_CS / 2) / NS_PER_CS;
}

GifRecorder::Change GifRecorder::diff(const std::uint32_t* pixels, Frame& out) {
    const std::size_t w = static_cast<std::size_t>(width_);
    auto row_of = [&](const std::vector<std::uint32_t>& v, int y) { return &v[y * w]; };
    int top = 0, bottom = height_ - 1;
    while (top < height_ && std::memcmp(row_of(canvas_, top), pixels + top * w, w * 4) == 0) ++top;
    if (top == height_) return Change::None;
    while (std::memcmp(row_of(canvas_, bottom), pixels + bottom * w, w * 4) == 0) --bottom;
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
            if (count == 0 || c != last) {
                int i = 0;
                while (i < count && seen[i] != c) ++i;
                if (i == count) {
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
        out.transparent = count;
        remap[UNCHANGED] = static_cast<std::uint8_t>(count);
    }
    bool identity = true;
    for (int i = 0; i < count && identity; ++i) identity = remap[i] == i;
    if (!identity) {
        for (std::uint8_t& v : out.indices) v = remap[v];
    } else if (any_unchanged && count != UNCHANGED) {
        // The colours are in order already: only the unchanged pixels' index moves.
        const auto transparent = static_cast<std::uint8_t>(count);
        for (std::uint8_t& v : out.indices) v = v == UNCHANGED ? transparent : v;
    }

    for (int y = top; y <= bottom; ++y)
        std::memcpy(&canvas_[y * w + left], pixels + y * w + left, out.width * 4);
    return Change::Some;
}

Status GifRecorder::add(const RgbaImage& image, std::uint64_t start_ns) {
    if (finished_) return Status::failure("the recording '" + file_.string() + "' is finished");
    if (image.width != width_ || image.height != height_)
        return Status::failure("a picture of another size cannot go into the recording '" +
                               file_.string() + "'");
    ++stats_.frames_given;
    std::vector<std::uint32_t>& pixels = scratch_;
    pixels.resize(canvas_.size());
    std::memcpy(pixels.data(), image.pixels.data(), pixels.size() * 4);

    const bool first = stats_.frames_given == 1;
    if (first) {
        first_ns_ = start_ns;
        // Nothing is shown yet: make every pixel differ from the canvas, so
        // the first frame is whole and has no transparent pixels.
        for (std::size_t i = 0; i < canvas_.size(); ++i) canvas_[i] = ~pixels[i];
    } else if (start_ns < pending_.start_ns) {
        return Status::failure("frames out of order in the recording '" + file_.string() + "'");
    }

    Frame f;
    f.start_ns = start_ns;
    switch (diff(pixels.data(), f)) {
    case Change::None:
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
        const int bits = table_bits(global_.size() + 1);
        enc_->gif->screen(width_, height_, global_, bits);
        enc_->global_bits = bits;
        enc_->gif->loop_forever();
        if (enc_->gif->failed())
            return Status::failure("cannot write the recording '" + file_.string() +
                                   "': " + std::strerror(errno));
    } else {
        if (const Status s = write_pending(start_ns); !s) return s;
    }
    pending_ = std::move(f);
    have_pending_ = true;
    return {};
}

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
    const bool global = f.colours == global_ && (f.transparent < 0 || f.transparent == spare);
    gif.control(static_cast<int>(first), f.transparent);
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

Status GifRecorder::finish(std::uint64_t end_ns) {
    if (finished_) return {};
    finished_ = true;
    if (stats_.frames_given == 0)
        return Status::failure("the recording '" + file_.string() + "' has no frame");
    if (have_pending_) {
        if (end_ns < pending_.start_ns) end_ns = pending_.start_ns;
        if (const Status s = write_pending(end_ns); !s) return s;
    }
    enc_->gif->trailer();
    stats_.bytes = enc_->gif->bytes();
    const bool closed = std::fclose(enc_->out) == 0;
    enc_->out = nullptr;
    if (!closed || enc_->gif->failed())
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

} // namespace korvex::record
