// SPDX-License-Identifier: MIT
// korvex --reload-fd FD: the channel on which korvex-pack preview hands a
// running reader (in the window or the terminal) each new build, so that the
// run starts again on it in the same window, at the place the reader stands.
//
// The channel is a stream socket (or a pipe pair's read end) of lines:
//
//   preview to reader:  reload<TAB>DIR[<TAB>POS]...
//       The run ends where it is and starts again from a fresh PC on the
//       archives in DIR, at the first of these places the new build has:
//       the position the reader stood at (its last key wait), that
//       article's first page, each POS in turn, the start.
//   reader to preview:  shown<TAB>POS
//       A run has shown its first key wait (the first run too), at POS.
//                       failed<TAB>MESSAGE
//       DIR could not be read; the run goes on over the archives it had.
//
// Lines are read on a thread of the channel's own, which calls `wake` after
// each request so that a host sleeping on its events looks at pending().
// The host ends its run (EndReason::Restart) when pending() is true; the
// front end then takes the request and starts the run again. Requests that
// come before one is taken replace it: only the newest build counts.
#pragma once

#include "front/position.h"
#include "front/run.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvex {

struct ReloadRequest {
    std::filesystem::path dir;
    std::vector<std::string> positions; // the preview's own places, after the reader's
};

// One line of the channel as a request, or nothing when it is none.
std::optional<ReloadRequest> parse_reload_line(std::string_view line);

class ReloadChannel {
  public:
    // Reads from fd until it ends; `wake` is called on the reading thread.
    ReloadChannel(int fd, std::function<void()> wake);
    ~ReloadChannel();
    ReloadChannel(const ReloadChannel&) = delete;
    ReloadChannel& operator=(const ReloadChannel&) = delete;

    // A request has come and not yet been taken (any thread).
    bool pending() const { return pending_.load(); }
    std::optional<ReloadRequest> take();

    // The replies (written whole; a preview that has gone is no fault).
    void shown(const Position& p);
    void failed(const std::string& message);

  private:
    void read_lines();
    void reply(const std::string& line);

    int fd_;
    int stop_[2] = {-1, -1};
    std::function<void()> wake_;
    std::mutex mutex_;
    std::optional<ReloadRequest> request_;
    std::atomic<bool> pending_{false};
    std::thread reader_;
};

// Takes the channel's request into `options` for the next run: its folder,
// and the keys to the first place it has (see above) from `stood`, the
// position of the run that ended. False (after the "failed" reply and a line
// on standard error) when the folder cannot be read: options are then those
// of the run that ended, opened at `stood`.
bool take_reload(ReloadChannel& channel, const Position& stood, RunOptions& options);

} // namespace korvex
