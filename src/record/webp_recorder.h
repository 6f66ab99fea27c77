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
// libwebp's animation encoder stores each frame as the smallest changed
// rectangle, lossless, and the file loops for ever. The file is written
// when the recording is finished: the frames are kept, compressed, until then.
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

    Status add(const RgbaImage& image, std::uint64_t start_ns) override;
    // The same picture in colour numbers, with less work when the coder is
    // our own (Effort::Fast).
    Status add(const IndexedPicture& picture, std::uint64_t start_ns) override;
    Status finish(std::uint64_t end_ns) override;
    RecordStats summary() const override { return stats_; }
    const std::filesystem::path& file() const override { return file_; }

  private:
    struct Encoder;
    struct Own;
    WebpRecorder(std::filesystem::path file, int width, int height);
    std::uint64_t milliseconds(std::uint64_t t) const;
    Status check(int width, int height, std::uint64_t start_ns) const;
    Status encode_pending();
    // Our own coder's steps: the picture given next, the frame of what
    // changed, the finished file.
    Status own_take(std::uint64_t start_ns, bool compared);
    Status own_frame();
    Status own_write_held(std::uint64_t end_ms);
    Status own_finish(std::uint64_t end_ms);

    std::filesystem::path file_;
    int width_, height_;
    std::unique_ptr<Encoder> enc_;
    std::unique_ptr<Own> own_;        // our own coder, for Effort::Fast
    std::vector<std::uint8_t> shown_; // the last picture given, RGBA, not yet encoded
    std::uint64_t pending_ms_ = 0;
    bool have_pending_ = false;
    bool finished_ = false;
    std::uint64_t first_ns_ = 0;
    std::uint64_t last_ns_ = 0;
    RecordStats stats_;
};

} // namespace korvex::record
