// SPDX-License-Identifier: MIT
// An animated WebP of the screen, frame by frame, lossless.
//
// The frames are those the GIF recorder stores (a picture that equals the
// one shown is not a new frame: the one before is shown longer), but the
// delays are milliseconds, which browsers keep to: each frame's start and
// end are rounded to the nearest millisecond from the start of the
// recording and its duration is their difference, so the rounding never
// adds up. A picture that would be shown for less than a millisecond (the
// next one follows within the same rounded millisecond) is passed over.
//
// Each frame is the smallest rectangle holding every changed pixel (from a
// multiple of 8 pixels across, so that a screen's character cells fall on
// the same bundled bytes in every frame), lossless (webp_lossless.h), drawn
// over the canvas: blended, its unchanged pixels transparent, or, where that
// codes smaller (Effort::Smallest tries both; Effort::Live only blends), the
// rectangle as it now is. The file is written as the frames come (the RIFF
// size at the end) and loops for ever.
#pragma once

#include "record/frame_recorder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace korvex::record {

class WebpRecorder final : public FrameRecorder {
  public:
    // Creates (or replaces) file for width x height pictures.
    static Result<std::unique_ptr<WebpRecorder>> create(const std::filesystem::path& file,
                                                        int width = SCREEN_WIDTH,
                                                        int height = SCREEN_HEIGHT,
                                                        Effort effort = Effort::Smallest);
    ~WebpRecorder() override;
    WebpRecorder(const WebpRecorder&) = delete;
    WebpRecorder& operator=(const WebpRecorder&) = delete;

    // A picture of at most 256 colours (more is an error).
    Status add(const RgbaImage& image, std::uint64_t start_ns) override;
    // The same picture in colour numbers: the same file, with less work.
    Status add(const IndexedPicture& picture, std::uint64_t start_ns) override;
    Status finish(std::uint64_t end_ns) override;
    RecordStats summary() const override { return stats_; }
    const std::filesystem::path& file() const override { return file_; }

  private:
    struct Encoder;
    WebpRecorder(std::filesystem::path file, int width, int height);
    std::uint64_t milliseconds(std::uint64_t t) const;
    Status check(int width, int height, std::uint64_t start_ns) const;
    // The picture given next (in enc_'s incoming; `compared`: it is known
    // to differ from the one before; outside rows [first_row, end_row) its
    // numbers are those of the one before), the frame of what changed, the frame
    // held written up to its end, the finished file.
    Status take(std::uint64_t start_ns, bool compared, int first_row, int end_row);
    Status make_frame();
    Status write_held(std::uint64_t end_ms);
    Status finish_file(std::uint64_t end_ms);

    std::filesystem::path file_;
    int width_, height_;
    std::unique_ptr<Encoder> enc_;
    std::uint64_t pending_ms_ = 0;
    bool have_pending_ = false;
    bool finished_ = false;
    std::uint64_t first_ns_ = 0;
    std::uint64_t last_ns_ = 0;
    RecordStats stats_;
};

} // namespace korvex::record
