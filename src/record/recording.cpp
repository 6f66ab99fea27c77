// SPDX-License-Identifier: MIT
// Recording the emulated PC's frames: each completed frame rendered and
// handed to the recorder at its start time on the display clock.
#include "record/recording.h"

#include "display/font.h"

#include <algorithm>
#include <cstring>

namespace korvex::record {

namespace {
// Text mode's blink phases (the cursor's, and the characters' at twice it)
// change every 8 frames.
constexpr std::uint64_t BLINK_FRAMES = 8;
} // namespace

Result<std::unique_ptr<Recording>> Recording::start(const std::filesystem::path& file,
                                                    Effort effort) {
    auto gif = create_recorder(file, effort);
    if (!gif) return Error{gif.message()};
    return std::unique_ptr<Recording>(new Recording(std::move(*gif)));
}

void Recording::add(const EmulatedPc& pc, std::uint64_t frame) {
    if (!error_) return;
    const VgaState& vga = pc.vga();
    // Nothing written since the last picture, and in text mode the same
    // blink phase: the same picture, which the recorder would pass over.
    const bool text = vga.mode == 0x03;
    if (started_ && vga.changes == rendered_changes_ &&
        (!text || frame / BLINK_FRAMES == rendered_blink_)) {
        last_frame_ = frame;
        return;
    }
    rendered_changes_ = vga.changes;
    const std::uint64_t start = frame * cost::FRAME_NS;
    if (text) {
        // Written, but to the same effect (a palette set again as it was):
        // the same picture too, found without drawing it.
        if (started_ && frame / BLINK_FRAMES == rendered_blink_ && same_as_drawn(vga)) {
            last_frame_ = frame;
            return;
        }
        keep_drawn(vga);
        render_screen(vga, FONT, frame, image_);
        rendered_blink_ = frame / BLINK_FRAMES;
        indexed_ = false;
        begin(start, frame);
        error_ = gif_->add(image_, start);
        return;
    }
    // A graphics screen: the colour numbers of the rows whose plane bytes
    // changed are drawn again, the rest are as they were.
    int first_row = 0, end_row = SCREEN_HEIGHT;
    const std::size_t shown = shown_plane_bytes(vga);
    const int repeat = (vga.max_scan_line & 0x1F) + 1;
    if (started_ && indexed_ && vga.mode == drawn_.mode &&
        vga.max_scan_line == drawn_.max_scan_line) {
        const int rows = static_cast<int>(shown / 80);
        int low = rows, high = -1;
        for (int r = 0; r < rows; ++r) {
            const std::size_t o = static_cast<std::size_t>(r) * 80;
            for (int p = 0; p < 4; ++p)
                if (std::memcmp(&vga.planes[p][o], &drawn_.planes[p][o], 80) != 0) {
                    low = std::min(low, r);
                    high = r;
                    break;
                }
        }
        const bool recoloured = vga.palette != drawn_.palette ||
                                std::memcmp(vga.dac.data(), drawn_.dac.data(), sizeof vga.dac) != 0;
        if (high < 0 && !recoloured) {
            last_frame_ = frame;
            return;
        }
        if (high < 0) {
            first_row = end_row = 0;
        } else {
            first_row = low * repeat;
            end_row = std::min(SCREEN_HEIGHT, (high + 1) * repeat);
            for (int p = 0; p < 4; ++p)
                std::memcpy(&drawn_.planes[p][static_cast<std::size_t>(low) * 80],
                            &vga.planes[p][static_cast<std::size_t>(low) * 80],
                            static_cast<std::size_t>(high - low + 1) * 80);
        }
    } else {
        for (int p = 0; p < 4; ++p)
            std::memcpy(drawn_.planes[p].data(), vga.planes[p].data(), shown);
    }
    drawn_.mode = vga.mode;
    drawn_.max_scan_line = vga.max_scan_line;
    drawn_.palette = vga.palette;
    drawn_.dac = vga.dac;
    screen_colours(vga, picture_);
    screen_rows(vga, first_row, end_row, picture_);
    picture_.changed_first = first_row;
    picture_.changed_end = end_row;
    indexed_ = true;
    begin(start, frame);
    error_ = gif_->add(picture_, start);
}

void Recording::begin(std::uint64_t start, std::uint64_t frame) {
    if (!started_) first_ns_ = start;
    started_ = true;
    last_frame_ = frame;
}

// What a text screen's picture is drawn from (render_screen's inputs).
bool Recording::same_as_drawn(const VgaState& vga) const {
    const VgaState& d = drawn_;
    return vga.mode == d.mode && vga.max_scan_line == d.max_scan_line && vga.palette == d.palette &&
           std::memcmp(vga.dac.data(), d.dac.data(), sizeof vga.dac) == 0 &&
           vga.cursor_row == d.cursor_row && vga.cursor_column == d.cursor_column &&
           vga.text == d.text;
}

void Recording::keep_drawn(const VgaState& vga) {
    drawn_.mode = vga.mode;
    drawn_.max_scan_line = vga.max_scan_line;
    drawn_.palette = vga.palette;
    drawn_.dac = vga.dac;
    drawn_.cursor_row = vga.cursor_row;
    drawn_.cursor_column = vga.cursor_column;
    drawn_.text = vga.text;
}

void Recording::frame_done(const EmulatedPc& pc, std::uint64_t frame) {
    if (started_ && frame <= last_frame_) return;
    add(pc, frame);
}

std::uint64_t Recording::covered_ns(const EmulatedPc& pc) const {
    return started_ ? pc.now_ns() - first_ns_ : 0;
}

Status Recording::stop(const EmulatedPc& pc, std::uint64_t hold_ns) {
    // The frame under way, if it has begun: the screen as it stands now.
    const std::uint64_t frame = pc.frame();
    if (!started_ || (frame > last_frame_ && pc.now_ns() > frame * cost::FRAME_NS)) add(pc, frame);
    if (!error_) return error_;
    return gif_->finish(pc.now_ns() + hold_ns);
}

} // namespace korvex::record
