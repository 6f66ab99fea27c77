// The command line of korvex (CLI11).
#include "front/options.h"

#include "platform/keys.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace korvex {

std::variant<Invocation, int> parse_command_line(int argc, char** argv) {
    CLI::App app{
        "korvex: reads a KORVEX disk magazine as it looked on a VGA PC.\n"
        "Run it in the directory that holds korvex1.dat, korvex2.dat and korvex3.dat, or name "
        "that directory with -C.",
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
                   "Record every frame of the run as an animated GIF (in the window F10 starts "
                   "and stops one too)")
        ->option_text("FILE.gif");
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
                   "Starting window size as a multiple of 640x400 (window)")
        ->check(CLI::Range(1, 16));
    app.add_option("--aspect", aspect, "4:3 (as a VGA monitor showed it) or square (window)")
        ->check(CLI::IsMember({"4:3", "square"}));
    app.add_flag("--fullscreen", options.fullscreen, "Start in fullscreen (window)");
    app.add_option("--capture-dir", capture_dir,
                   "Where F12 and Ctrl+F5 save screenshots, F10 recordings (window)")
        ->option_text("DIR");
    app.footer(
        "Keys: Up/Down move the bar, Left/Right turn pages, Enter opens, Esc goes back or leaves.\n"
        "Exit status: 0 normal end, 2 bad usage or missing files, 3 key script ran out, 4 broken "
        "off\n"
        "with Ctrl-C, 5 an item could not be loaded, 6 no display.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : status::USAGE;
    }

    options.dir = dir;
    options.square = aspect == "square";
    if (!capture_dir.empty()) options.capture_dir = capture_dir;
    if (!trace.empty()) options.trace_file = trace;
    if (!screenshot.empty()) options.screenshot = screenshot;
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
    return invocation;
}

FrontEnd default_front_end(const char* display, const char* wayland_display, bool stdin_tty,
                           bool stdout_tty) {
    const bool has_display = (display && *display) || (wayland_display && *wayland_display);
    return !has_display && stdin_tty && stdout_tty ? FrontEnd::Terminal : FrontEnd::Window;
}

} // namespace korvex
