// SPDX-License-Identifier: MIT
// Updates to the terminal: placement, the too-small message, the byte budget.
#include "backends/terminal/terminal_presenter.h"

#include "backends/terminal/sixel.h"
#include "display/font.h"
#include "host/screen_text.h"
#include "image/png.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace korvex::terminal {

namespace {

// Decides when the terminal gets a new picture and builds the bytes for it, appended to a string
// the caller sends. A resize fixes the placement, clears the screen and drops what was known of
// it, so it must come before the first update for the picture to be placed. Each update then goes
// one of two ways: as text through the painter, which compares cells, or as a whole image compared
// with the last one sent. Either way the bytes appended are counted, and the count sets the time
// before which an unforced update is refused.
constexpr std::uint64_t SECOND_NS = 1'000'000'000;

// Rows and columns count from 0 here and from 1 in the terminal's sequence, so row 0, column 0
// becomes ESC [1;1H.
void move_to(std::string& out, int row, int column) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
    out.append(buf, static_cast<std::size_t>(n));
}

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make a 24-bit number that is cut into four 6-bit indices. Missing bytes at the end
// count as 0 and their places become '=': the single byte 4Dh gives 4D0000h, indices 19 and 16, so
// "TQ==".
void base64(const std::uint8_t* p, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(p[i]) << 16 |
                                (i + 1 < n ? static_cast<std::uint32_t>(p[i + 1]) << 8 : 0) |
                                (i + 2 < n ? p[i + 2] : 0);
        out += BASE64[v >> 18 & 63];
        out += BASE64[v >> 12 & 63];
        out += i + 1 < n ? BASE64[v >> 6 & 63] : '=';
        out += i + 2 < n ? BASE64[v & 63] : '=';
    }
}

// The kitty graphics protocol: the image as PNG, sent in chunks of 4096
// base64 bytes, replacing the image shown before (id 1).
void encode_kitty(const RgbaImage& image, std::string& out) {
    const auto png = encode_png(image);
    if (!png) return;
    std::string data;
    base64(png->data(), png->size(), data);
    // 10,000 characters go out as 4096, 4096 and 1808; m=1 says more follows, m=0 ends the image.
    // As 4096 is a multiple of 4, no base64 group is split between chunks.
    for (std::size_t at = 0; at < data.size(); at += 4096) {
        const bool last = at + 4096 >= data.size();
        out += "\x1b_G";
        // Only the first chunk carries the image's settings. q=2 keeps the terminal from
        // answering, since an answer would arrive among the keys; C=1 leaves the cursor where it
        // was.
        if (at == 0) out += "a=T,f=100,i=1,q=2,C=1,";
        out += last ? "m=0;" : "m=1;";
        out.append(data, at, 4096);
        out += "\x1b\\";
    }
}

} // namespace

std::vector<std::string> too_small_message(const TtySize& size) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "korvex needs a terminal of at least %dx%d; this one is %dx%d. Make it larger "
                  "to go on, or press q to leave.",
                  MIN_COLUMNS, MIN_ROWS, size.columns, size.rows);
    // A terminal that does not tell its size is taken as wide enough.
    const std::size_t width = size.columns > 0 ? static_cast<std::size_t>(size.columns) : 80;
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty() &&
           (size.rows <= 0 || lines.size() < static_cast<std::size_t>(size.rows))) {
        std::size_t take = rest.size();
        // The search may find a blank at index width itself, which still leaves a line of exactly
        // that width. At width 20 the last blank is at 14, so the first line is "korvex needs a".
        // A word longer than the line is cut at the width, so take is above 0 and the loop moves
        // on.
        if (take > width) {
            // Break at the last blank that leaves the line within the width.
            const std::size_t blank = rest.rfind(' ', width);
            take = blank != std::string_view::npos && blank > 0 ? blank : width;
        }
        lines.emplace_back(rest.substr(0, take));
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return lines;
}

TerminalSettings TerminalSettings::for_output(Output output, ColourDepth depth) {
    TerminalSettings s;
    s.output = output;
    s.depth = depth;
    // Text keeps the defaults of the struct; the pixel outputs send whole images and need the
    // larger budget and longer interval.
    if (output != Output::Text) {
        s.budget = 400'000;
        s.min_interval_ns = 200'000'000;
    }
    return s;
}

TerminalPresenter::TerminalPresenter(TerminalSettings settings)
    : settings_(settings), painter_(settings.depth, settings.cells) {}

void TerminalPresenter::resize(const TtySize& size, std::string& out) {
    size_ = size;
    // A size of 0 counts as too small as well.
    too_small_ = size.rows < MIN_ROWS || size.columns < MIN_COLUMNS;
    // A 100x40 terminal puts the 80x25 screen at row 7, column 10. With 24 rows the origin is 0
    // and set_rows leaves out the last row.
    origin_row_ = std::max(0, (size.rows - host::ScreenText::ROWS) / 2);
    origin_column_ = std::max(0, (size.columns - host::ScreenText::COLUMNS) / 2);
    painter_.set_origin(origin_row_, origin_column_);
    painter_.set_rows(std::min(size.rows, host::ScreenText::ROWS));
    // The clear below wipes what the painter and the image comparison believe is shown, so both
    // must forget it, or unchanged parts would stay blank.
    painter_.invalidate();
    image_valid_ = false;
    // Attributes are reset before the clear, as many terminals fill erased cells with the current
    // background.
    out += "\x1b[0m\x1b[2J";
    if (too_small_) {
        int row = 0;
        for (const std::string& line : too_small_message(size)) {
            move_to(out, row++, 0);
            out += line;
        }
    }
    // The cleared screen should not wait out the cost of earlier updates, so the next one is due
    // at once.
    next_due_ = 0;
}

void TerminalPresenter::paint_pixels(const VgaState& vga, std::uint64_t frame, std::string& out) {
    render_screen(vga, FONT, frame, image_);
    // An unchanged picture appends nothing, and update then charges nothing for it.
    if (image_valid_ && image_.pixels == shown_image_.pixels) return;
    // The picture stands centred when the terminal tells its cell size,
    // else at the top left of the 80x25 area.
    int row = origin_row_, column = origin_column_;
    if (size_.pixel_width > 0 && size_.pixel_height > 0 && size_.columns > 0 && size_.rows > 0) {
        // Whole cells only: the division rounds down, and a cell size of 0 keeps the text origin
        // instead.
        const int cw = size_.pixel_width / size_.columns, ch = size_.pixel_height / size_.rows;
        if (cw > 0 && ch > 0) {
            column = std::max(0, (size_.pixel_width - SCREEN_WIDTH) / 2 / cw);
            row = std::max(0, (size_.pixel_height - SCREEN_HEIGHT) / 2 / ch);
        }
    }
    move_to(out, row, column);
    if (settings_.output == Output::Sixel)
        encode_sixel(image_, out);
    else
        encode_kitty(image_, out);
    // The swap keeps the sent picture for the next comparison without copying it; image_ gets the
    // old buffer, to be drawn over.
    std::swap(image_, shown_image_);
    image_valid_ = true;
}

bool TerminalPresenter::update(const VgaState& vga, std::uint64_t frame, std::uint64_t now_ns,
                               bool force, std::string& out) {
    // Even a forced update is refused here, so the message stays on the screen.
    if (too_small_) return false;
    if (!force && now_ns < next_due_) return false;
    const std::size_t before = out.size();
    if (settings_.output == Output::Text)
        painter_.paint(host::read_screen_text(vga, FONT), out);
    else
        paint_pixels(vga, frame, out);
    const std::uint64_t n = out.size() - before;
    bytes_ += n;
    if (n > 0) {
        // At 16,000 bytes a second, 1600 bytes cost 100 ms, while 100 bytes cost 6.25 ms and are
        // raised to the 20 ms minimum. Counting from the later of next_due_ and now lets the cost
        // of forced updates add up.
        const std::uint64_t cost = n * SECOND_NS / settings_.budget;
        next_due_ = std::max(next_due_, now_ns) + std::max(cost, settings_.min_interval_ns);
    }
    return n > 0;
}

} // namespace korvex::terminal
