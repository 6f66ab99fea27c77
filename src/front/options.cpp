// SPDX-License-Identifier: MIT
// The command line of korvex (CLI11): the options are declared, then
// checked and turned into the run's options, then the front end is chosen.
// A usage error is one line, "korvex: ...", and status 2, however found.
#include "front/options.h"

#include "front/position.h"
#include "front/resume.h"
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

namespace {

// The command line as typed, before any check.
struct CommandLine {
    // The current folder unless -C or the positional name replaces it; check_options copies the
    // result into the run's options.
    std::string dir = ".";
    std::string positional_dir; // korvex DIR: the same as -C DIR
    // True for either spelling of the folder. The text of dir cannot tell this, since a typed "-C
    // ." equals the default.
    bool dir_given = false;
    bool headless = false;
    bool terminal_named = false;
    std::string keys, keys_file, trace, screenshot, shots, record, hardware, aspect = "4:3";
    std::string capture_dir, text_shots, text_file, terminal;
    std::string open, find;
    // The _given flags come from how often the option was counted, not from its text, so an option
    // typed with an empty value is not mistaken for one left out.
    bool open_given = false, find_given = false, resume = false;
};

// The exit statuses are taken from EXIT_STATUS_LINES, so a line added to that table shows up in
// the help without a change here.
std::string help_footer() {
    std::string text =
        "Keys:\n"
        "  detail prompt  1, 2 or 3 sets the detail level (1: no fades); Ctrl+C breaks off\n"
        "  menu           Up/Down move the bar, Left/Right turn the pages, Enter opens an\n"
        "                 article, Esc leaves the magazine\n"
        "  article        Down/Up page, Esc returns to the menu\n"
        "  window         F12 or Ctrl+F5 saves a screenshot, F10 starts and stops a\n"
        "                 recording, F11 or Alt+Enter fullscreen\n"
        "\n"
        "Exit status:\n";
    for (const ExitStatusLine& line : EXIT_STATUS_LINES) {
        // Two blanks, a left-aligned field of five and the closing null fill the eight bytes
        // exactly. Status 2 becomes two blanks, "2" and four more blanks, which lines up the help
        // texts.
        char number[8];
        std::snprintf(number, sizeof number, "  %-5d", line.status);
        text += number;
        text += line.help;
        text += '\n';
    }
    text += "\nSee korvex(1) for the key script's names and the environment.";
    return text;
}

// Binds each option to a field that the parse later writes through a reference. Values usable as
// typed go straight into options; those that need a conversion or a check against others go into
// line, for check_options and choose_front_end.
void declare_options(CLI::App& app, CommandLine& line, RunOptions& options) {
    app.set_version_flag("--version", std::string("korvex ") + KORVEX_VERSION);
    app.add_option("-C,--directory", line.dir, "Run the magazine in DIR, or in an issue's zip file")
        ->option_text("DIR|ZIP");
    app.add_option("DIR", line.positional_dir,
                   "The magazine's folder or an issue's zip file, as with -C DIR")
        ->type_name("");
    app.add_flag("--headless", line.headless,
                 "Run without a window, on virtual time, with keys from a script");
    app.add_option("--keys", line.keys, "Key script, e.g. \"2 Down Enter Esc\" (headless)")
        ->option_text("KEYS");
    app.add_option("--keys-file", line.keys_file, "Read the key script from FILE (headless)")
        ->option_text("FILE");
    app.add_option("--screenshot", line.screenshot, "Write the screen as shown when the run ends")
        ->option_text("FILE.png");
    app.add_option("--shots", line.shots, "Write the screen at every key wait as DIR/0001.png, ...")
        ->option_text("DIR");
    app.add_option("--record", line.record,
                   "Record every frame of the run as an animated GIF, or WebP if FILE ends in "
                   ".webp (in the window F10 starts and stops one too)")
        ->option_text("FILE.gif|FILE.webp");
    app.add_option("--record-format", options.record_format,
                   "The format of F10's recordings: gif (the default) or webp (window)")
        ->check(CLI::IsMember({"gif", "webp"}).description(""))
        ->option_text("gif|webp");
    // Milliseconds up to 3,600,000, which is one hour; a value outside the range is already
    // refused by the parse.
    app.add_option("--record-hold", options.record_hold_ms,
                   "Keep the recording's last picture this long after the run (headless)")
        ->option_text("MS")
        ->check(CLI::Range(0, 3'600'000));
    app.add_option("--key-delay", options.key_delay_ms,
                   "Pause this long before each scripted key, as a reader would (headless)")
        ->option_text("MS")
        ->check(CLI::Range(0, 3'600'000));
    app.add_flag("--strict-keys", options.strict_keys,
                 "End with status 3 when the keys run out at a key wait (headless)");
    app.add_option("--text-shots", line.text_shots,
                   "Write the screen as UTF-8 text at every key wait as DIR/0001.txt, ...")
        ->option_text("DIR");
    app.add_option("--text", line.text_file, "Write the screen as UTF-8 text when the run ends")
        ->option_text("FILE");
    // The mode may be left out, so the text alone does not show that the option was used;
    // terminal_named does. The empty string is on the list of accepted modes and ends up as Auto
    // in choose_front_end.
    app.add_option("--terminal", line.terminal,
                   "Read in this terminal: auto (the default), text, sixel or kitty")
        ->option_text("[=MODE]")
        ->expected(0, 1)
        ->default_str("auto")
        ->check(CLI::IsMember({"auto", "text", "sixel", "kitty", ""}));
    app.add_option("--trace", line.trace, "Write one line per platform service call")
        ->option_text("FILE");
    app.add_option("--hardware", line.hardware,
                   "Emulated hardware, e.g. sb=220,gus=240,mouse=1,display=08,cpu=386")
        ->option_text("LIST");
    app.add_option("--scale", options.scale,
                   "Starting window size: N times 640x400, 1 to 16 (window)")
        ->check(CLI::Range(1, 16).description(""))
        ->option_text("N");
    app.add_option("--aspect", line.aspect, "4:3 (as a VGA monitor showed it) or square (window)")
        ->check(CLI::IsMember({"4:3", "square"}).description(""))
        ->option_text("4:3|square");
    app.add_flag("--fullscreen", options.fullscreen, "Start in fullscreen (window)");
    app.add_option("--capture-dir", line.capture_dir,
                   "Where F12 saves screenshots and F10 recordings (window; default "
                   "Pictures/Korvex)")
        ->option_text("DIR");
    app.add_option("--open", line.open,
                   "Open the magazine at a position, e.g. 2/172:2 or menu:3:1 (docs/positions.md)")
        ->option_text("POS");
    app.add_flag("--where", options.where, "Print the position at the end of the run");
    app.add_flag("--resume", line.resume,
                 "Open the issue where the reader last stood in it (window and terminal)");
    // A typed descriptor cannot be negative, which lets choose_front_end take any value from 0 up
    // as "given".
    app.add_option("--reload-fd", options.reload_fd,
                   "Take new builds from korvex-pack preview on this file descriptor and start "
                   "the run again on each in the same window (window and terminal)")
        ->option_text("FD")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--find", line.find,
                   "List the article pages that hold all the words, with their positions")
        ->option_text("WORDS");
    app.footer(help_footer());
}

// Joins both sources into one script, the --keys text first and the file after it, so the two
// options can be used together. With neither, an empty script is parsed.
Result<std::vector<KeyStroke>> read_key_script(const CommandLine& line) {
    std::string script = line.keys;
    if (!line.keys_file.empty()) {
        std::ifstream in(line.keys_file);
        if (!in)
            return Result<std::vector<KeyStroke>>::failure("cannot read the key script '" +
                                                           line.keys_file + "'");
        std::stringstream ss;
        ss << in.rdbuf();
        // The line break keeps the last name of --keys apart from the first in the file: "2 Down"
        // and "Enter" must not become "2 DownEnter".
        script += "\n" + ss.str();
    }
    return parse_key_script(script);
}

// The checks and conversions of the values as typed.
Status check_options(const CommandLine& line, RunOptions& options) {
    // The positional folder must have been merged into line.dir before this, or -C's default would
    // be used in its place.
    options.dir = line.dir;
    // The parse admits only "4:3" and "square", so everything else here means 4:3.
    options.square = line.aspect == "square";
    // Printed in full when a screenshot is saved.
    options.capture_dir =
        line.capture_dir.empty()
            ? host::default_capture_dir(std::getenv("XDG_PICTURES_DIR"),
                                        std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))
            : std::filesystem::absolute(line.capture_dir);
    // From here on an empty text leaves the run's option unset, the same as not naming it.
    if (!line.trace.empty()) options.trace_file = line.trace;
    if (!line.screenshot.empty()) {
        // Refused now, because the picture is written only when the run ends and a bad name would
        // otherwise show up after the whole run.
        if (Status s = check_screenshot_path(line.screenshot); !s) return s;
        options.screenshot = line.screenshot;
    }
    if (!line.shots.empty()) options.shots_dir = line.shots;
    if (!line.record.empty()) options.record_file = line.record;
    if (!line.text_shots.empty()) options.text_shots_dir = line.text_shots;
    if (!line.text_file.empty()) options.text_file = line.text_file;
    if (!line.hardware.empty()) {
        auto hw = parse_hardware_list(line.hardware);
        if (!hw) return Status::failure(hw.message());
        options.hardware = *hw;
    }
    // Parsed for every command line, --find included, so a faulty key script is reported before
    // the folder is looked at.
    auto keys = read_key_script(line);
    if (!keys) return Status::failure(keys.message());
    options.keys = std::move(*keys);
    // Started without -C where there is no issue: point to the sample issue.
    if (!line.dir_given || line.open_given || line.find_given || line.resume) {
        // Also reached for a folder named by the user when --open, --find or --resume is given. A
        // plain run with a named folder skips this check.
        if (const Status s = check_magazine_dir(options.dir); !s) {
            std::string message = s.message();
            // The sample is looked up only when no folder was named; somebody who named one gets
            // just the reason it was refused.
            if (const auto sample = line.dir_given ? std::nullopt : installed_sample_dir())
                message += "; the sample issue is in '" + sample->string() + "': korvex -C " +
                           sample->string();
            return Status::failure(message);
        }
    }
    // Both options choose where the reader starts, and neither has precedence over the other.
    if (line.open_given && line.resume)
        return Status::failure("--open and --resume cannot be used together");
    if (line.find_given && (line.open_given || line.resume))
        return Status::failure("--find lists positions; it opens none");
    // Turns the position into the keys that reach it. They go into open_keys and not into keys,
    // because choose_front_end refuses a filled keys without --headless, while --open works with
    // every front end.
    if (line.open_given) {
        const std::string what = "--open '" + line.open + "': ";
        auto position = parse_position(line.open);
        if (!position) return Status::failure(what + position.message());
        auto files = open_magazine(options.dir);
        if (!files) return Status::failure(files.message());
        // Declared after files, so the store outlives the map built on it. The position is checked
        // against this issue before its keys are asked for.
        IssueMap issue(**files);
        if (const Status s = issue.check(*position); !s) return Status::failure(what + s.message());
        options.open_keys = issue.script(*position);
    }
    return {};
}

// Which front end runs, and the options that belong to it alone.
Status choose_front_end(const CommandLine& line, Invocation& invocation) {
    // Refers to the same object that remember_positions receives below, so the tests after that
    // call see whatever it sets.
    const RunOptions& options = invocation.options;
    if (line.headless && line.terminal_named)
        return Status::failure("--headless and --terminal cannot be used together");
    if (line.headless) {
        invocation.front = FrontEnd::Headless;
    } else if (!options.keys.empty() || options.shots_dir || options.text_shots_dir ||
               options.key_delay_ms || options.record_hold_ms || options.strict_keys) {
        // Options that need a scripted run are refused, not silently ignored: --keys "2 Esc"
        // without --headless ends with a usage error. This comes before a front end is picked, so
        // it holds for the window and the terminal alike.
        return Status::failure(
            "--keys, --keys-file, --shots, --text-shots, --key-delay, --record-hold and "
            "--strict-keys need --headless");
    } else if (line.terminal_named) {
        invocation.front = FrontEnd::Terminal;
    } else {
        // Yields the window or the terminal, never Headless; a headless run has to be asked for by
        // name.
        invocation.front = default_front_end(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                             isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
    }
    if (line.resume && invocation.front == FrontEnd::Headless)
        return Status::failure("--resume needs the window or the terminal");
    if (options.reload_fd >= 0 && invocation.front == FrontEnd::Headless)
        return Status::failure("--reload-fd needs the window or the terminal");
    // Called whether or not --resume was given, with the flag passed on. Headless runs are left
    // out.
    if (invocation.front != FrontEnd::Headless) {
        remember_positions(invocation.options, line.resume);
    }
    // Tests the front end finally chosen, not the option typed: --record also fails when the
    // terminal was picked by default because there is no display.
    if (invocation.front == FrontEnd::Terminal && options.record_file)
        return Status::failure("--record needs --headless or the window");
    // A terminal picked by default has an empty mode here and gets Auto, as do "auto" and
    // --terminal without a value.
    if (invocation.front == FrontEnd::Terminal) {
        invocation.terminal = line.terminal == "text"    ? TerminalOutput::Text
                              : line.terminal == "sixel" ? TerminalOutput::Sixel
                              : line.terminal == "kitty" ? TerminalOutput::Kitty
                                                         : TerminalOutput::Auto;
    }
    return {};
}

} // namespace

// Looks at the last extension only, in any case: "shot.PNG" passes, "shot.png.txt" does not, and
// neither does a file named just ".png", which has no extension. Nothing is created or opened.
Status check_screenshot_path(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char above ASCII can hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        return Status::failure("--screenshot '" + path.string() +
                               "': screenshots are PNG files; give a name that ends in .png");
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent and means the current folder, so it is not tested. With
    // the error code passed, a failed lookup counts as "no folder" and does not throw.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return Status::failure("--screenshot '" + path.string() + "': the folder '" +
                               folder.string() + "' does not exist");
    // Catches a folder whose own name ends in .png, which the extension test lets through.
    if (std::filesystem::is_directory(path, ec))
        return Status::failure("--screenshot '" + path.string() + "' is a folder");
    return {};
}

// The order matters: parse, settle the folder, record which options were given, check the values,
// then choose the front end. Each step reads what the ones before it filled in.
std::variant<Invocation, int> parse_command_line(int argc, char** argv) {
    CLI::App app{"korvex: reads a KORVEX disk magazine as it looked on a VGA PC.\n"
                 "Run it in the directory that holds korvex1.dat, korvex2.dat and korvex3.dat,\n"
                 "or name that directory: korvex DIR (or -C DIR).",
                 "korvex"};
    Invocation invocation;
    CommandLine line;
    // The app keeps references to line and invocation.options, so both must stay in place until
    // the parse is done.
    declare_options(app, line, invocation.options);
    // CLI11's own messages begin with the program's name too.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "korvex: " + std::string(e.what()) + "; korvex --help lists the options\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too; exit prints the text and returns 0 for those.
        // Its various error codes are all reduced to the one usage status.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : status::USAGE;
    }
    line.dir_given = app.count("--directory") > 0;
    if (!line.positional_dir.empty()) {
        // Two names are refused even when they are equal.
        if (line.dir_given) {
            std::fprintf(stderr,
                         "korvex: the magazine's folder is given twice, as -C %s and as "
                         "%s; give it once\n",
                         line.dir.c_str(), line.positional_dir.c_str());
            return status::USAGE;
        }
        line.dir = line.positional_dir;
        line.dir_given = true;
    }
    line.terminal_named = app.count("--terminal") > 0;
    line.open_given = app.count("--open") > 0;
    line.find_given = app.count("--find") > 0;

    // Holds the first failure of either step, so both are reported in one place below.
    Status checked = check_options(line, invocation.options);
    // A find request returns without choosing a front end, so options that need --headless are not
    // refused beside it.
    if (checked && line.find_given) {
        invocation.find = line.find;
        return invocation;
    }
    if (checked) checked = choose_front_end(line, invocation);
    if (!checked) {
        std::fprintf(stderr, "korvex: %s\n", checked.message().c_str());
        return status::USAGE;
    }
    return invocation;
}

// A null or empty variable counts as unset. The terminal needs all three conditions: with no
// display but output sent to a pipe, the result is still the window.
FrontEnd default_front_end(const char* display, const char* wayland_display, bool stdin_tty,
                           bool stdout_tty) {
    const bool has_display = (display && *display) || (wayland_display && *wayland_display);
    return !has_display && stdin_tty && stdout_tty ? FrontEnd::Terminal : FrontEnd::Window;
}

} // namespace korvex
