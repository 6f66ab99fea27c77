// SPDX-License-Identifier: MIT
// Recording the emulated PC's frames: each completed frame rendered and
// handed to the GIF recorder at its start time on the display clock.
#include "record/recording.h"

#include "display/font.h"

namespace korvex::record {

Result<std::unique_ptr<Recording>> Recording::start(const std::filesystem::path& file) {
    auto gif = GifRecorder::create(file);
    if (!gif) return Error{gif.message()};
    return std::unique_ptr<Recording>(new Recording(std::move(*gif)));
}

void Recording::add(const EmulatedPc& pc, std::uint64_t frame) {
    if (!error_) return;
    render_screen(pc.vga(), FONT, frame, image_);
    const std::uint64_t start = frame * cost::FRAME_NS;
    if (!started_) first_ns_ = start;
    started_ = true;
    last_frame_ = frame;
    error_ = gif_->add(image_, start);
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
