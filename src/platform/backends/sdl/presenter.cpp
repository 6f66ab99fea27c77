// The window's presenter: SDL window, renderer and texture, and the finished
// frame drawn at 4:3 or with square pixels.
#include "platform/backends/sdl/presenter.h"

#ifdef KORVEX_WINDOW_ICON
#include "platform/backends/sdl/window_icon.h"
#endif

#include <string>

namespace korvex::window {

namespace {

// Opens an SDL window and shows the finished picture in it, with the border colour around it.
// Presenter::open makes the window, then the renderer, then the picture texture, as each needs the
// one before. After that, show uploads a frame and draws it, while redraw repeats the last one
// from the texture. The layout is worked out anew from the output size at each draw, so a resized
// window needs only a redraw.
std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

} // namespace

Result<std::unique_ptr<Presenter>> Presenter::open(const WindowOptions& options) {
    using R = Result<std::unique_ptr<Presenter>>;
    // p owns whatever has been made so far, so an early failure return releases it through the
    // destructor.
    std::unique_ptr<Presenter> p(new Presenter());
    p->options_ = options;

    // These values stand in when the display cannot be queried, leaving a room of 1264 by 976.
    SDL_Rect usable{0, 0, 1280, 1024};
    (void)SDL_GetDisplayUsableBounds(0, &usable);
    // Leave room for the window's title bar and frame.
    const int room_w = usable.w - 16, room_h = usable.h - 48;
    int scale =
        options.scale > 0 ? options.scale : largest_whole_scale(room_w, room_h, options.square);
    Rect size = framed_size(scale, options.square);

    // Hidden until the renderer is made: an OpenGL renderer may make the
    // window anew, and only the final one should ever be seen.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    p->window_ = SDL_CreateWindow("KORVEX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                  size.h, flags);
    if (!p->window_) return R::failure(sdl_error("cannot open a window"));
    SDL_SetWindowMinimumSize(p->window_, PICTURE_W / 4, PICTURE_H / 4);

    p->renderer_ =
        SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // Software rendering is the fallback; only when both attempts fail does open give up.
    if (!p->renderer_) p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!p->renderer_) return R::failure(sdl_error("cannot create a renderer"));
    // Without render targets, draw skips its two-pass scaling and copies the picture straight to
    // the window.
    p->targets_ = SDL_RenderTargetSupported(p->renderer_) == SDL_TRUE;
#ifdef KORVEX_WINDOW_ICON
    // SDL copies the pixels: the surface only wraps the table.
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(WINDOW_ICON.data()), WINDOW_ICON_SIDE, WINDOW_ICON_SIDE, 32,
            WINDOW_ICON_SIDE * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(p->window_, icon);
        SDL_FreeSurface(icon);
    }
#endif

    // On a high-DPI screen the drawable has more pixels than the window has
    // points: the starting size is meant in pixels.
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(p->window_, &points_w, &points_h);
    SDL_GetRendererOutputSize(p->renderer_, &pixels_w, &pixels_h);
    if (!options.fullscreen && points_w > 0 && pixels_w > points_w) {
        const double ratio = double(pixels_w) / points_w;
        // The room was measured in points, so it is converted to pixels before the scale is chosen
        // again. A scale given in the options is kept.
        if (options.scale == 0)
            scale = largest_whole_scale(int(room_w * ratio), int(room_h * ratio), options.square);
        size = framed_size(scale, options.square);
        // Window sizes are set in points: at a ratio of 2, a picture 1280 pixels wide needs 640
        // points. Adding 0.5 rounds to the nearest point.
        SDL_SetWindowSize(p->window_, int(size.w / ratio + 0.5), int(size.h / ratio + 0.5));
        SDL_SetWindowPosition(p->window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }

    p->picture_ = SDL_CreateTexture(p->renderer_, SDL_PIXELFORMAT_RGBA32,
                                    SDL_TEXTUREACCESS_STREAMING, PICTURE_W, PICTURE_H);
    if (!p->picture_) return R::failure(sdl_error("cannot create the picture texture"));
    SDL_SetTextureScaleMode(p->picture_, SDL_ScaleModeNearest);

    SDL_ShowWindow(p->window_);
    // A black frame goes out at once, so the window has defined contents before the first show.
    SDL_SetRenderDrawColor(p->renderer_, 0, 0, 0, 255);
    SDL_RenderClear(p->renderer_);
    SDL_RenderPresent(p->renderer_);
    return p;
}

// Textures go before their renderer, because destroying a renderer also frees its textures and
// their pointers would then dangle. The null tests let this run on a presenter that open only
// partly built.
Presenter::~Presenter() {
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void Presenter::show(const RgbaImage& image, std::uint32_t border) {
    // The null rectangle updates the whole texture, so the image must be PICTURE_W by PICTURE_H;
    // the last argument is the bytes in a row, 4 a pixel.
    SDL_UpdateTexture(picture_, nullptr, image.pixels.data(), image.width * 4);
    border_ = border;
    have_image_ = true;
    draw();
}

void Presenter::redraw() {
    // Before the first show the texture holds no frame, so nothing is drawn.
    if (have_image_) draw();
}

void Presenter::draw() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    layout_ = fit_picture(w, h, options_.square);
    const Rect& r = layout_.picture;
    const SDL_Rect dest{r.x, r.y, r.w, r.h};

    SDL_SetRenderTarget(renderer_, nullptr);
    // The border is packed as 0xRRGGBB, and the casts keep the low byte of each shift: 0x336699
    // gives 33h, 66h and 99h.
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border_ >> 16),
                           static_cast<Uint8>(border_ >> 8), static_cast<Uint8>(border_), 255);
    SDL_RenderClear(renderer_);

    bool drawn = false;
    if (layout_.smoothed && targets_) {
        // Sharp pixels at any size: whole-number nearest-neighbour scaling
        // first, then one linear pass down to the size shown.
        const int uw = PICTURE_W * layout_.upscale_x, uh = PICTURE_H * layout_.upscale_y;
        // The intermediate texture is kept between frames and made again only when its size
        // changes or the last attempt to make it failed.
        if (!upscaled_ || uw != upscaled_w_ || uh != upscaled_h_) {
            if (upscaled_) SDL_DestroyTexture(upscaled_);
            upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                          SDL_TEXTUREACCESS_TARGET, uw, uh);
            upscaled_w_ = uw;
            upscaled_h_ = uh;
            if (upscaled_) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
        }
        // If the texture or the switch of target fails, drawn stays false and the plain copy below
        // shows the frame instead.
        if (upscaled_ && SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
            SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
            // The target must return to the window before the next copy, as a texture cannot be
            // read while it is being drawn to.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, upscaled_, nullptr, &dest);
            drawn = true;
        }
    }
    if (!drawn) SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

void Presenter::toggle_fullscreen() {
    const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // Passing 0 returns to a window. The output size may change either way, hence the redraw.
    SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
}

std::uint64_t Presenter::refresh_period_ns() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int hz = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    // SDL gives a rate of 0 when it is unknown. Taking 60 avoids dividing by zero and yields
    // 16,666,666 ns.
    if (hz <= 0) hz = 60;
    return 1'000'000'000ull / static_cast<std::uint64_t>(hz);
}

} // namespace korvex::window
