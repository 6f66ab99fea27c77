// SPDX-License-Identifier: MIT
// Recordings made in the window: started and stopped by the record key or
// --record, named after the next free number in the capture folder.
#include "front/window_recording.h"

#include "host/capture.h"

#include <cstdio>
#include <system_error>

namespace korvex {

// Only a file directly in capture_dir_ is renamed: with shown_dir_ "shots" it prints as
// shots/korvex-0001.gif, with "." as the bare name. A --record path elsewhere prints unchanged.
std::filesystem::path WindowRecording::shown(const std::filesystem::path& file) const {
    if (file.parent_path() != capture_dir_) return file;
    const std::filesystem::path name = file.filename();
    return shown_dir_.empty() || shown_dir_ == "." ? name : shown_dir_ / name;
}

Status WindowRecording::start(const std::filesystem::path& file) {
    // Recorded while shown: no frame may hold the window up for long.
    auto r = record::Recording::start(file, record::Effort::Live);
    if (!r) return r.status();
    recording_ = std::move(*r);
    return {};
}

void WindowRecording::frame(const EmulatedPc& pc, std::uint64_t frame) {
    if (recording_) recording_->frame_done(pc, frame);
}

void WindowRecording::toggle(const EmulatedPc& pc) {
    if (recording_) {
        stop(pc);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(capture_dir_, ec);
    if (ec) { // the system's own reason, not the missing folder's
        std::fprintf(stderr, "korvex: cannot make the capture folder '%s': %s\n",
                     capture_dir_.string().c_str(), ec.message().c_str());
        failed_ = true;
        return;
    }
    const std::filesystem::path file = host::next_capture_path(capture_dir_, extension_);
    if (const Status s = start(file); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        failed_ = true;
        return;
    }
    std::fprintf(stderr, "%s: recording (F10 stops)\n", shown(file).string().c_str());
}

void WindowRecording::stop(const EmulatedPc& pc) {
    const Status s = recording_->stop(pc);
    if (s) {
        const record::RecordStats st = recording_->stats();
        std::fprintf(stderr, "%s: %.2f s, %llu frames, %llu bytes\n",
                     shown(recording_->file()).string().c_str(),
                     static_cast<double>(st.duration_ms) / 1000,
                     static_cast<unsigned long long>(st.frames_stored),
                     static_cast<unsigned long long>(st.bytes));
    } else {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        failed_ = true;
    }
    recording_.reset();
}

void WindowRecording::run_ended(const EmulatedPc& pc) {
    if (recording_) stop(pc);
}

} // namespace korvex
