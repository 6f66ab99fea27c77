// SPDX-License-Identifier: MIT
// Recording the emulated PC's frames: each completed frame rendered and
// handed to the recorder at its start time on the display clock.
#include "record/recording.h"

#include "display/font.h"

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
    // Nothing written since the last picture, and in text mode the same
    // blink phase: the same picture, which the recorder would pass over.
    const bool text = pc.vga().mode == 0x03;
    if (started_ && pc.vga().changes == rendered_changes_ &&
        (!text || frame / BLINK_FRAMES == rendered_blink_)) {
        last_frame_ = frame;
        return;
    }
    rendered_changes_ = pc.vga().changes;
    // Written, but to the same effect (a palette set again as it was): the
    // same picture too, found without drawing it.
    if (started_ && (!text || frame / BLINK_FRAMES == rendered_blink_) && same_as_drawn(pc.vga())) {
        last_frame_ = frame;
        return;
    }
    keep_drawn(pc.vga());
    render_screen(pc.vga(), FONT, frame, image_);
    rendered_blink_ = frame / BLINK_FRAMES;
    const std::uint64_t start = frame * cost::FRAME_NS;
    if (!started_) first_ns_ = start;
    started_ = true;
    last_frame_ = frame;
    error_ = gif_->add(image_, start);
}

// What the picture is drawn from (render_screen's inputs).
bool Recording::same_as_drawn(const VgaState& vga) const {
    const VgaState& d = drawn_;
    if (vga.mode != d.mode || vga.max_scan_line != d.max_scan_line || vga.palette != d.palette ||
        std::memcmp(vga.dac.data(), d.dac.data(), sizeof vga.dac) != 0)
        return false;
    if (vga.mode == 0x03)
        return vga.cursor_row == d.cursor_row && vga.cursor_column == d.cursor_column &&
               vga.text == d.text;
    return vga.planes == d.planes;
}

void Recording::keep_drawn(const VgaState& vga) {
    drawn_.mode = vga.mode;
    drawn_.max_scan_line = vga.max_scan_line;
    drawn_.palette = vga.palette;
    drawn_.dac = vga.dac;
    drawn_.cursor_row = vga.cursor_row;
    drawn_.cursor_column = vga.cursor_column;
    if (vga.mode == 0x03)
        drawn_.text = vga.text;
    else
        drawn_.planes = vga.planes;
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
