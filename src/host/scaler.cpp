// SPDX-License-Identifier: MIT
// The processor's scaling of the picture to the size shown: per-axis taps,
// rows scaled across once and kept, shown rows redone only where the picture
// changed.
#include "host/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvex::host {

// Sampling as a texture unit does it: shown pixel i takes the nearest-up
// image (source * upscale texels) at its centre, between the two texels
// around it, edges clamped; texel t is source pixel t / upscale.
std::vector<PictureScaler::Tap> PictureScaler::taps(int shown, int source, int upscale) {
    std::vector<Tap> out(static_cast<std::size_t>(shown));
    const int texels = source * upscale;
    for (int i = 0; i < shown; ++i) {
        Tap& t = out[static_cast<std::size_t>(i)];
        if (shown == texels) {
            t.a = t.b = i / upscale;
            continue;
        }
        const double u = (i + 0.5) * texels / shown - 0.5;
        const double base = std::floor(u);
        int t0 = static_cast<int>(base);
        unsigned w = static_cast<unsigned>(std::lround((u - base) * 256.0));
        if (w == 256) {
            ++t0;
            w = 0;
        }
        const int t1 = std::clamp(t0 + 1, 0, texels - 1);
        t0 = std::clamp(t0, 0, texels - 1);
        t.a = t0 / upscale;
        t.b = t1 / upscale;
        t.w = t.a == t.b ? 0 : w;
        if (t.w == 0) t.b = t.a;
    }
    return out;
}

void PictureScaler::configure(const Layout& layout, bool swap_red_blue) {
    layout_ = layout;
    swap_ = swap_red_blue;
    have_last_ = false;
    const int w = std::max(layout.picture.w, 1), h = std::max(layout.picture.h, 1);
    across_ = taps(w, PICTURE_W, layout.upscale_x);
    down_ = taps(h, PICTURE_H, layout.upscale_y);
    // A whole multiple across: each picture pixel is repeated, none blended.
    repeat_across_ = w == PICTURE_W * layout.upscale_x ? layout.upscale_x : 0;
    last_.resize(static_cast<std::size_t>(PICTURE_W) * PICTURE_H * 4);
    // Across a whole multiple each shown row is made straight from the
    // picture's rows; otherwise they are scaled across first and kept.
    if (repeat_across_ > 0) {
        rows_.clear();
        blended_.resize(static_cast<std::size_t>(PICTURE_W) * 4);
    } else {
        rows_.assign(static_cast<std::size_t>(w) * PICTURE_H, 0);
    }
    dirty_.assign(PICTURE_H, 0);
}

namespace {

inline std::uint32_t load(const std::uint8_t* p, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if (swap) v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    return v | 0xFF000000u; // opaque in either byte order: A is the top byte
}

// Each byte: (a * (256 - w) + b * w + 128) / 256, two channels at a time.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, unsigned w) {
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb =
        (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag =
        ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u)) &
        0xFF00FF00u;
    return rb | ag;
}

// A shown row between two scaled rows: blend each pixel of a and b (4-byte
// pixels, any byte order: each byte is blended alone).
void blend_row(const std::uint8_t* a, const std::uint8_t* b, unsigned w, std::uint8_t* out,
               std::size_t n) {
    std::size_t x = 0;
#ifdef __SSE2__
    // Four pixels at a time, each byte widened to 16 bits: the same sums
    // as blend(), which never exceed 16 bits (255 * 256 + 128).
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= n; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * 4));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * 4));
        auto mix = [&](__m128i pa, __m128i pb) {
            const __m128i sum = _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(pa, wa), _mm_mullo_epi16(pb, wb)), half);
            return _mm_srli_epi16(sum, 8);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) {
        std::uint32_t pa, pb;
        std::memcpy(&pa, a + x * 4, 4);
        std::memcpy(&pb, b + x * 4, 4);
        const std::uint32_t mixed = blend(pa, pb, w);
        std::memcpy(out + x * 4, &mixed, 4);
    }
}

} // namespace

void PictureScaler::scale_across(const std::uint8_t* src, std::uint32_t* dst) const {
    if (repeat_across_ == 2) {
        int x = 0;
#ifdef __SSE2__
        // Four pixels at a time: R and B swapped if asked, made opaque,
        // each written twice.
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i green = _mm_set1_epi32(0x0000FF00);
        const __m128i low = _mm_set1_epi32(0x000000FF);
        static_assert(PICTURE_W % 4 == 0);
        for (; x < PICTURE_W; x += 4, dst += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
            if (swap_)
                v = _mm_or_si128(_mm_and_si128(v, green),
                                 _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                              _mm_slli_epi32(_mm_and_si128(v, low), 16)));
            v = _mm_or_si128(v, opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi32(v, v));
        }
#else
        for (; x < PICTURE_W; ++x, dst += 2) dst[0] = dst[1] = load(src + x * 4, swap_);
#endif
        return;
    }
    if (repeat_across_ > 0) {
        for (int x = 0; x < PICTURE_W; ++x) {
            const std::uint32_t v = load(src + x * 4, swap_);
            for (int k = 0; k < repeat_across_; ++k) *dst++ = v;
        }
        return;
    }
    const std::size_t n = across_.size();
    for (std::size_t x = 0; x < n; ++x) {
        const Tap& t = across_[x];
        const std::uint32_t a = load(src + t.a * 4, swap_);
        dst[x] = t.w ? blend(a, load(src + t.b * 4, swap_), t.w) : a;
    }
}

RowSpan PictureScaler::redo(std::uint8_t* target, int pitch) {
    if (!have_picture_) return {};
    return update(last_.data(), target, pitch, true);
}

RowSpan PictureScaler::update(const std::uint8_t* pixels, std::uint8_t* target, int pitch, bool all,
                              const std::uint8_t* changed_rows) {
    const std::size_t row_bytes = static_cast<std::size_t>(PICTURE_W) * 4;
    const std::size_t w = across_.size();
    const bool every = all || !have_last_;
    bool any = false;
    for (int r = 0; r < PICTURE_H; ++r) {
        const std::uint8_t* src = pixels + r * row_bytes;
        std::uint8_t* last = last_.data() + r * row_bytes;
        const bool changed =
            every || (changed_rows ? changed_rows[r] != 0 : std::memcmp(src, last, row_bytes) != 0);
        dirty_[static_cast<std::size_t>(r)] = changed;
        if (!changed) continue;
        any = true;
        if (src != last) std::memcpy(last, src, row_bytes);
        if (repeat_across_ == 0) scale_across(src, rows_.data() + static_cast<std::size_t>(r) * w);
    }
    have_last_ = have_picture_ = true;
    RowSpan span{0, 0};
    if (!any) return span;
    bool first = true;
    for (std::size_t y = 0; y < down_.size(); ++y) {
        const Tap& t = down_[y];
        if (!dirty_[static_cast<std::size_t>(t.a)] && !dirty_[static_cast<std::size_t>(t.b)])
            continue;
        auto* out =
            reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
        if (repeat_across_ > 0) {
            // Blending down and repeating across commute: blend the two
            // picture rows, then repeat.
            const std::uint8_t* a = last_.data() + static_cast<std::size_t>(t.a) * row_bytes;
            if (t.w == 0) {
                scale_across(a, out);
            } else {
                blend_row(a, last_.data() + static_cast<std::size_t>(t.b) * row_bytes, t.w,
                          blended_.data(), PICTURE_W);
                scale_across(blended_.data(), out);
            }
        } else {
            const std::uint32_t* a = rows_.data() + static_cast<std::size_t>(t.a) * w;
            if (t.w == 0) {
                std::memcpy(out, a, w * 4);
            } else {
                blend_row(reinterpret_cast<const std::uint8_t*>(a),
                          reinterpret_cast<const std::uint8_t*>(rows_.data() +
                                                                static_cast<std::size_t>(t.b) * w),
                          t.w, reinterpret_cast<std::uint8_t*>(out), w);
            }
        }
        if (first) span.first = static_cast<int>(y);
        first = false;
        span.last = static_cast<int>(y) + 1;
    }
    return span;
}

} // namespace korvex::host
