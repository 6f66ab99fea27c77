// SPDX-License-Identifier: MIT
// The WebP recorder: the pictures that changed, at their millisecond
// times, through libwebp's animation encoder.
#include "record/webp_recorder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace korvex::record {

namespace {

constexpr std::uint64_t NS_PER_MS = 1'000'000;
// libwebp's timestamps are ints of milliseconds: about 24 days.
constexpr std::uint64_t MAX_MS = std::numeric_limits<int>::max();

// Smallest: lossless, with the encoder's search for the smallest way to
// store each frame (a changed rectangle drawn over the frame before, with
// or without its unchanged pixels transparent, or a key frame) at a low
// effort a frame: on the README's tour this is within 1% of what the
// highest effort makes (img2webp -m 6 -min_size), at 3.5 ms a stored frame;
// a higher effort without the search is both larger and slower.
// Live: no search, at the lowest effort of method 1 (method 0 makes the
// file two fifths larger for a sixth less time): the file about a sixth
// larger, a stored frame in about a millisecond.
struct Settings {
    bool minimize_size;
    int method;
    float quality;
};
constexpr Settings SMALLEST{true, 1, 50};
constexpr Settings LIVE{false, 1, 0};

} // namespace

struct WebpRecorder::Encoder {
    std::FILE* out = nullptr;
    WebPAnimEncoder* anim = nullptr;
    WebPConfig config{};
    WebPPicture picture{};
    bool picture_ready = false;
    ~Encoder() {
        if (anim) WebPAnimEncoderDelete(anim);
        if (picture_ready) WebPPictureFree(&picture);
        if (out) std::fclose(out);
    }
};

WebpRecorder::WebpRecorder(std::filesystem::path file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height), enc_(std::make_unique<Encoder>()) {}

WebpRecorder::~WebpRecorder() = default;

Result<std::unique_ptr<WebpRecorder>> WebpRecorder::create(const std::filesystem::path& file,
                                                           int width, int height, Effort effort) {
    const Settings& how = effort == Effort::Live ? LIVE : SMALLEST;
    using R = Result<std::unique_ptr<WebpRecorder>>;
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return R::failure("a recording cannot be " + std::to_string(width) + "x" +
                          std::to_string(height));
    std::unique_ptr<WebpRecorder> r(new WebpRecorder(file, width, height));
    Encoder& e = *r->enc_;
    e.out = std::fopen(file.string().c_str(), "wb");
    if (!e.out)
        return R::failure("cannot write the recording '" + file.string() +
                          "': " + std::strerror(errno));
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&e.config) ||
        !WebPPictureInit(&e.picture))
        return R::failure("cannot start the recording '" + file.string() +
                          "': libwebp does not match its headers");
    options.anim_params.loop_count = 0; // for ever
    options.anim_params.bgcolor = 0xFF000000;
    options.minimize_size = how.minimize_size ? 1 : 0;
    options.allow_mixed = 0; // lossless only
    e.config.lossless = 1;
    e.config.method = how.method;
    e.config.quality = how.quality;

    e.config.exact = 1;
    e.anim = WebPAnimEncoderNew(width, height, &options);
    if (!e.anim)
        return R::failure("cannot start the recording '" + file.string() + "': out of memory");
    e.picture.use_argb = 1;
    e.picture.width = width;
    e.picture.height = height;
    if (!WebPPictureAlloc(&e.picture))
        return R::failure("cannot start the recording '" + file.string() + "': out of memory");
    e.picture_ready = true;
    return r;
}

std::uint64_t WebpRecorder::milliseconds(std::uint64_t t) const {
    return (t - first_ns_ + NS_PER_MS / 2) / NS_PER_MS;
}

Status WebpRecorder::encode_pending() {
    Encoder& e = *enc_;
    const auto* rgba = shown_.data();
    // Opaque RGBA bytes to the encoder's ARGB words.
    for (int y = 0; y < height_; ++y) {
        std::uint32_t* row = e.picture.argb + static_cast<std::size_t>(y) * e.picture.argb_stride;
        const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * width_ * 4;
        for (int x = 0; x < width_; ++x, p += 4)
            row[x] = static_cast<std::uint32_t>(p[3]) << 24 |
                     static_cast<std::uint32_t>(p[0]) << 16 |
                     static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    if (!WebPAnimEncoderAdd(e.anim, &e.picture, static_cast<int>(pending_ms_), &e.config))
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + WebPAnimEncoderGetError(e.anim));
    ++stats_.frames_stored;
    have_pending_ = false;
    return {};
}

Status WebpRecorder::add(const RgbaImage& image, std::uint64_t start_ns) {
    if (finished_) return Status::failure("the recording '" + file_.string() + "' is finished");
    if (image.width != width_ || image.height != height_)
        return Status::failure("a picture of another size cannot go into the recording '" +
                               file_.string() + "'");
    const bool first = stats_.frames_given == 0;
    if (first) {
        first_ns_ = start_ns;
    } else if (start_ns < last_ns_) {
        return Status::failure("frames out of order in the recording '" + file_.string() + "'");
    }
    ++stats_.frames_given;
    last_ns_ = start_ns;
    if (!first && image.pixels == shown_) return {}; // the frame shown goes on
    if (milliseconds(start_ns) > MAX_MS)
        return Status::failure("the recording '" + file_.string() + "' is too long");
    const std::uint64_t ms = milliseconds(start_ns);
    if (have_pending_ && ms > pending_ms_)
        if (const Status s = encode_pending(); !s) return s;
    // (A pending picture of the same millisecond is never seen: replaced.)
    shown_ = image.pixels;
    pending_ms_ = ms;
    have_pending_ = true;
    return {};
}

Status WebpRecorder::finish(std::uint64_t end_ns) {
    if (finished_) return {};
    finished_ = true;
    if (stats_.frames_given == 0)
        return Status::failure("the recording '" + file_.string() + "' has no frame");
    Encoder& e = *enc_;
    if (end_ns < last_ns_) end_ns = last_ns_;
    std::uint64_t end_ms = milliseconds(end_ns);
    if (end_ms > MAX_MS) end_ms = MAX_MS;
    // The last picture lasts a millisecond at least.
    if (end_ms <= pending_ms_) end_ms = pending_ms_ + 1;
    if (have_pending_)
        if (const Status s = encode_pending(); !s) return s;
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(e.anim, nullptr, static_cast<int>(end_ms), nullptr) ||
        !WebPAnimEncoderAssemble(e.anim, &data)) {
        const std::string why = WebPAnimEncoderGetError(e.anim);
        WebPDataClear(&data);
        return Status::failure("cannot finish the recording '" + file_.string() + "': " + why);
    }
    stats_.duration_ms = end_ms;
    const std::size_t n = std::fwrite(data.bytes, 1, data.size, e.out);
    const bool written = n == data.size;
    stats_.bytes = n;
    WebPDataClear(&data);
    const bool closed = std::fclose(e.out) == 0;
    e.out = nullptr;
    if (!written || !closed)
        return Status::failure("cannot write the recording '" + file_.string() +
                               "': " + std::strerror(errno));
    return {};
}

} // namespace korvex::record
