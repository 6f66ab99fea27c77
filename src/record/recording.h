// SPDX-License-Identifier: MIT
// Recording what the emulated PC shows: each frame of the display clock, as
// the monitor showed it, into an animated GIF (gif_recorder.h).
//
// Frame k is scanned out from k * FRAME_NS to (k + 1) * FRAME_NS; its
// picture is the screen as it stands when the frame completes (when the
// host's frame_done is called), drawn with frame k's blink phases. A
// recording stopped between two frame starts ends with the screen as it
// then stands, shown from the start of the frame under way to the stop,
// so the GIF lasts exactly as long as the virtual time it covers (to the
// nearest centisecond).
#pragma once

#include "platform/pc.h"
#include "platform/render.h"
#include "record/gif_recorder.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvex::record {

class Recording {
  public:
    static Result<std::unique_ptr<Recording>> start(const std::filesystem::path& file);

    // From the host's frame_done: frame `frame` has been scanned out. After
    // a failure (a full disk) the frames are dropped and stop() reports it.
    void frame_done(const EmulatedPc& pc, std::uint64_t frame);
    // Ends the recording at the PC's present time and completes the file;
    // `hold_ns` keeps the last picture up that much longer (a README's
    // animation lingers on its last screen before it starts over).
    Status stop(const EmulatedPc& pc, std::uint64_t hold_ns = 0);

    const GifStats& stats() const { return gif_->stats(); }
    const std::filesystem::path& file() const { return gif_->file(); }
    // Virtual time covered so far, from the first frame's start.
    std::uint64_t covered_ns(const EmulatedPc& pc) const;

  private:
    explicit Recording(std::unique_ptr<GifRecorder> gif) : gif_(std::move(gif)) {}
    void add(const EmulatedPc& pc, std::uint64_t frame);

    std::unique_ptr<GifRecorder> gif_;
    RgbaImage image_;
    Status error_;
    bool started_ = false;
    std::uint64_t first_ns_ = 0;
    std::uint64_t last_frame_ = 0;
};

} // namespace korvex::record
