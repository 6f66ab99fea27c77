// SPDX-License-Identifier: MIT
// The window's picture against the one the renderer drew before the
// processor did the scaling: the same image through the nearest-neighbour
// pass to a whole multiple and the linear pass down, on OpenGL, read back,
// and the presenter's picture (surface and renderer paths, after a change
// of a few rows too) at the same size.
#ifdef KORVEX_WITH_WINDOW

#include "backends/window/presenter.h"
#include "display/font.h"
#include "host/scaler.h"
#include "platform/render.h"
#include "window/x11_session.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace korvex::window {
namespace {

// Random 16-colour pixels: every edge between two rows or columns differs.
RgbaImage picture(unsigned seed) {
    VgaState vga;
    vga.mode = 0x0E;
    vga.max_scan_line = 0;
    std::mt19937 rng(seed);
    for (auto& plane : vga.planes)
        for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 16; ++i) vga.palette[i] = static_cast<std::uint8_t>(i);
    RgbaImage image;
    render_screen(vga, FONT, 0, image);
    return image;
}

// The picture as the renderer drew it: 640x400 nearest up to the whole
// multiple, then linear to the layout's size. Empty if no OpenGL renderer.
std::vector<std::uint32_t> drawn_by_opengl(const RgbaImage& image, const Layout& l) {
    const Rect& r = l.picture;
    std::vector<std::uint32_t> out;
    SDL_Window* window = SDL_CreateWindow("reference", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
    if (renderer) {
        SDL_Texture* source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                                SDL_TEXTUREACCESS_STREAMING, PICTURE_W, PICTURE_H);
        SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        SDL_UpdateTexture(source, nullptr, image.pixels.data(), PICTURE_W * 4);
        SDL_Texture* up =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                              PICTURE_W * l.upscale_x, PICTURE_H * l.upscale_y);
        SDL_SetTextureScaleMode(up, SDL_ScaleModeLinear);
        SDL_Texture* shown = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_TARGET, r.w, r.h);
        SDL_SetRenderTarget(renderer, up);
        SDL_RenderCopy(renderer, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, shown);
        SDL_RenderCopy(renderer, l.smoothed ? up : source, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(r.w) * r.h);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), r.w * 4);
        for (auto& p : out) p &= 0xFFFFFF;
        SDL_DestroyTexture(shown);
        SDL_DestroyTexture(up);
        SDL_DestroyTexture(source);
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    return out;
}

// The largest difference of one colour component between two pictures.
int largest_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst,
                             std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

std::vector<std::uint32_t> scaled(const RgbaImage& image, const Layout& l) {
    host::PictureScaler scaler;
    scaler.configure(l, false);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(l.picture.w) * l.picture.h * 4);
    scaler.update(image.pixels.data(), target.data(), l.picture.w * 4);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(l.picture.w) * l.picture.h);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint32_t(target[i * 4]) << 16 | std::uint32_t(target[i * 4 + 1]) << 8 |
                 target[i * 4 + 2];
    return out;
}

class PresenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto& display = test::x11::test_display();
        if (!display.skip_reason.empty()) GTEST_SKIP() << display.skip_reason;
        setenv("DISPLAY", display.name.c_str(), 1);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        up_ = true;
        if (drawn_by_opengl(picture(1), fit_picture(640, 400, true)).empty())
            GTEST_SKIP() << "no OpenGL renderer to draw the reference picture";
    }
    void TearDown() override {
        if (up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool up_ = false;
};

// Rounding of the linear pass's weights may differ by a step of 1/256.
constexpr int TOLERANCE = 2;

TEST_F(PresenterTest, TheScalerDrawsWhatTheRendererDrew) {
    const RgbaImage image = picture(7);
    const struct {
        int w, h;
        bool square;
    } sizes[] = {{640, 480, false},  {1280, 960, false}, {1920, 1440, false},
                 {1000, 700, false}, {1000, 700, true},  {1280, 800, true}};
    for (const auto& s : sizes) {
        const Layout l = fit_picture(s.w, s.h, s.square);
        const auto want = drawn_by_opengl(image, l);
        EXPECT_LE(largest_difference(scaled(image, l), want), TOLERANCE)
            << s.w << "x" << s.h << (s.square ? " square" : " 4:3");
    }
}

TEST_F(PresenterTest, BothPathsShowTheRenderersPictureAlsoAfterAFewRowsChange) {
    for (const PresentPath path : {PresentPath::Surface, PresentPath::Renderer}) {
        auto presenter = Presenter::open({2, false, false, path});
        ASSERT_TRUE(presenter) << presenter.message();
        Presenter& p = **presenter;
        RgbaImage image = picture(3);
        p.show(image, 0x203040);
        const Layout l = p.layout();
        EXPECT_TRUE(l.smoothed);
        EXPECT_LE(largest_difference(p.shown_picture(), drawn_by_opengl(image, l)), TOLERANCE)
            << p.path_name();
        // Rows 0, 150-152 and 399 from another picture.
        const RgbaImage other = picture(4);
        for (int row : {0, 150, 151, 152, 399})
            std::copy_n(other.pixels.begin() + row * PICTURE_W * 4, PICTURE_W * 4,
                        image.pixels.begin() + row * PICTURE_W * 4);
        p.show(image, 0x203040);
        EXPECT_LE(largest_difference(p.shown_picture(), drawn_by_opengl(image, l)), TOLERANCE)
            << p.path_name() << " after a change";
    }
}

} // namespace
} // namespace korvex::window

#endif
