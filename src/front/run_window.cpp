// SPDX-License-Identifier: MIT
// The window front end: the magazine in an SDL2 window, the closing screen
// printed on the terminal afterwards. Built as the module korvex-window.so,
// which korvex loads when it opens a window (window_loader.cpp); its one
// entry is korvex_run_window.
#include "backends/window/session.h"
#include "backends/window/start_deadline.h"
#include "front/position.h"
#include "front/reload_channel.h"
#include "front/run.h"
#include "front/window_recording.h"

#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace korvex {

namespace {

int run_in_window(const RunOptions& given) {
    RunOptions options = given;
    // A missing magazine is told before any window opens.
    if (const Status s = check_magazine_dir(options.dir); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }
    winsize size{};
    const int columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    const host::TerminalStyle terminal = host::terminal_style(
        std::getenv("NO_COLOR"), std::getenv("TERM"), columns, std::getenv("COLUMNS"));
    // A window that cannot be had in a few seconds will not come: say so.
    std::optional<window::StartDeadline> deadline(std::in_place, window::START_SECONDS);
    auto session = window::WindowSession::open(
        {options.scale, options.square, options.fullscreen, options.capture_dir, terminal});
    deadline.reset();
    if (!session) {
        std::fprintf(stderr, "%s\n",
                     no_window_message(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                       session.message())
                         .c_str());
        return status::NO_DISPLAY;
    }
    window::WindowSession& w = **session;
    WindowRecording recorder(options.capture_dir, options.capture_dir, "." + options.record_format);
    if (options.record_file) {
        if (const Status s = recorder.start(*options.record_file); !s) {
            std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            return status::USAGE;
        }
    }
    w.set_recorder(
        [&recorder](const EmulatedPc& pc, std::uint64_t frame) { recorder.frame(pc, frame); },
        [&recorder](const EmulatedPc& pc) { recorder.toggle(pc); });
    // The title says where the reader is.
    auto store = open_magazine(options.dir);
    MemoryStore none;
    auto issue = std::make_unique<IssueMap>(store ? **store : none);
    w.set_title(reader_title(*issue, Position{}));
    // The preview's new builds: each starts the run again in this window.
    std::optional<ReloadChannel> channel;
    if (options.reload_fd >= 0) {
        channel.emplace(options.reload_fd, [] { window::WindowSession::wake(); });
        w.set_restart_check([&channel] { return channel->pending(); });
    }
    Position stood;
    options.on_position = [&w, &issue, &stood, previous = given.on_position](const Position& p) {
        stood = p;
        w.set_title(reader_title(*issue, p));
        if (previous) previous(p);
    };
    int result = status::OK;
    for (;;) {
        if (channel) w.after_next_show([&channel, &stood] { channel->shown(stood); });
        result = run_on_host(w.host(), options,
                             [&w, &recorder, &stood](EmulatedPc& pc, const RunOutcome& outcome) {
                                 if (outcome.reason == EndReason::Exit)
                                     stood = Position{Position::Kind::Closing};
                                 recorder.run_ended(pc);
                                 w.run_ended(pc, outcome);
                             });
        if (!channel || !w.restarting()) break;
        if (take_reload(*channel, stood, options)) {
            store = open_magazine(options.dir);
            issue = std::make_unique<IssueMap>(store ? **store : none);
        }
        w.restart();
    }
    w.close();
    if (options.record_file && recorder.failed() && result == status::OK) result = status::INTERNAL;
    if (w.interrupted()) result = status::SIGNALLED;
    const std::string& final_screen = w.final_screen();
    if (!final_screen.empty() && isatty(STDOUT_FILENO)) {
        std::fwrite(final_screen.data(), 1, final_screen.size(), stdout);
        std::fflush(stdout);
    }
    return result;
}

} // namespace

} // namespace korvex

extern "C" __attribute__((visibility("default"))) int
korvex_run_window(const korvex::RunOptions* options) {
    return korvex::run_in_window(*options);
}
