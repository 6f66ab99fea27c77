// SPDX-License-Identifier: MIT
// Recordings made in the window: F10 starts one into the capture folder, as
// the next korvex-NNNN.gif (or .webp), and stops it; --record FILE.gif records the run
// from its first frame. Each recording holds every emulated frame from its
// start to its stop (record/recording.h); the paths and the lengths go to
// standard error, as the screenshots' names do.
#pragma once

#include "platform/pc.h"
#include "record/recording.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace korvex {

class WindowRecording {
  public:
    // Recordings go to capture_dir; `shown_dir` is how their names are
    // printed (the directory as the user gave it); `extension` (".gif" or
    // ".webp") is the record key's format.
    WindowRecording(std::filesystem::path capture_dir, std::filesystem::path shown_dir,
                    std::string extension = ".gif")
        : capture_dir_(std::move(capture_dir)), shown_dir_(std::move(shown_dir)),
          extension_(std::move(extension)) {}

    // Starts recording into file from the next frame (--record).
    Status start(const std::filesystem::path& file);
    // Every emulated frame as it completes.
    void frame(const EmulatedPc& pc, std::uint64_t frame);
    // The record key: starts the next numbered recording, or stops the one
    // under way.
    void toggle(const EmulatedPc& pc);
    // The run has ended: stops a recording under way.
    void run_ended(const EmulatedPc& pc);

    bool recording() const { return recording_ != nullptr; }
    // A recording could not be made or completed (its message was printed).
    bool failed() const { return failed_; }

  private:
    void stop(const EmulatedPc& pc);
    std::filesystem::path shown(const std::filesystem::path& file) const;

    std::filesystem::path capture_dir_, shown_dir_;
    std::string extension_;
    std::unique_ptr<record::Recording> recording_;
    bool failed_ = false;
};

} // namespace korvex
