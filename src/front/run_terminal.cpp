// SPDX-License-Identifier: MIT
// The terminal front end: the magazine in the terminal korvex runs in, the
// closing screen printed on the normal screen afterwards.
#include "front/position.h"
#include "front/reload_channel.h"
#include "front/run.h"

#include "backends/terminal/terminal_detect.h"
#include "backends/terminal/terminal_host.h"
#include "backends/terminal/tty.h"
#include "host/ansi_screen.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace korvex {

int run_terminal(const RunOptions& given, TerminalOutput output) {
    // --where goes to the normal screen, after the run.
    RunOptions options = given;
    options.where = false;
    Position where;
    options.on_position = [&where, previous = given.on_position](const Position& p) {
        where = p;
        if (previous) previous(p);
    };
    if (const Status s = check_magazine_dir(options.dir); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }
    auto tty = terminal::Tty::open();
    if (!tty) {
        std::fprintf(stderr,
                     "korvex: cannot read in the terminal (%s); run with --headless to read "
                     "without one\n",
                     tty.message().c_str());
        return status::NO_DISPLAY;
    }
    terminal::Tty& t = **tty;

    const terminal::ColourDepth depth = terminal::colour_depth_from_environment();
    terminal::Output shown = terminal::Output::Text;
    std::string typed;
    switch (output) {
    case TerminalOutput::Auto: {
        const char* name = std::getenv("TERM");
        if (name && *name && std::string_view(name) != "dumb")
            shown = terminal::detect_pixels(t, typed);
        break;
    }
    case TerminalOutput::Text:
        shown = terminal::Output::Text;
        break;
    case TerminalOutput::Sixel:
        shown = terminal::Output::Sixel;
        break;
    case TerminalOutput::Kitty:
        shown = terminal::Output::Kitty;
        break;
    }
    terminal::TerminalSettings settings = terminal::TerminalSettings::for_output(shown, depth);
    if (depth == terminal::ColourDepth::None) settings.cells = terminal::GraphicsCells::Blank;

    terminal::TerminalHost host(t, settings);
    host.feed(typed);
    const host::TerminalStyle style = host::terminal_style(
        std::getenv("NO_COLOR"), std::getenv("TERM"), t.size().columns, std::getenv("COLUMNS"));
    std::string final_screen;
    // The preview's new builds: each starts the run again in this terminal screen.
    std::optional<ReloadChannel> channel;
    if (options.reload_fd >= 0) {
        channel.emplace(options.reload_fd, [] { terminal::Tty::poke(); });
        host.set_restart_check([&channel] { return channel->pending(); });
    }
    // Afterwards the normal screen reads as the window leaves the terminal:
    // what the program wrote to standard output (the hardware report, the
    // "^C" of a break), then after a normal end the closing screen.
    int result = status::OK;
    for (;;) {
        if (channel) host.after_next_show([&channel, &where] { channel->shown(where); });
        result = run_on_host(host, options, [&](EmulatedPc& pc, const RunOutcome& outcome) {
            if (outcome.reason == EndReason::Exit) where = Position{Position::Kind::Closing};
            if (host.end_reason() == EndReason::Signal) return;
            if (outcome.reason != EndReason::Exit && outcome.reason != EndReason::Break) return;
            final_screen = pc.stdout_bytes();
            if (outcome.reason == EndReason::Exit && pc.vga().mode == 0x03)
                final_screen += host::ansi_text_screen(pc.vga(), style);
        });
        if (!channel || host.end_reason() != EndReason::Restart) break;
        take_reload(*channel, where, options);
        final_screen.clear();
        host.restart();
    }
    t.close();
    if (host.end_reason() == EndReason::Signal) result = status::SIGNALLED;
    if (!final_screen.empty()) {
        std::fwrite(final_screen.data(), 1, final_screen.size(), stdout);
        std::fflush(stdout);
    }
    if (given.where) std::printf("position: %s\n", to_string(where).c_str());
    return result;
}

} // namespace korvex
