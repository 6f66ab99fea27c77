// SPDX-License-Identifier: MIT
// The window's picture: the window opened at its starting size, the way to
// the screen chosen (surface or renderer), and each frame's changed rows
// scaled on the processor and sent.
#include "backends/window/presenter.h"
#include "backends/window/start_deadline.h"

#ifdef KORVEX_WINDOW_ICON
#include "backends/window/window_icon.h"
#endif

#include <SDL_syswm.h>

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvex::window {

using namespace korvex::host;

namespace {

// Opens an SDL window and shows the emulated screen in it, either by writing into the window's
// surface or through a renderer and a streaming texture. Presenter::open picks the way, and from
// then on whether renderer_ is set routes each draw. show brings a new image and redraw repaints
// the last one; both go through draw, where scaler_ rescales the rows that changed. layout_,
// drawn_border_ and scaled_last_ remember what the last draw left behind, so a new size or border
// leads to a fuller repaint.
std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// Unset, empty, "0" and "false" in any case mean no; any other text, even "no", means yes.
bool truthy(const char* v) {
    return v && *v && std::strcmp(v, "0") != 0 && strcasecmp(v, "false") != 0;
}

// Whether the X server of window offers DRI2 or DRI3 (asked through the
// Xlib that SDL has loaded; none loaded: not known, taken as yes).
bool x_server_renders_directly(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version before it fills the structure, so it must be set
    // first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The handle still
    // counts as a reference, which the dlclose below gives back.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return true;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = true;
    if (query) {
        int op = 0, event = 0, error = 0;
        // Either extension is enough. The three numbers are required by the call but not used.
        direct = query(info.info.x11.display, "DRI3", &op, &event, &error) ||
                 query(info.info.x11.display, "DRI2", &op, &event, &error);
    }
    dlclose(xlib);
    return direct;
}

// Tells whether the scaler can write this format directly, four bytes a pixel. swap is set when
// memory holds B, G, R rather than R, G, B: ARGB8888 is the word 0xAARRGGBB, whose lowest byte,
// blue, comes first on a little-endian machine. On a big-endian machine the answer is no for each
// format, and an unlisted format leaves swap untouched.
bool is_rgb32(Uint32 format, bool& swap) {
    switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
        swap = SDL_BYTEORDER == SDL_LIL_ENDIAN;
        return SDL_BYTEORDER == SDL_LIL_ENDIAN;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888:
        swap = false;
        return SDL_BYTEORDER == SDL_LIL_ENDIAN;
    default:
        return false;
    }
}

std::uint32_t to_rgb(std::uint32_t pixel, bool swapped) {
    // In memory R, G, B (or B, G, R when swapped): as a little-endian word
    // 0xAABBGGRR (or 0xAARRGGBB).
    if (swapped) return pixel & 0xFFFFFFu;
    // Exchanges the outer bytes: 0xFF332211 (R 11h, G 22h, B 33h in memory) becomes 0x112233.
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

} // namespace

// A value that is neither name is treated as if the variable were unset.
PresentPath present_path_from_env() {
    const char* v = std::getenv("KORVEX_PRESENT");
    if (!v) return PresentPath::Auto;
    if (strcasecmp(v, "surface") == 0) return PresentPath::Surface;
    if (strcasecmp(v, "renderer") == 0) return PresentPath::Renderer;
    return PresentPath::Auto;
}

// Guesses from the environment and the system, without creating a GL context, whether OpenGL would
// draw on the processor. The variables are asked first, then the render nodes, and the X server
// last; under another video driver a render node alone is taken as hardware.
bool gl_would_be_software(SDL_Window* window) {
    if (truthy(std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return true;
    if (const char* g = std::getenv("GALLIUM_DRIVER"))
        for (const char* soft : {"llvmpipe", "softpipe", "swr"})
            if (strcasecmp(g, soft) == 0) return true;
    bool render_node = false;
    std::error_code ec;
    // The error_code forms do not throw: a missing or unreadable /dev/dri ends the loop, leaves
    // render_node false and so counts as software.
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) render_node = true;
    if (!render_node) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) return !x_server_renders_directly(window);
    return false;
}

// Sets up the window in a fixed order: create it hidden, choose the way to the screen, correct the
// size for high DPI, show it, then draw a black first frame. On a failure p goes out of scope and
// its destructor releases whatever had been made by then.
Result<std::unique_ptr<Presenter>> Presenter::open(const WindowOptions& options) {
    using R = Result<std::unique_ptr<Presenter>>;
    std::unique_ptr<Presenter> p(new Presenter());
    p->options_ = options;

    // The size assumed if SDL cannot report the usable area, as the call's result is ignored.
    SDL_Rect usable{0, 0, 1280, 1024};
    (void)SDL_GetDisplayUsableBounds(0, &usable);
    // Leave room for the window's title bar and frame.
    const int room_w = usable.w - 16, room_h = usable.h - 48;
    // A scale asked for is taken as it is, even if the window then exceeds the room worked out
    // above.
    int scale =
        options.scale > 0 ? options.scale : largest_whole_scale(room_w, room_h, options.square);
    Rect size = framed_size(scale, options.square);

    // Hidden until the way to the screen is set up: an OpenGL renderer may
    // make the window anew, and only the final one should ever be seen.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    StartDeadline::stage("creating the window");
    p->window_ = SDL_CreateWindow("KORVEX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                  size.h, flags);
    if (!p->window_) return R::failure(sdl_error("cannot open a window"));
    SDL_SetWindowMinimumSize(p->window_, PICTURE_W / 4, PICTURE_H / 4);

    PresentPath path = options.path;
    // A driver named in SDL_RENDER_DRIVER settles for the renderer without the OpenGL check.
    if (path == PresentPath::Auto) {
        const char* named = std::getenv("SDL_RENDER_DRIVER");
        path = (named && *named) || !gl_would_be_software(p->window_) ? PresentPath::Renderer
                                                                      : PresentPath::Surface;
    }
    StartDeadline::stage("creating the renderer");
    // The surface straight from the display's own shared memory: SDL would
    // otherwise try OpenGL for it.
    if (path == PresentPath::Surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only a renderer asked for by name is an error when it fails. One chosen automatically leaves
    // renderer_ null, and the surface is used instead.
    if (path == PresentPath::Renderer && !p->open_renderer() &&
        options.path == PresentPath::Renderer)
        return R::failure(sdl_error("cannot create a renderer"));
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
    SDL_GetWindowSizeInPixels(p->window_, &pixels_w, &pixels_h);
    if (!options.fullscreen && points_w > 0 && pixels_w > points_w) {
        // With 800 points and 1600 pixels the ratio is 2, so a picture frame 1280 pixels wide asks
        // for a window of 640 points. The room is in points too and is multiplied by the ratio
        // before a new scale is picked.
        const double ratio = double(pixels_w) / points_w;
        if (options.scale == 0)
            scale = largest_whole_scale(int(room_w * ratio), int(room_h * ratio), options.square);
        size = framed_size(scale, options.square);
        SDL_SetWindowSize(p->window_, int(size.w / ratio + 0.5), int(size.h / ratio + 0.5));
        SDL_SetWindowPosition(p->window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }

    StartDeadline::stage("waiting for the window to be mapped");
    SDL_ShowWindow(p->window_);
    StartDeadline::stage("drawing the first frame");
    if (p->renderer_) {
        SDL_SetRenderDrawColor(p->renderer_, 0, 0, 0, 255);
        SDL_RenderClear(p->renderer_);
        SDL_RenderPresent(p->renderer_);
    } else {
        SDL_Surface* s = SDL_GetWindowSurface(p->window_);
        if (!s) return R::failure(sdl_error("cannot draw in the window"));
        bool swap = false;
        if (!is_rgb32(s->format->format, swap)) {
            // A surface of another pixel format: SDL's own software renderer converts.
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            if (!p->open_renderer()) return R::failure(sdl_error("cannot create a renderer"));
            SDL_RenderClear(p->renderer_);
            SDL_RenderPresent(p->renderer_);
        } else {
            SDL_FillRect(s, nullptr, 0);
            SDL_UpdateWindowSurface(p->window_);
        }
    }
    return p;
}

// Index -1 lets SDL choose the driver, following the render driver hint if one is set. On failure
// renderer_ is null, which the other methods read as the surface way.
bool Presenter::open_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    return renderer_ != nullptr;
}

// The texture goes before the renderer and the renderer before the window, as each depends on the
// next. Null checks cover a half-finished open. surface_ is not freed, because SDL's window
// surface belongs to the window.
Presenter::~Presenter() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

std::string Presenter::path_name() const {
    if (!renderer_) return "surface";
    // Zeroed first, so that a failed query yields "?" and not a stray pointer.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    return std::string("renderer ") + (info.name ? info.name : "?");
}

// Returns false only when the screen already had this picture and border and nothing was sent.
bool Presenter::show(const RgbaImage& image, std::uint32_t border,
                     const std::uint8_t* changed_rows) {
    border_ = border;
    have_image_ = true;
    // The rows flagged are against the last image shown: of use only if the
    // scaler took that one.
    const bool known = scaled_last_;
    // Cleared before drawing and set again only after scaler_.update has run. If the draw gives up
    // early, say for want of a surface, the next show passes no row flags and so does not trust
    // them against an image the scaler never saw.
    scaled_last_ = false;
    return draw(&image, false, known ? changed_rows : nullptr);
}

// Passes no image, so the draw works from what the scaler and the buffers still hold; before the
// first show there is nothing to repeat.
void Presenter::redraw() {
    if (have_image_) draw(nullptr, false);
}

bool Presenter::draw(const RgbaImage* image, bool all, const std::uint8_t* changed_rows) {
    return renderer_ ? draw_renderer(image, all, changed_rows)
                     : draw_surface(image, all, changed_rows);
}

bool Presenter::draw_surface(const RgbaImage* image, bool all, const std::uint8_t* changed_rows) {
    // Asked for on each draw, since SDL replaces the surface when the window changes size; a
    // pointer kept from before could be stale.
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return true;
    const Layout l = fit_picture(s->w, s->h, options_.square);
    bool whole = !image; // an expose: the surface is sent again as it stands
    // A new surface, or a layout other than the one the scaler was set up for, makes all earlier
    // pixels useless: the scaler is configured again and picture and border are both redrawn.
    if (s != surface_ || !(l == layout_) || !(scaler_.layout() == l)) {
        bool swap = false;
        if (!is_rgb32(s->format->format, swap)) return true;
        surface_ = s;
        layout_ = l;
        scaler_.configure(l, swap);
        all = whole = true;
        border_drawn_ = false;
    }
    const bool border = !border_drawn_ || border_ != drawn_border_;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (border) {
        const Uint32 c = SDL_MapRGB(s->format, static_cast<Uint8>(border_ >> 16),
                                    static_cast<Uint8>(border_ >> 8), static_cast<Uint8>(border_));
        // Four bands around the picture. On a 1000 by 700 surface with an 800 by 600 picture at
        // (100, 50), they are 1000 by 50 above and below and 100 by 600 at each side. Empty bands
        // are skipped.
        const Rect& r = l.picture;
        const SDL_Rect around[4] = {{0, 0, s->w, r.y},
                                    {0, r.y + r.h, s->w, s->h - r.y - r.h},
                                    {0, r.y, r.x, r.h},
                                    {r.x + r.w, r.y, s->w - r.x - r.w, r.h}};
        for (const SDL_Rect& a : around)
            if (a.w > 0 && a.h > 0) SDL_FillRect(s, &a, c);
        drawn_border_ = border_;
        border_drawn_ = true;
        // The border lies outside the picture's rows, so sending those alone would leave it
        // unseen.
        whole = true;
    }
    // The picture's top left pixel. Four bytes a pixel holds because is_rgb32 accepted the format
    // when the scaler was configured.
    auto* origin = static_cast<std::uint8_t*>(s->pixels) + l.picture.y * s->pitch + l.picture.x * 4;
    RowSpan span;
    if (image) {
        span = scaler_.update(image->pixels.data(), origin, s->pitch, all, changed_rows);
        scaled_last_ = true;
    } else if (all)
        span = scaler_.redo(origin, s->pitch);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (!span.empty()) {
        // span.last is one past the end: first 10 and last 14 send four rows.
        const SDL_Rect rows{l.picture.x, l.picture.y + span.first, l.picture.w,
                            span.last - span.first};
        SDL_UpdateWindowSurfaceRects(window_, &rows, 1);
    }
    return whole || !span.empty();
}

// Scales into staging_, uploads the changed rows to the texture, then draws the whole window
// again, as SDL does not promise to keep the old contents after a present.
bool Presenter::draw_renderer(const RgbaImage* image, bool all, const std::uint8_t* changed_rows) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Layout l = fit_picture(w, h, options_.square);
    const Rect& r = l.picture;
    // The texture has the picture's exact size in output pixels, so the copy below does not scale;
    // a new layout therefore needs a new texture, a new staging buffer and a full rescale.
    if (!texture_ || !(l == layout_)) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     r.w, r.h);
        if (!texture_) return true;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        staging_.assign(static_cast<std::size_t>(r.w) * r.h * 4, 0);
        layout_ = l;
        // No swap: RGBA32 means R, G, B, A in memory order on either kind of machine.
        scaler_.configure(l, false);
        all = true;
    }
    const int pitch = r.w * 4;
    RowSpan span;
    if (image) {
        span = scaler_.update(image->pixels.data(), staging_.data(), pitch, all, changed_rows);
        scaled_last_ = true;
    } else if (all)
        span = scaler_.redo(staging_.data(), pitch);
    if (!span.empty()) {
        const SDL_Rect rows{0, span.first, r.w, span.last - span.first};
        // The pointer starts at the first changed row of staging_, to match the rectangle's offset
        // in the texture.
        SDL_UpdateTexture(texture_, &rows, staging_.data() + span.first * pitch, pitch);
    }
    // Nothing new and nothing to repair: the screen shows it already.
    if (image && span.empty() && border_ == drawn_border_ && border_drawn_) return false;
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border_ >> 16),
                           static_cast<Uint8>(border_ >> 8), static_cast<Uint8>(border_), 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
    drawn_border_ = border_;
    border_drawn_ = true;
    return true;
}

// Reads back the scaled picture without its border, row by row as 0xRRGGBB. It comes from staging_
// or the surface's memory and not from the display; with neither drawn yet the result is empty.
std::vector<std::uint32_t> Presenter::shown_picture() const {
    const Rect& r = layout_.picture;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(r.w) * r.h);
    const std::uint8_t* base = nullptr;
    int pitch = 0;
    bool swapped = false;
    if (renderer_) {
        base = staging_.data();
        pitch = r.w * 4;
    } else if (surface_) {
        is_rgb32(surface_->format->format, swapped);
        base = static_cast<const std::uint8_t*>(surface_->pixels) + r.y * surface_->pitch + r.x * 4;
        pitch = surface_->pitch;
    }
    if (!base) return {};
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            std::uint32_t v;
            // Copies the four bytes because the buffer is made of bytes, and reading it through a
            // wider pointer would break the aliasing rules.
            std::memcpy(&v, base + y * pitch + x * 4, 4);
            out[static_cast<std::size_t>(y) * r.w + x] = to_rgb(v, swapped);
        }
    return out;
}

// Redraws at once, so that the last picture is fitted to the size SDL now reports without waiting
// for the next frame.
void Presenter::toggle_fullscreen() {
    const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
}

// Falls back to 60 Hz if the display is unknown or reports no rate, which also rules out a
// division by zero: 60 gives 16,666,666 ns.
std::uint64_t Presenter::refresh_period_ns() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int hz = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0) hz = 60;
    return 1'000'000'000ull / static_cast<std::uint64_t>(hz);
}

} // namespace korvex::window
