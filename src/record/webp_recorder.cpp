// SPDX-License-Identifier: MIT
// The WebP recorder: the rectangles that changed, at their millisecond
// times, coded lossless (webp_lossless.h) into the file's chunks as they
// come.
#include "record/webp_recorder.h"

#include "record/webp_lossless.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace korvex::record {

namespace {

constexpr std::uint64_t NS_PER_MS = 1'000'000;
// Times are kept as ints of milliseconds: about 24 days.
constexpr std::uint64_t MAX_MS = std::numeric_limits<int>::max();
// The largest width or height of a WebP.
constexpr int MAX_DIMENSION = 16383;

} // namespace

// The file, the pictures as colour numbers, and the last frame until its
// duration is known.
struct WebpRecorder::Encoder {
    std::FILE* out = nullptr;
    // Rows [dirty_first, dirty_end) hold every number that may differ
    // between the canvas and the pending picture.
    int dirty_first = 0, dirty_end = 1 << 30;
    bool buffered = false;            // the file is written at the end, from memory
    std::vector<std::uint8_t> memory; // (then) the file so far
    ~Encoder() {
        if (out) std::fclose(out);
    }
    // A picture as colour numbers and their colours (RGBA words, as an
    // RgbaImage's pixels), at most 256.
    struct Picture {
        std::vector<std::uint8_t> numbers;
        std::vector<std::uint32_t> colours;
    };
    Picture canvas;   // what the viewer shows once the frames written are shown
    Picture pending;  // the picture given last (a frame yet to be made while have_pending_)
    Picture incoming; // the picture being given
    bool have_canvas = false;
    // The last frame, coded, waiting for its duration.
    struct Held {
        bool valid = false;
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint8_t> data;
        std::uint64_t start_ms = 0;
        std::uint32_t corner = 0; // pixel (0, 0) once it is shown, ARGB
        bool blend = false;       // drawn over the canvas through its transparent pixels
    } held;
    bool any_alpha = false; // a frame with transparent pixels
    LosslessCoder coder;
    LosslessCoder corner_coder; // for the frames that carry a long one on
    bool try_unblended = true;  // Effort::Smallest: each rectangle coded both ways
    // Each canvas row's colour numbers, a bit each, when at most 16.
    std::vector<std::uint32_t> row_numbers;
    std::vector<std::uint8_t> renumbered; // the rows whose numbers the frame being made changes
    struct Span {
        std::uint32_t recoloured = 0; // the numbers recoloured (0: none kept)
        int left = 0, right = 0;
    };
    std::vector<Span> spans; // each canvas row's span of pixels of those numbers
    // The last frame when it was only recoloured: its rectangle and each
    // number's palette entry (its numbers those of the canvas since).
    struct Recolour {
        bool valid = false;
        int left = 0, top = 0, width = 0, height = 0;
        std::array<std::uint8_t, 16> entry{};
    } recolour;
    std::vector<std::uint8_t> slots;         // the rectangle's numbers as palette entries
    std::vector<std::uint8_t> other;         // the rectangle coded the other way
    std::array<std::uint8_t, 256> entries{}; // slots' values as palette entries, if use_entries
    bool use_entries = false;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> one; // a 1x1 frame's data
};

WebpRecorder::WebpRecorder(std::filesystem::path file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height), enc_(std::make_unique<Encoder>()) {}

WebpRecorder::~WebpRecorder() = default;

namespace {

void put24(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x >> 16));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put24(v, x);
    v.push_back(static_cast<std::uint8_t>(x >> 24));
}
void put_tag(std::vector<std::uint8_t>& v, const char* tag) {
    v.insert(v.end(), tag, tag + 4);
}

// An RGBA word (R, G, B, A bytes in memory order) as ARGB.
std::uint32_t argb_of(std::uint32_t rgba_word) {
    std::uint8_t p[4];
    std::memcpy(p, &rgba_word, 4);
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

constexpr std::uint32_t UNKNOWN_NUMBERS = 0x10000;

// The colour numbers (below 16) in a row, a bit each.
std::uint32_t numbers_in(const std::uint8_t* row, std::size_t n) {
    std::array<std::uint8_t, 16> in{};
    for (std::size_t x = 0; x < n; ++x) in[row[x] & 15] = 1;
    std::uint32_t m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<std::uint32_t>(in[static_cast<std::size_t>(i)]) << i;
    return m;
}

// The longest a frame of the file lasts: 24 bits of milliseconds.
constexpr std::uint64_t MAX_FRAME_MS = 0xFFFFFF;

} // namespace

Result<std::unique_ptr<WebpRecorder>> WebpRecorder::create(const std::filesystem::path& file,
                                                           int width, int height, Effort effort) {
    using R = Result<std::unique_ptr<WebpRecorder>>;
    if (width < 1 || height < 1 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return R::failure("a recording cannot be " + std::to_string(width) + "x" +
                          std::to_string(height));
    std::unique_ptr<WebpRecorder> r(new WebpRecorder(file, width, height));
    Encoder& e = *r->enc_;
    e.try_unblended = effort == Effort::Smallest;
    e.out = std::fopen(file.string().c_str(), "wb");
    if (!e.out)
        return R::failure("cannot write the recording '" + file.string() +
                          "': " + std::strerror(errno));
    // RIFF (its size written at the end), VP8X: an animation (and whether a
    // frame has transparent pixels, written at the end), the canvas; ANIM:
    // black behind, loop for ever.
    std::vector<std::uint8_t> head;
    put_tag(head, "RIFF");
    put32(head, 0);
    put_tag(head, "WEBP");
    put_tag(head, "VP8X");
    put32(head, 10);
    put32(head, 0x02);
    put24(head, static_cast<std::uint32_t>(width - 1));
    put24(head, static_cast<std::uint32_t>(height - 1));
    put_tag(head, "ANIM");
    put32(head, 6);
    put32(head, 0xFF000000); // blue, green, red, alpha
    head.push_back(0);
    head.push_back(0);
    // A file that cannot be written back into (a pipe) gets the whole
    // recording at the end instead.
    e.buffered = std::fseek(e.out, 0, SEEK_END) != 0;
    if (e.buffered)
        e.memory = head;
    else if (std::fwrite(head.data(), 1, head.size(), e.out) != head.size())
        return R::failure("cannot write the recording '" + file.string() +
                          "': " + std::strerror(errno));
    r->stats_.bytes = head.size();
    return r;
}

std::uint64_t WebpRecorder::milliseconds(std::uint64_t t) const {
    return (t - first_ns_ + NS_PER_MS / 2) / NS_PER_MS;
}

Status WebpRecorder::check(int width, int height, std::uint64_t start_ns) const {
    if (finished_) return Status::failure("the recording '" + file_.string() + "' is finished");
    if (width != width_ || height != height_)
        return Status::failure("a picture of another size cannot go into the recording '" +
                               file_.string() + "'");
    if (stats_.frames_given > 0 && start_ns < last_ns_)
        return Status::failure("frames out of order in the recording '" + file_.string() + "'");
    if (stats_.frames_given > 0 && milliseconds(start_ns) > MAX_MS)
        return Status::failure("the recording '" + file_.string() + "' is too long");
    return {};
}

Status WebpRecorder::add(const RgbaImage& image, std::uint64_t start_ns) {
    if (const Status s = check(image.width, image.height, start_ns); !s) return s;
    {
        // Colour numbers in order of appearance.
        Encoder::Picture& p = enc_->incoming;
        p.numbers.resize(static_cast<std::size_t>(width_) * height_);
        p.colours.clear();
        std::uint32_t last = 0;
        std::uint8_t last_number = 0;
        const std::uint8_t* px = image.pixels.data();
        for (std::size_t i = 0; i < p.numbers.size(); ++i, px += 4) {
            std::uint32_t c;
            std::memcpy(&c, px, 4);
            if (p.colours.empty() || c != last) {
                auto at = std::find(p.colours.begin(), p.colours.end(), c);
                if (at == p.colours.end()) {
                    if (p.colours.size() == 256)
                        return Status::failure("a picture of more than 256 colours cannot go "
                                               "into the recording '" +
                                               file_.string() + "'");
                    p.colours.push_back(c);
                    at = p.colours.end() - 1;
                }
                last = c;
                last_number = static_cast<std::uint8_t>(at - p.colours.begin());
            }
            p.numbers[i] = last_number;
        }
        return take(start_ns, false, 0, height_);
    }
}

Status WebpRecorder::add(const IndexedPicture& picture, std::uint64_t start_ns) {
    if (const Status s = check(picture.width, picture.height, start_ns); !s) return s;
    // Only these rows can differ from the picture given before (pending).
    const int first_row = std::clamp(picture.changed_first, 0, height_);
    const int end_row = std::clamp(picture.changed_end, first_row, height_);
    const std::size_t w = static_cast<std::size_t>(width_);
    const Encoder::Picture& given = enc_->pending;
    if (stats_.frames_given > 0 && given.colours.size() == 16 &&
        std::equal(picture.colours.begin(), picture.colours.end(), given.colours.begin()) &&
        std::memcmp(&picture.indices[static_cast<std::size_t>(first_row) * w],
                    &given.numbers[static_cast<std::size_t>(first_row) * w],
                    static_cast<std::size_t>(end_row - first_row) * w) == 0) {
        ++stats_.frames_given;
        last_ns_ = start_ns;
        return {}; // the frame shown goes on
    }
    Encoder::Picture& p = enc_->incoming;
    p.numbers = picture.indices;
    p.colours.assign(picture.colours.begin(), picture.colours.end());
    return take(start_ns, true, first_row, end_row);
}

// The picture in enc_->incoming, given at start_ns, its numbers those of
// the picture given before outside rows [first_row, end_row).
Status WebpRecorder::take(std::uint64_t start_ns, bool compared, int first_row, int end_row) {
    Encoder& o = *enc_;
    const bool first = stats_.frames_given == 0;
    if (first) first_ns_ = start_ns;
    ++stats_.frames_given;
    last_ns_ = start_ns;
    if (!first && !compared && o.incoming.colours == o.pending.colours &&
        o.incoming.numbers == o.pending.numbers)
        return {}; // the frame shown goes on
    const std::uint64_t ms = milliseconds(start_ns);
    // The picture before becomes a frame once this one starts in a later
    // millisecond. (A pending picture of the same millisecond is never
    // seen: replaced.)
    if (have_pending_ && ms > pending_ms_)
        if (const Status s = make_frame(); !s) return s;
    // What may differ from the canvas: the rows changed since it was made.
    if (end_row > first_row) {
        if (o.dirty_end <= o.dirty_first) {
            o.dirty_first = first_row;
            o.dirty_end = end_row;
        } else {
            o.dirty_first = std::min(o.dirty_first, first_row);
            o.dirty_end = std::max(o.dirty_end, end_row);
        }
    }
    std::swap(o.pending, o.incoming);
    pending_ms_ = ms;
    have_pending_ = true;
    return {};
}

// The pending picture's changed rectangle, coded and held until the next
// frame's start (its end) is known; the frame held before it written.
Status WebpRecorder::make_frame() {
    Encoder& o = *enc_;
    have_pending_ = false;
    const Encoder::Picture& now = o.pending;
    const std::size_t w = static_cast<std::size_t>(width_);
    int top = -1, bottom = -1, left = width_, right = -1;
    // Numbers of the same number in both whose colour changed.
    std::array<std::uint8_t, 256> recoloured{};
    bool any_renumbered = !o.have_canvas;
    if (!o.have_canvas) {
        o.row_numbers.assign(static_cast<std::size_t>(height_), UNKNOWN_NUMBERS);
        o.renumbered.assign(static_cast<std::size_t>(height_), 0);
        o.spans.assign(static_cast<std::size_t>(height_), {});
        top = 0;
        bottom = height_ - 1;
        left = 0;
        right = width_ - 1;
    } else {
        const Encoder::Picture& was = o.canvas;
        bool any_recoloured = false;
        for (std::size_t i = 0; i < std::min(was.colours.size(), now.colours.size()); ++i)
            any_recoloured |= recoloured[i] = was.colours[i] != now.colours[i];
        for (std::size_t i = std::min(was.colours.size(), now.colours.size()); i < 256; ++i)
            recoloured[i] = 1;
        const bool small = was.colours.size() <= 16 && now.colours.size() <= 16;
        std::uint32_t recoloured16 = 0;
        for (int n = 0; n < 16; ++n)
            if (recoloured[static_cast<std::size_t>(n)]) recoloured16 |= 1u << n;
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* a = &was.numbers[static_cast<std::size_t>(y) * w];
            const std::uint8_t* b = &now.numbers[static_cast<std::size_t>(y) * w];
            int l = 0, r = width_ - 1;
            if (y < o.dirty_first || y >= o.dirty_end || std::memcmp(a, b, w) == 0) {
                if (!any_recoloured) continue;
                if (small) {
                    // None of the row's numbers recoloured: nothing to look for.
                    std::uint32_t& m = o.row_numbers[static_cast<std::size_t>(y)];
                    if (m == UNKNOWN_NUMBERS) m = numbers_in(a, w);
                    if ((m & recoloured16) == 0) continue;
                }
                // The span of the row's recoloured pixels, kept for the
                // next step recolouring the same numbers.
                Encoder::Span& span = o.spans[static_cast<std::size_t>(y)];
                if (small && span.recoloured == recoloured16) {
                    l = span.left;
                    r = span.right;
                } else {
                    while (l < width_ && !recoloured[a[l]]) ++l;
                    if (l == width_) continue;
                    while (!recoloured[a[r]]) --r;
                    if (small) span = {recoloured16, l, r};
                }
            } else {
                any_renumbered = true;
                o.row_numbers[static_cast<std::size_t>(y)] = UNKNOWN_NUMBERS;
                o.spans[static_cast<std::size_t>(y)] = {};
                o.renumbered[static_cast<std::size_t>(y)] = 1;
                auto differs = [&](int x) { return was.colours[a[x]] != now.colours[b[x]]; };
                if (!any_recoloured) {
                    // Equal numbers are equal colours: past the equal words first.
                    while (l + 8 <= width_ && std::memcmp(a + l, b + l, 8) == 0) l += 8;
                    while (r - 8 >= l && std::memcmp(a + r - 7, b + r - 7, 8) == 0) r -= 8;
                }
                while (l < width_ && !differs(l)) ++l;
                if (l == width_) continue;
                while (!differs(r)) --r;
            }
            if (top < 0) top = y;
            bottom = y;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        if (top < 0) return {}; // as shown: the frame before lasts longer
    }
    // Frames start at even offsets.
    left &= ~7;
    top &= ~1;
    const int fw = right - left + 1, fh = bottom - top + 1;

    constexpr std::uint8_t UNCHANGED = 0xFF;
    bool any_unchanged = false;
    bool again = false;
    // Transparent pixels stand for unchanged ones only where every colour is opaque.
    bool opaque = true;
    for (const std::uint32_t c : now.colours) opaque &= argb_of(c) >> 24 == 0xFF;
    // (Or, not blended, the number each shows now.)
    // Nothing recoloured and no two numbers of one colour: a pixel changed
    // where its number did.
    bool numbers_are_colours = o.have_canvas && o.canvas.colours == now.colours;
    for (std::size_t i = 0; i < now.colours.size() && numbers_are_colours; ++i)
        for (std::size_t k = i + 1; k < now.colours.size() && numbers_are_colours; ++k)
            numbers_are_colours = now.colours[i] != now.colours[k];
    std::size_t unchanged_pixels = 0;
    auto rectangle = [&](bool blend) {
        // The rectangle's pixels: the number each shows now where it changed,
        // UNCHANGED where the frame before shows through (a transparent pixel,
        // the frame blended over the canvas).
        o.slots.resize(static_cast<std::size_t>(fw) * fh);
        std::array<std::uint8_t, 256> seen{};
        for (int y = 0; y < fh; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(top + y) * w + static_cast<std::size_t>(left);
            const std::uint8_t* b = &now.numbers[at];
            std::uint8_t* dst = &o.slots[static_cast<std::size_t>(y) * fw];
            if (!blend) {
                std::memcpy(dst, b, static_cast<std::size_t>(fw));
                continue;
            }
            const std::uint8_t* a = &o.canvas.numbers[at];
            const std::uint32_t* was_colour = o.canvas.colours.data();
            const std::uint32_t* now_colour = now.colours.data();
            if (std::memcmp(a, b, static_cast<std::size_t>(fw)) == 0) {
                for (int x = 0; x < fw; ++x) dst[x] = recoloured[b[x]] ? b[x] : UNCHANGED;
            } else if (numbers_are_colours) {
                for (int x = 0; x < fw; ++x) dst[x] = a[x] == b[x] ? UNCHANGED : b[x];
            } else {
                for (int x = 0; x < fw; ++x)
                    dst[x] = was_colour[a[x]] != now_colour[b[x]] ? b[x] : UNCHANGED;
            }
        }
        // Which values occur (a word like the one before adds none), and how
        // many pixels are unchanged.
        const std::uint8_t* v = o.slots.data();
        const std::size_t area = o.slots.size();
        std::size_t i = 0;
        for (std::uint64_t before = 0; i + 8 <= area; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, v + i, 8);
            if (word == before && i > 0) continue;
            before = word;
            for (int k = 0; k < 8; ++k) seen[v[i + static_cast<std::size_t>(k)]] = 1;
        }
        for (; i < area; ++i) seen[v[i]] = 1;
        std::size_t unchanged = 0;
        if (blend && seen[UNCHANGED])
            for (std::size_t k = 0; k < area; ++k) unchanged += v[k] == UNCHANGED;
        const bool shows_through = unchanged > 0;
        unchanged_pixels = unchanged;
        // The numbers used as entries of a palette of their colours, the
        // transparent one last.
        std::array<std::uint8_t, 256> slot{};
        o.palette.clear();
        bool identity = true;
        // (Numbers of one colour are one entry: a fade's first steps are a
        // few colours.)
        for (int n = 0; n < (blend ? 255 : 256); ++n)
            if (seen[static_cast<std::size_t>(n)]) {
                const std::uint32_t c = argb_of(now.colours[static_cast<std::size_t>(n)]);
                const auto at = std::find(o.palette.begin(), o.palette.end(), c);
                slot[static_cast<std::size_t>(n)] =
                    static_cast<std::uint8_t>(at - o.palette.begin());
                if (at == o.palette.end()) o.palette.push_back(c);
                identity &= slot[static_cast<std::size_t>(n)] == n;
            }
        if (shows_through) {
            slot[UNCHANGED] = static_cast<std::uint8_t>(o.palette.size());
            identity &= o.palette.size() == UNCHANGED;
            o.palette.push_back(0);
        }
        // (The coder looks each pixel's entry up as it bundles them.)
        o.entries = slot;
        o.use_entries = !identity;
        return shows_through;
    };
    bool try_opaque = false;
    if (opaque && !any_renumbered && now.colours.size() <= 16 &&
        o.canvas.colours.size() == now.colours.size()) {
        // Only recoloured (a fade's step): which numbers the rectangle's rows
        // hold, and each number's entry, from each row's numbers, kept.
        std::uint32_t present = 0;
        for (int y = top; y <= bottom; ++y) {
            std::uint32_t& m = o.row_numbers[static_cast<std::size_t>(y)];
            if (m == UNKNOWN_NUMBERS)
                m = numbers_in(&now.numbers[static_cast<std::size_t>(y) * w], w);

            present |= m;
        }
        std::uint32_t changed = 0;
        for (int n = 0; n < 16; ++n)
            if (recoloured[static_cast<std::size_t>(n)]) changed |= 1u << n;
        any_unchanged = (present & ~changed) != 0;
        o.palette.clear();
        std::array<std::uint8_t, 16> entry{};
        for (int n = 0; n < 16; ++n)
            if (present & changed & (1u << n)) {
                const std::uint32_t c = argb_of(now.colours[static_cast<std::size_t>(n)]);
                const auto at = std::find(o.palette.begin(), o.palette.end(), c);
                entry[static_cast<std::size_t>(n)] =
                    static_cast<std::uint8_t>(at - o.palette.begin());
                if (at == o.palette.end()) o.palette.push_back(c);
            }
        if (any_unchanged) {
            for (int n = 0; n < 16; ++n)
                if (!(changed & (1u << n)))
                    entry[static_cast<std::size_t>(n)] =
                        static_cast<std::uint8_t>(o.palette.size());
            o.palette.push_back(0);
        }
        o.use_entries = false; // the slots hold the entries
        Encoder::Recolour& r = o.recolour;
        again = r.valid && r.left == left && r.top == top && r.width == fw && r.height == fh &&
                r.entry == entry;
        if (!again) {
            o.slots.resize(static_cast<std::size_t>(fw) * fh);
            for (int y = 0; y < fh; ++y) {
                const std::uint8_t* b = &now.numbers[static_cast<std::size_t>(top + y) * w +
                                                     static_cast<std::size_t>(left)];
                std::uint8_t* dst = &o.slots[static_cast<std::size_t>(y) * fw];
                for (int x = 0; x < fw; ++x) dst[x] = entry[b[x] & 15];
            }
            r = {true, left, top, fw, fh, entry};
        }
    } else {
        o.recolour.valid = false;
        any_unchanged = rectangle(opaque && o.have_canvas && now.colours.size() < 256);
        try_opaque = true;
    }
    const std::uint8_t* pixels = o.slots.data();
    const std::size_t stride = static_cast<std::size_t>(fw);
    Encoder::Held next;
    next.valid = true;
    next.left = left;
    next.top = top;
    next.width = fw;
    next.height = fh;
    next.start_ms = pending_ms_;
    next.corner = argb_of(now.colours[now.numbers[0]]);
    next.blend = any_unchanged;
    o.coder.encode(pixels, stride, fw, fh, o.palette, next.data, again,
                   o.use_entries ? o.entries.data() : nullptr);
    // (Only where at least half the pixels are unchanged, and scattered
    // among the changed ones, does the other way code smaller.)
    if (try_opaque && next.blend && o.try_unblended &&
        2 * unchanged_pixels >= static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh)) {
        // The rectangle as it is now, not blended, may be smaller.
        rectangle(false);
        o.coder.encode(o.slots.data(), stride, fw, fh, o.palette, o.other, false,
                       o.use_entries ? o.entries.data() : nullptr);
        if (o.other.size() < next.data.size()) {
            std::swap(next.data, o.other);
            next.blend = false;
        }
    }
    o.any_alpha |= next.blend;
    if (o.held.valid)
        if (const Status s = write_held(pending_ms_); !s) return s;
    o.held = std::move(next);
    // The canvas's numbers are now's in the rows renumbered.
    if (o.canvas.numbers.size() != now.numbers.size()) {
        o.canvas.numbers = now.numbers;
    } else if (any_renumbered) {
        for (int y = 0; y < height_; ++y)
            if (o.renumbered[static_cast<std::size_t>(y)]) {
                std::memcpy(&o.canvas.numbers[static_cast<std::size_t>(y) * w],
                            &now.numbers[static_cast<std::size_t>(y) * w], w);
                o.renumbered[static_cast<std::size_t>(y)] = 0;
            }
    }
    o.canvas.colours = now.colours;
    o.have_canvas = true;
    o.dirty_first = o.dirty_end = 0;
    ++stats_.frames_stored;
    return {};
}

// Writes the held frame, shown until end_ms; a frame longer than a frame's
// duration can hold is followed by frames of its top left pixel as it is.
Status WebpRecorder::write_held(std::uint64_t end_ms) {
    Encoder& o = *enc_;
    std::uint64_t duration = end_ms - o.held.start_ms;
    std::vector<std::uint8_t> chunk;
    auto frame = [&](int left, int top, int fw, int fh, std::uint64_t ms,
                     const std::vector<std::uint8_t>& data, bool blend) {
        const std::size_t padded = data.size() + (data.size() & 1);
        put_tag(chunk, "ANMF");
        put32(chunk, static_cast<std::uint32_t>(16 + 8 + padded));
        put24(chunk, static_cast<std::uint32_t>(left / 2));
        put24(chunk, static_cast<std::uint32_t>(top / 2));
        put24(chunk, static_cast<std::uint32_t>(fw - 1));
        put24(chunk, static_cast<std::uint32_t>(fh - 1));
        put24(chunk, static_cast<std::uint32_t>(ms));
        // Kept on the canvas; blended (its transparent pixels leave the
        // canvas as it is) or not.
        chunk.push_back(blend ? 0x00 : 0x02);
        put_tag(chunk, "VP8L");
        put32(chunk, static_cast<std::uint32_t>(data.size()));
        chunk.insert(chunk.end(), data.begin(), data.end());
        if (data.size() & 1) chunk.push_back(0);
    };
    const std::uint64_t first = std::min(duration, MAX_FRAME_MS);
    frame(o.held.left, o.held.top, o.held.width, o.held.height, first, o.held.data, o.held.blend);
    stats_.duration_ms += first;
    for (duration -= first; duration > 0;) {
        const std::uint64_t d = std::min(duration, MAX_FRAME_MS);
        const std::uint8_t zero = 0;
        o.corner_coder.encode(&zero, 1, 1, 1, {&o.held.corner, 1}, o.one);
        frame(0, 0, 1, 1, d, o.one, false);
        stats_.duration_ms += d;
        duration -= d;
    }
    o.held.valid = false;
    if (enc_->buffered) {
        enc_->memory.insert(enc_->memory.end(), chunk.begin(), chunk.end());
        stats_.bytes += chunk.size();
        return {};
    }
    const std::size_t n = std::fwrite(chunk.data(), 1, chunk.size(), enc_->out);
    stats_.bytes += n;
    if (n != chunk.size())
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

Status WebpRecorder::finish_file(std::uint64_t end_ms) {
    if (have_pending_)
        if (const Status s = make_frame(); !s) return s;
    if (const Status s = write_held(end_ms); !s) return s;
    // The RIFF chunk's size, now known, and whether a frame has transparent
    // pixels (the VP8X flags).
    std::vector<std::uint8_t> size;
    put32(size, static_cast<std::uint32_t>(stats_.bytes - 8));
    const std::uint8_t flags = enc_->any_alpha ? 0x12 : 0x02;
    bool written;
    if (enc_->buffered) {
        std::vector<std::uint8_t>& m = enc_->memory;
        std::copy(size.begin(), size.end(), m.begin() + 4);
        m[20] = flags;
        written = std::fwrite(m.data(), 1, m.size(), enc_->out) == m.size();
    } else {
        written = std::fseek(enc_->out, 4, SEEK_SET) == 0 &&
                  std::fwrite(size.data(), 1, 4, enc_->out) == 4 &&
                  std::fseek(enc_->out, 20, SEEK_SET) == 0 &&
                  std::fwrite(&flags, 1, 1, enc_->out) == 1;
    }
    const bool closed = std::fclose(enc_->out) == 0;
    enc_->out = nullptr;
    if (!written || !closed)
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

Status WebpRecorder::finish(std::uint64_t end_ns) {
    if (finished_) return {};
    finished_ = true;
    if (stats_.frames_given == 0)
        return Status::failure("the recording '" + file_.string() + "' has no frame");
    if (end_ns < last_ns_) end_ns = last_ns_;
    std::uint64_t end_ms = milliseconds(end_ns);
    if (end_ms > MAX_MS) end_ms = MAX_MS;
    // The last picture lasts a millisecond at least.
    if (end_ms <= pending_ms_) end_ms = pending_ms_ + 1;
    return finish_file(end_ms);
}

} // namespace korvex::record
