// SPDX-License-Identifier: MIT
// What every recording format does: pictures in at their start times, a
// file out when the recording is finished. gif_recorder.h and
// webp_recorder.h are the two formats.
#pragma once

#include "platform/render.h"
#include "record/indexed_picture.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvex::record {

struct RecordStats {
    std::uint64_t frames_given = 0;  // pictures passed to add()
    std::uint64_t frames_stored = 0; // frames of the file with a picture
    std::uint64_t bytes = 0;         // the file's size so far
    std::uint64_t duration_ms = 0;   // the length of the frames written
};

class FrameRecorder {
  public:
    virtual ~FrameRecorder() = default;
    // The picture shown from time start_ns on (nanoseconds on any clock;
    // each call's time at least the one before). The first call's time is
    // the start of the recording.
    virtual Status add(const RgbaImage& image, std::uint64_t start_ns) = 0;
    // The same for a picture of sixteen colours at most, which a format may
    // store with less work; this one draws it in RGBA and adds that.
    virtual Status add(const IndexedPicture& picture, std::uint64_t start_ns);
    // Ends the recording at end_ns: the last picture is shown up to it. The
    // file is complete once this has succeeded; nothing may be added after it.
    virtual Status finish(std::uint64_t end_ns) = 0;
    virtual RecordStats summary() const = 0;
    virtual const std::filesystem::path& file() const = 0;
};

// How hard a recorder works at each frame: Smallest for a recording made
// on virtual time (headless), Live for one made while the frames are shown
// in real time (the window), where no frame may take much of a frame's time.
enum class Effort { Smallest, Live };

// A recorder for file, in the format its extension names: .webp (any
// case) an animated WebP, anything else a GIF (which knows one effort).
Result<std::unique_ptr<FrameRecorder>> create_recorder(const std::filesystem::path& file,
                                                       Effort effort = Effort::Smallest,
                                                       int width = SCREEN_WIDTH,
                                                       int height = SCREEN_HEIGHT);
// Whether file names an animated WebP.
bool is_webp_name(const std::filesystem::path& file);

} // namespace korvex::record
