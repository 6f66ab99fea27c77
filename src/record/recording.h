// SPDX-License-Identifier: MIT
// Recording what the emulated PC shows: each frame of the display clock, as
// the monitor showed it, into an animated GIF (gif_recorder.h) or WebP
// (webp_recorder.h), as the file's name says.
//
// Frame k is scanned out from k * FRAME_NS to (k + 1) * FRAME_NS; its
// picture is the screen as it stands when the frame completes (when the
// host's frame_done is called), drawn with frame k's blink phases. A
// recording stopped between two frame starts ends with the screen as it
// then stands, shown from the start of the frame under way to the stop,
// so the file lasts exactly as long as the virtual time it covers (to the
// nearest centisecond in a GIF, millisecond in a WebP).
#pragma once

#include "platform/pc.h"
#include "platform/render.h"
#include "record/frame_recorder.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvex::record {

class Recording {
  public:
    static Result<std::unique_ptr<Recording>> start(const std::filesystem::path& file,
                                                    Effort effort = Effort::Smallest);

    // From the host's frame_done: frame `frame` has been scanned out. After
    // a failure (a full disk) the frames are dropped and stop() reports it.
    void frame_done(const EmulatedPc& pc, std::uint64_t frame);
    // Ends the recording at the PC's present time and completes the file;
    // `hold_ns` keeps the last picture up that much longer (a README's
    // animation lingers on its last screen before it starts over).
    Status stop(const EmulatedPc& pc, std::uint64_t hold_ns = 0);

    RecordStats stats() const { return gif_->summary(); }
    const std::filesystem::path& file() const { return gif_->file(); }
    // Virtual time covered so far, from the first frame's start.
    std::uint64_t covered_ns(const EmulatedPc& pc) const;

  private:
    explicit Recording(std::unique_ptr<FrameRecorder> gif) : gif_(std::move(gif)) {}
    void add(const EmulatedPc& pc, std::uint64_t frame);
    bool same_as_drawn(const VgaState& vga) const;
    void keep_drawn(const VgaState& vga);
    void begin(std::uint64_t start, std::uint64_t frame);

    std::unique_ptr<FrameRecorder> gif_;
    RgbaImage image_;
    Status error_;
    bool started_ = false;
    std::uint64_t first_ns_ = 0;
    std::uint64_t last_frame_ = 0;
    std::uint64_t rendered_changes_ = 0; // the VGA's change count at the last picture
    std::uint64_t rendered_blink_ = 0;   // and its blink phase (frame / 8)
    VgaState drawn_;                     // what the last picture was drawn from
    // A graphics screen is drawn as colour numbers (and in drawn_ only the
    // plane bytes it shows are kept).
    IndexedPicture picture_;
    bool indexed_ = false; // the last picture was picture_
};

} // namespace korvex::record
