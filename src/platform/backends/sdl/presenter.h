// The window and what it shows: the 640x400 image scaled into the window
// with the border colour around it (geometry.h), shown when asked and
// never queued. The renderer does not wait for the host's vertical sync;
// the host decides how often to show (at most once a host refresh).
#pragma once

#include "host/geometry.h"
#include "platform/render.h"
#include "util/result.h"

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace korvex::window {

// The window is built on the shared host layer.
using namespace korvex::host;

struct WindowOptions {
    int scale = 0;       // the starting size as a multiple of 640x400; 0: the largest that fits
    bool square = false; // square pixels instead of 4:3
    bool fullscreen = false;
};

class Presenter {
  public:
    // Opens the window, black, with a renderer and the picture texture.
    // SDL's video subsystem must be up. The message names what failed.
    static Result<std::unique_ptr<Presenter>> open(const WindowOptions& options);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows image with border colour 0xRRGGBB around it.
    void show(const RgbaImage& image, std::uint32_t border);
    // Shows the last image again (after a resize or an expose).
    void redraw();
    // Borderless fullscreen on the window's display, or back.
    void toggle_fullscreen();

    SDL_Window* window() const { return window_; }
    // The host display's refresh period (60 Hz when it does not say).
    std::uint64_t refresh_period_ns() const;
    // The layout of the last draw.
    const Layout& layout() const { return layout_; }

  private:
    Presenter() = default;
    void draw();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // 640x400, streaming, nearest
    SDL_Texture* upscaled_ = nullptr; // the integer multiple, linear when drawn
    int upscaled_w_ = 0, upscaled_h_ = 0;
    bool targets_ = false;
    bool have_image_ = false;
    std::uint32_t border_ = 0;
    Layout layout_;
};

} // namespace korvex::window
