// SPDX-License-Identifier: MIT
// The command line of korvex (CLI11).
#include "front/options.h"

#include "front/sample_issue.h"
#include "host/capture.h"
#include "platform/keys.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace korvex {

Status check_screenshot_path(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        return Status::failure("--screenshot '" + path.string() +
                               "': screenshots are PNG files; give a name that ends in .png");
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return Status::failure("--screenshot '" + path.string() + "': the folder '" +
                               folder.string() + "' does not exist");
    if (std::filesystem::is_directory(path, ec))
        return Status::failure("--screenshot '" + path.string() + "' is a folder");
    return {};
}

std::variant<Invocation, int> parse_command_line(int argc, char** argv) {
    CLI::App app{"korvex: reads a KORVEX disk magazine as it looked on a VGA PC.\n"
                 "Run it in the directory that holds korvex1.dat, korvex2.dat and korvex3.dat,\n"
                 "or name that directory with -C.",
                 "korvex"};
    app.set_version_flag("--version", std::string("korvex ") + KORVEX_VERSION);

    Invocation invocation;
    RunOptions& options = invocation.options;
    std::string dir = ".";
    bool headless = false;
    std::string keys, keys_file, trace, screenshot, shots, hardware, aspect = "4:3", capture_dir;
    std::string text_shots, text_file, terminal;
    app.add_option("-C,--directory", dir, "Run the magazine in DIR")->option_text("DIR");
    app.add_flag("--headless", headless,
                 "Run without a window, on virtual time, with keys from a script");
    app.add_option("--keys", keys, "Key script, e.g. \"2 Down Enter Esc\" (headless)")
        ->option_text("KEYS");
    app.add_option("--keys-file", keys_file, "Read the key script from FILE (headless)")
        ->option_text("FILE");
    app.add_option("--screenshot", screenshot, "Write the screen as shown when the run ends")
        ->option_text("FILE.png");
    app.add_option("--shots", shots, "Write the screen at every key wait as DIR/0001.png, ...")
        ->option_text("DIR");
    std::string record;
    app.add_option("--record", record,
                   "Record every frame of the run as an animated GIF, or WebP if FILE ends in "
                   ".webp (in the window F10 starts and stops one too)")
        ->option_text("FILE.gif|FILE.webp");
    app.add_option("--record-format", options.record_format,
                   "The format of F10's recordings: gif (the default) or webp (window)")
        ->check(CLI::IsMember({"gif", "webp"}).description(""))
        ->option_text("gif|webp");
    app.add_option("--record-hold", options.record_hold_ms,
                   "Keep the recording's last picture this long after the run (headless)")
        ->option_text("MS")
        ->check(CLI::Range(0, 3'600'000));
    app.add_option("--key-delay", options.key_delay_ms,
                   "Pause this long before each scripted key, as a reader would (headless)")
        ->option_text("MS")
        ->check(CLI::Range(0, 3'600'000));
    app.add_option("--text-shots", text_shots,
                   "Write the screen as UTF-8 text at every key wait as DIR/0001.txt, ...")
        ->option_text("DIR");
    app.add_option("--text", text_file, "Write the screen as UTF-8 text when the run ends")
        ->option_text("FILE");
    app.add_option("--terminal", terminal,
                   "Read in this terminal: auto (the default), text, sixel or kitty")
        ->option_text("[=MODE]")
        ->expected(0, 1)
        ->default_str("auto")
        ->check(CLI::IsMember({"auto", "text", "sixel", "kitty", ""}));
    app.add_option("--trace", trace, "Write one line per platform service call")
        ->option_text("FILE");
    app.add_option("--hardware", hardware,
                   "Emulated hardware, e.g. sb=220,gus=240,mouse=1,display=08,cpu=386")
        ->option_text("LIST");
    app.add_option("--scale", options.scale,
                   "Starting window size: N times 640x400, 1 to 16 (window)")
        ->check(CLI::Range(1, 16).description(""))
        ->option_text("N");
    app.add_option("--aspect", aspect, "4:3 (as a VGA monitor showed it) or square (window)")
        ->check(CLI::IsMember({"4:3", "square"}).description(""))
        ->option_text("4:3|square");
    app.add_flag("--fullscreen", options.fullscreen, "Start in fullscreen (window)");
    app.add_option("--capture-dir", capture_dir,
                   "Where F12 saves screenshots and F10 recordings (window; default "
                   "Pictures/Korvex)")
        ->option_text("DIR");
    app.footer("Keys:\n"
               "  detail prompt  1, 2 or 3 sets the detail level (1: no fades); Ctrl+C breaks off\n"
               "  menu           Up/Down move the bar, Left/Right turn the pages, Enter opens an\n"
               "                 article, Esc leaves the magazine\n"
               "  article        Down/Up page, Esc returns to the menu\n"
               "  window         F12 or Ctrl+F5 saves a screenshot, F10 starts and stops a\n"
               "                 recording, F11 or Alt+Enter fullscreen\n"
               "\n"
               "Exit status:\n"
               "  0    normal end (Esc in the menu), or the window was closed\n"
               "  1    internal failure, or the trace or screenshot could not be written\n"
               "  2    bad command line, or the magazine folder or an archive file is missing\n"
               "  3    headless: the key script ran out while the magazine waited for a key\n"
               "  4    broken off with Ctrl+C at the detail prompt\n"
               "  5    an item could not be loaded whole (each fault is reported)\n"
               "  6    no display to open a window on (run with --headless)\n"
               "  130  ended by SIGINT or SIGTERM\n"
               "\n"
               "See korvex(1) for the key script's names and the environment.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : status::USAGE;
    }

    options.dir = dir;
    options.square = aspect == "square";
    // Printed in full when a screenshot is saved.
    options.capture_dir =
        capture_dir.empty()
            ? host::default_capture_dir(std::getenv("XDG_PICTURES_DIR"),
                                        std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))
            : std::filesystem::absolute(capture_dir);
    if (!trace.empty()) options.trace_file = trace;
    if (!screenshot.empty()) {
        if (const Status s = check_screenshot_path(screenshot); !s) {
            std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            return status::USAGE;
        }
        options.screenshot = screenshot;
    }
    if (!shots.empty()) options.shots_dir = shots;
    if (!record.empty()) options.record_file = record;
    if (!text_shots.empty()) options.text_shots_dir = text_shots;
    if (!text_file.empty()) options.text_file = text_file;
    if (!hardware.empty()) {
        auto hw = parse_hardware_list(hardware);
        if (!hw) {
            std::fprintf(stderr, "korvex: %s\n", hw.message().c_str());
            return status::USAGE;
        }
        options.hardware = *hw;
    }
    std::string script = keys;
    if (!keys_file.empty()) {
        std::ifstream in(keys_file);
        if (!in) {
            std::fprintf(stderr, "korvex: cannot read the key script '%s'\n", keys_file.c_str());
            return status::USAGE;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        script += "\n" + ss.str();
    }
    auto parsed = parse_key_script(script);
    if (!parsed) {
        std::fprintf(stderr, "korvex: %s\n", parsed.message().c_str());
        return status::USAGE;
    }
    options.keys = std::move(*parsed);

    const bool terminal_named = app.count("--terminal") > 0;
    if (headless && terminal_named) {
        std::fprintf(stderr, "korvex: --headless and --terminal cannot be used together\n");
        return status::USAGE;
    }
    if (headless) {
        invocation.front = FrontEnd::Headless;
    } else if (!options.keys.empty() || options.shots_dir || options.text_shots_dir ||
               options.key_delay_ms || options.record_hold_ms) {
        std::fprintf(
            stderr,
            "korvex: --keys, --keys-file, --shots, --text-shots, --key-delay and --record-hold "
            "need --headless\n");
        return status::USAGE;
    } else if (terminal_named) {
        invocation.front = FrontEnd::Terminal;
    } else {
        invocation.front = default_front_end(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                             isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
    }
    if (invocation.front == FrontEnd::Terminal && options.record_file) {
        std::fprintf(stderr, "korvex: --record needs --headless or the window\n");
        return status::USAGE;
    }
    if (invocation.front == FrontEnd::Terminal) {
        invocation.terminal = terminal == "text"    ? TerminalOutput::Text
                              : terminal == "sixel" ? TerminalOutput::Sixel
                              : terminal == "kitty" ? TerminalOutput::Kitty
                                                    : TerminalOutput::Auto;
    }
    // Started without -C where there is no issue: point to the sample issue.
    if (app.count("--directory") == 0) {
        if (const Status s = check_magazine_dir(options.dir); !s) {
            std::string message = s.message();
            if (const auto sample = installed_sample_dir())
                message += "; the sample issue is in '" + sample->string() + "': korvex -C " +
                           sample->string();
            std::fprintf(stderr, "korvex: %s\n", message.c_str());
            return status::USAGE;
        }
    }
    return invocation;
}

FrontEnd default_front_end(const char* display, const char* wayland_display, bool stdin_tty,
                           bool stdout_tty) {
    const bool has_display = (display && *display) || (wayland_display && *wayland_display);
    return !has_display && stdin_tty && stdout_tty ? FrontEnd::Terminal : FrontEnd::Window;
}

} // namespace korvex
