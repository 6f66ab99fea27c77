// SPDX-License-Identifier: MIT
// The window and what it shows: the 640x400 image scaled into the window
// with the border colour around it (geometry.h), shown when asked and
// never queued. The renderer does not wait for the host's vertical sync;
// the host decides how often to show (at most once a host refresh).
//
// The scaling is done on the processor (host/scaler.h), for the rows that
// changed only, into one picture at the size shown, which then reaches the
// screen in one exact copy. Two ways to get it there:
//
// - the window's own surface (SDL's framebuffer: shared memory on X11), on
//   which only the rows written are sent and the border is filled only when
//   its colour or the size changes. No graphics library is loaded. Chosen
//   where OpenGL would draw on the processor anyway (see choose_path).
// - an accelerated renderer: one streaming texture at the size shown, the
//   changed rows uploaded, cleared to the border colour, copied 1:1.
//
// A frame that changed nothing costs nothing.
#pragma once

#include "host/geometry.h"
#include "host/scaler.h"
#include "platform/render.h"
#include "util/result.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex::window {

enum class PresentPath : std::uint8_t {
    Auto,     // the surface where OpenGL would be software, else the renderer
    Surface,  // the window surface
    Renderer, // an SDL renderer (SDL_RENDER_DRIVER may name which)
};

struct WindowOptions {
    int scale = 0;       // the starting size as a multiple of 640x400; 0: the largest that fits
    bool square = false; // square pixels instead of 4:3
    bool fullscreen = false;
    PresentPath path = PresentPath::Auto;
};

// The path KORVEX_PRESENT names ("surface", "renderer", "auto"), else Auto.
PresentPath present_path_from_env();

// Whether OpenGL on this display would be drawn by the processor (Mesa's
// llvmpipe or softpipe), judged without loading it: the environment asks
// for software rendering, there is no GPU render node, or the X server
// offers no direct rendering (DRI2 or DRI3), as under Xvfb.
bool gl_would_be_software(SDL_Window* window);

class Presenter {
  public:
    // Opens the window, black, and waits until it is mapped. SDL's video
    // subsystem must be up. The message names what failed.
    static Result<std::unique_ptr<Presenter>> open(const WindowOptions& options);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows image with border colour 0xRRGGBB around it. False when the
    // window showed that picture and border already, so nothing was drawn.
    // `changed_rows`, when given, flags the rows of image that differ from
    // the image of the last show (ScreenRenderer::changed_rows).
    bool show(const RgbaImage& image, std::uint32_t border,
              const std::uint8_t* changed_rows = nullptr);
    // Shows the last image again (after a resize or an expose).
    void redraw();
    // Borderless fullscreen on the window's display, or back.
    void toggle_fullscreen();

    SDL_Window* window() const { return window_; }
    // The host display's refresh period (60 Hz when it does not say).
    std::uint64_t refresh_period_ns() const;
    // The layout of the last draw.
    const host::Layout& layout() const { return layout_; }
    // "surface", or the renderer's name.
    std::string path_name() const;
    // The picture as last drawn, at the size shown, 0xRRGGBB a pixel, read
    // back from the window (tests).
    std::vector<std::uint32_t> shown_picture() const;

  private:
    Presenter() = default;
    bool open_renderer();
    // Draws the picture (the rows that changed, or all) and the border;
    // false when nothing needed drawing.
    bool draw(const RgbaImage* image, bool all, const std::uint8_t* changed_rows = nullptr);
    bool draw_surface(const RgbaImage* image, bool all, const std::uint8_t* changed_rows);
    bool draw_renderer(const RgbaImage* image, bool all, const std::uint8_t* changed_rows);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr; // the picture at the size shown (renderer path)
    std::vector<std::uint8_t> staging_;
    SDL_Surface* surface_ = nullptr; // the window surface last drawn on (surface path)
    host::PictureScaler scaler_;
    bool have_image_ = false;
    bool scaled_last_ = false; // the scaler took the image of the last show
    bool border_drawn_ = false;
    std::uint32_t border_ = 0, drawn_border_ = 0;
    host::Layout layout_;
};

} // namespace korvex::window
