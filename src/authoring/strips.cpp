// SPDX-License-Identifier: MIT
// Section strips: the frame, the diamonds, the turned name and its rules.
#include "authoring/strips.h"

#include "util/codepage.h"

namespace korvex {

namespace {

using lettering::Bitmap;

// Draws a section name as a tall one-bit strip and packs such strips into the graphics sheet.
// draw_strip splits off the badge, draws the border and diamonds, then works inward: a badge
// pushes the free room's top down, and the name is measured against what is left, turned and
// centred there. draw_strips does this for each named slot and copies the pixels into the sheet's
// bytes. Text that is too large comes back as a failure with its measurements.
void frame(Bitmap& b, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
        b.set(x, y0);
        b.set(x, y1);
    }
    for (int y = y0; y <= y1; ++y) {
        b.set(x0, y);
        b.set(x1, y);
    }
}

// A small diamond of radius r centred on (cx, cy), hollow when r > 2.
void diamond(Bitmap& b, int cx, int cy, int r) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
            // At r = 4 this sets the ring at distance 4 and the centre dot, and leaves distances 1
            // to 3 untouched.
            if (d == r || (d < r && r <= 2) || d == 0) b.set(cx + dx, cy + dy);
        }
}

// The built-in font's capitals: its lines take rows 3-11 of each glyph, so a
// name is set in capitals.
Result<std::string> code_page_text(std::string_view utf8) {
    std::string capitals(utf8);
    // Only the bytes a to z change. The bytes of a longer UTF-8 sequence lie outside that range,
    // so an accented small letter stays small.
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto bytes = encode_code_page(capitals, "the name");
    if (!bytes) return Result<std::string>::failure(bytes.message());
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

Result<Bitmap> draw_strip(std::string_view section, const StripStyle& style) {
    using R = Result<Bitmap>;
    std::string_view badge_text, name = section;
    // The first " / " splits: "A / B / C" gives badge "A" and name "B / C".
    if (const std::size_t slash = section.find(" / "); slash != std::string_view::npos) {
        badge_text = section.substr(0, slash);
        name = section.substr(slash + 3);
    }

    Bitmap s(STRIP_WIDTH, STRIP_HEIGHT);
    // A double rule round the edge, the inner one with cut corners.
    frame(s, 1, 1, STRIP_WIDTH - 2, STRIP_HEIGHT - 2);
    frame(s, 4, 4, STRIP_WIDTH - 5, STRIP_HEIGHT - 5);
    for (int k = 0; k < 3; ++k) {
        s.set(4 + k, 4, false);
        s.set(4, 4 + k, false);
        s.set(STRIP_WIDTH - 5 - k, 4, false);
        s.set(STRIP_WIDTH - 5, 4 + k, false);
        s.set(4 + k, STRIP_HEIGHT - 5, false);
        s.set(4, STRIP_HEIGHT - 5 - k, false);
        s.set(STRIP_WIDTH - 5 - k, STRIP_HEIGHT - 5, false);
        s.set(STRIP_WIDTH - 5, STRIP_HEIGHT - 5 - k, false);
    }
    // One pixel set diagonally inside each cleared corner, such as (5, 5), where the rules now
    // start at (7, 4) and (4, 7).
    for (const int y : {5, STRIP_HEIGHT - 6}) {
        s.set(5, y);
        s.set(STRIP_WIDTH - 6, y);
    }

    // A diamond near each end; between them the badge, if any, and the
    // name, with dotted rules in the gaps.
    const int cx = STRIP_WIDTH / 2;
    const int top = 14, bottom = STRIP_HEIGHT - 15;
    diamond(s, cx, top, 4);
    diamond(s, cx, bottom, 4);
    int room_top = top + 7;
    const auto line = [&](std::string_view text, bool big) -> R {
        if (style.font) {
            // As tall as asked, or smaller where the line would not fit.
            const int fits = big ? STRIP_HEIGHT - 60 : STRIP_WIDTH - 12;
            // Tries one pixel less each time until the line fits. At 8 or below it is returned
            // even if too wide, so that the size checks further down report it.
            for (int cap = big ? style.capital_height : style.capital_height * 2 / 3;; --cap) {
                auto l = style.font->line(text, cap);
                if (!l || l->width <= fits || cap <= 8) return l;
            }
        }
        auto bytes = code_page_text(text);
        if (!bytes) return R::failure(bytes.message());
        const Bitmap plain = lettering::text_line(*bytes, 1, 4);
        return big ? lettering::scale3x(plain) : lettering::scale2x(plain);
    };
    if (!badge_text.empty()) {
        auto badge = line(badge_text, false);
        if (!badge) return badge;
        if (badge->width > STRIP_WIDTH - 12)
            return R::failure(
                "'" + std::string(badge_text) + "' is " + std::to_string(badge->width) +
                " pixels wide upright; a strip has room for " + std::to_string(STRIP_WIDTH - 12));
        s.stamp(*badge, (STRIP_WIDTH - badge->width) / 2, room_top + 4);
        room_top += 4 + badge->height + 2;
    }
    // Without a badge this is 285 - 7 - 21 = 257 rows.
    const int room = bottom - 7 - room_top;
    auto turned = line(name, true);
    if (!turned) return turned;
    if (!style.font && turned->width > room) {
        // Twice the font's size where three times does not fit.
        auto bytes = code_page_text(name);
        if (!bytes) return R::failure(bytes.message());
        turned = lettering::scale2x(lettering::text_line(*bytes, 1, 4));
    }
    // The line is still level here, so its width is held against the strip's length and its height
    // against the strip's width.
    if (turned->width > room || turned->height > STRIP_WIDTH - 12)
        return R::failure("'" + std::string(name) + "' takes " + std::to_string(turned->width) +
                          " by " + std::to_string(turned->height) +
                          " pixels; a strip has room for " + std::to_string(room) + " by " +
                          std::to_string(STRIP_WIDTH - 12) +
                          " (a shorter name, or 'BADGE / NAME')");
    const Bitmap text = lettering::rotate_cw(*turned);
    const int tx = (STRIP_WIDTH - text.width) / 2;
    const int ty = room_top + (room - text.height) / 2;
    s.stamp(text, tx, ty);
    // The dots keep at least six clear rows from the name. For a name 200 long in 257 rows, ty is
    // 49: the upper dots run from 21 to 42, the lower ones from 278 up to 257.
    for (int y = room_top; y < ty - 6; y += 3) s.set(cx, y);
    for (int y = bottom - 7; y > ty + text.height + 5; y -= 3) s.set(cx, y);
    return s;
}

Status draw_strips(std::vector<std::uint8_t>& sheet, const std::array<std::string, 7>& names,
                   const StripStyle& style) {
    for (int slot = 0; slot < STRIP_SLOTS; ++slot) {
        if (names[slot].empty()) continue;
        // A failure stops the loop, with the strips of earlier slots already drawn into the sheet.
        auto strip = draw_strip(names[slot], style);
        if (!strip)
            return Status::failure("strip " + std::to_string(slot * 8) + ": " + strip.message());
        for (int y = 0; y < STRIP_HEIGHT; ++y)
            for (int x = 0; x < STRIP_WIDTH; ++x) {
                // A sheet row is 80 bytes and a slot 8 of them, the leftmost pixel in the highest
                // bit. Slot 2, x = 10, y = 3 gives byte 240 + 16 + 1 = 257 and bit 0x20. The sheet
                // must already have its full size, as nothing here grows it.
                const std::size_t at = static_cast<std::size_t>(y) * 80 + slot * 8 + x / 8;
                const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                // Clear pixels are written too, so the strip replaces what the slot held.
                sheet[at] = strip->get(x, y) ? sheet[at] | bit : sheet[at] & ~bit;
            }
    }
    return {};
}

} // namespace korvex
