// SPDX-License-Identifier: MIT
// An animated GIF of the screen, frame by frame, exact to the pixel.
//
// The emulated screen shows at most sixteen colours at once, so every frame
// fits a GIF exactly. The recorder is given the picture of each emulated
// frame with the time at which the frame begins and stores only what the
// viewer does not already show:
//
//  - a frame whose picture is the one shown already is not stored: the
//    frame before it is shown for longer;
//  - otherwise the smallest rectangle that holds every changed pixel is
//    stored, drawn over what is shown (disposal "leave in place"), with the
//    pixels inside it that did not change left transparent;
//  - each stored frame carries its own colour table of the colours its
//    changed pixels use (a fade changes them every step), unless that table
//    is the file's global one, the first frame's;
//  - delays are centiseconds. Each frame's delay is the difference of its
//    end and start times, each rounded to the nearest centisecond from the
//    start of the recording, so rounding never accumulates: the whole
//    recording lasts its time (finish - first frame) to within 5 ms. A
//    frame shown longer than a GIF delay can hold (655.35 s) is followed by
//    empty one-pixel frames that carry the rest.
//
// The file loops for ever (the NETSCAPE2.0 application extension), as shared
// animations do. The blocks and the LZW coding are our own (gif_writer.h).
#pragma once

#include "record/frame_recorder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace korvex::record {

struct GifStats {
    std::uint64_t frames_given = 0;  // pictures passed to add()
    std::uint64_t frames_stored = 0; // GIF frames with a picture
    std::uint64_t bytes = 0;         // the file's size so far
    std::uint64_t duration_cs = 0;   // the sum of the delays written
};

class GifRecorder final : public FrameRecorder {
  public:
    // Creates (or replaces) file for width x height pictures.
    static Result<std::unique_ptr<GifRecorder>>
    create(const std::filesystem::path& file, int width = SCREEN_WIDTH, int height = SCREEN_HEIGHT);
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // The picture shown from time start_ns on (nanoseconds on any clock;
    // each call's time at least the one before). The first call's time is
    // the start of the recording. A picture of more than 255 colours, or of
    // another size, is an error.
    Status add(const RgbaImage& image, std::uint64_t start_ns) override;
    // The same picture in colour numbers: the same file, several times faster.
    Status add(const IndexedPicture& picture, std::uint64_t start_ns) override;
    // Ends the recording at end_ns: the last picture's delay runs to it.
    // The file is complete once this has succeeded; nothing may be added
    // after it.
    Status finish(std::uint64_t end_ns) override;

    const GifStats& stats() const { return stats_; }
    RecordStats summary() const override {
        return {stats_.frames_given, stats_.frames_stored, stats_.bytes, stats_.duration_cs * 10};
    }
    const std::filesystem::path& file() const override { return file_; }

  private:
    struct Encoder;
    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint32_t> colours; // RGB, ascending
        int transparent = -1;               // the index of unchanged pixels, if any
        std::vector<std::uint8_t> indices;  // width * height
        std::uint64_t start_ns = 0;
    };

    GifRecorder(std::filesystem::path file, int width, int height);
    enum class Change { None, Some, TooManyColours };
    // Finds what changed from canvas_, puts it into out and onto canvas_.
    Change diff(const std::uint32_t* pixels, Frame& out);
    // The same from the colour numbers of the picture shown (canvas_indices_)
    // to picture's.
    Change diff(const IndexedPicture& picture, Frame& out);
    Status check(int width, int height, std::uint64_t start_ns) const;
    Status store(Frame&& f, Change change, bool first);
    // canvas_ from canvas_indices_ and canvas_colours_.
    void draw_canvas();
    void take_numbers(const IndexedPicture& picture, bool any_renumbered);
    Status write_pending(std::uint64_t end_ns);
    Status write_frame(Frame& f, std::uint64_t delay_cs);
    std::uint64_t centiseconds(std::uint64_t t) const;

    std::filesystem::path file_;
    int width_, height_;
    std::unique_ptr<Encoder> enc_;
    std::vector<std::uint32_t> canvas_;  // what the viewer shows, as RGBA words
    std::vector<std::uint32_t> scratch_; // the picture being added, as RGBA words
    std::vector<std::uint32_t> global_;  // the global colour table's colours
    // What the viewer shows as colour numbers, after a picture given so:
    // then canvas_ is not kept up to date (canvas_indexed_).
    bool canvas_indexed_ = false;
    std::vector<std::uint8_t> canvas_indices_;
    std::array<std::uint32_t, 16> canvas_colours_{};
    struct Row {
        std::uint32_t numbers = 0x10000; // its colour numbers, a bit each (0x10000: not known)
        std::uint32_t span_for = 0;      // the recoloured numbers span_left/right are for
        int span_left = 0, span_right = 0;
        // The last comparison: whether the numbers changed, the changed span
        // (left -1: none).
        bool renumbered = false;
        int left = -1, right = -1;
    };
    std::vector<Row> rows_;
    // The last picture's numbers when it was only recoloured.
    struct Mapped {
        bool valid = false;
        int left = 0, top = 0, width = 0, height = 0;
        std::array<std::uint8_t, 16> same_number{};
        std::vector<std::uint8_t> indices;
        bool any_unchanged = false;
    };
    Mapped mapped_;
    Frame pending_; // stored once its delay is known
    bool have_pending_ = false;
    bool finished_ = false;
    std::uint64_t first_ns_ = 0;
    GifStats stats_;
};

} // namespace korvex::record
