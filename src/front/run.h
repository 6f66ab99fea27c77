// SPDX-License-Identifier: MIT
// Running the magazine on a front end, as the command line asks: the run
// options, the exit statuses, and one run function a front end.
#pragma once

#include "app/program.h"
#include "platform/hardware.h"
#include "platform/pc.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct Context;
struct Position;

// Exit statuses of korvex (docs/exit-status.md).
namespace status {
inline constexpr int OK = 0;             // the magazine ended through its exit sequence
inline constexpr int INTERNAL = 1;       // an unexpected internal failure
inline constexpr int USAGE = 2;          // bad command line, missing directory or archive file
inline constexpr int KEYS_EXHAUSTED = 3; // headless: no keys, or --strict-keys and they ran out
inline constexpr int BROKEN_OFF = 4;     // Ctrl-C at the detail prompt ended the program
inline constexpr int DAMAGED = 5;        // the run met an item it could not load whole
inline constexpr int NO_DISPLAY = 6;     // no window could be opened
inline constexpr int CLOSED = 0;         // the window was closed
inline constexpr int SIGNALLED = 130;    // SIGINT, SIGTERM, SIGHUP (or SIGPIPE)
} // namespace status

// The exit statuses as --help lists them, one line each, in the order of
// docs/exit-status.md (a test holds the two together).
struct ExitStatusLine {
    int status;
    const char* help;
};
inline constexpr ExitStatusLine EXIT_STATUS_LINES[] = {
    {status::OK, "normal end (Esc in the menu), the window closed, or headless keys ran out"},
    {status::INTERNAL,
     "internal failure, or an output (trace, screenshot, GIF, text) could not be written"},
    {status::USAGE, "bad command line, an output naming an archive file, or the magazine folder or "
                    "an archive file is missing"},
    {status::KEYS_EXHAUSTED,
     "headless: no keys were given, or with --strict-keys the keys ran out at a key wait"},
    {status::BROKEN_OFF, "broken off with Ctrl+C at the detail prompt"},
    {status::DAMAGED, "an item could not be loaded whole (each fault is reported)"},
    {status::NO_DISPLAY, "no window could be opened (read with --terminal or --headless)"},
    {status::SIGNALLED, "ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE (the GIF and trace finished)"},
};

struct RunOptions {
    std::filesystem::path dir = ".";
    HardwareConfig hardware;
    std::vector<KeyStroke> keys;
    std::optional<std::filesystem::path> trace_file;
    std::optional<std::filesystem::path> screenshot;
    std::optional<std::filesystem::path> shots_dir;
    std::optional<std::filesystem::path> record_file; // an animated GIF or WebP of every frame
    std::uint64_t record_hold_ms = 0; // headless: the recording's last picture stays this long
    std::uint64_t key_delay_ms = 0;   // headless: each scripted key after this pause
    // Headless: keys that run out at a key wait end the run with status 3
    // (else, when some were given, with the run's own status).
    bool strict_keys = false;
    // The screen as plain UTF-8 text (host/screen_text.h): at every key
    // wait as DIR/0001.txt, ... (headless), and when the run ends.
    std::optional<std::filesystem::path> text_shots_dir;
    std::optional<std::filesystem::path> text_file;
    // The window.
    int scale = 0;       // 0: the largest that fits the desktop
    bool square = false; // square pixels instead of 4:3
    bool fullscreen = false;
    std::string record_format = "gif"; // F10's recordings: "gif" or "webp"
    std::filesystem::path capture_dir = ".";
    // A position to open (--open, --resume): the keys that reach it, replayed
    // on virtual time before the host shows anything.
    std::vector<KeyStroke> open_keys;
    // --where: the position at the end of the run on standard output.
    bool where = false;
    // Called at every key wait the host sees, with the position there.
    std::function<void(const Position&)> on_position;
    // The window and the terminal: the channel on which korvex-pack preview
    // hands the running reader each new build (front/reload_channel.h), or -1.
    int reload_fd = -1;
};

// The magazine directory and its three archive files can be found, or dir is
// an issue's zip that holds them sound (zip/issue_zip.h): else one line naming
// the file and the directory, or the zip and its entry.
Status check_magazine_dir(const std::filesystem::path& dir);

// The magazine's files: a DirectoryStore over the folder, or a ZipStore over
// the entries of the zip, read into memory once here.
Result<std::unique_ptr<FileStore>> open_magazine(const std::filesystem::path& dir);

// The line korvex prints when no window can be opened, in its own words
// whatever SDL said: the display it tried (DISPLAY, else WAYLAND_DISPLAY),
// `why` after a colon, and the two ways to read without a window.
std::string no_window_message(const char* display, const char* wayland_display,
                              const std::string& why);

// The process exit status for a finished run.
int exit_status(const RunOutcome& outcome, const Context& k);

// Runs the magazine on the given host over the files of options.dir (the
// process's working directory is left alone): trace, screenshot and faults
// handled as options say.
int run_on_host(Host& host, const RunOptions& options);

// Called once the run has ended, with the PC as the run left it, before the
// trace and the screenshot are written (a window holds its closing screen
// here).
using RunEndHook = std::function<void(EmulatedPc& pc, const RunOutcome& outcome)>;
int run_on_host(Host& host, const RunOptions& options, const RunEndHook& at_end);

// Headless: virtual time only, keys from options.keys; --shots at every key
// wait. A run whose keys run out at a key wait ends there with one line on
// standard error saying so; it is a success (status 0, or 1 when an output
// could not be written) unless no keys were given or options.strict_keys
// asks for status 3.
int run_headless(const RunOptions& options);

// In a window (SDL2): the run's own exit status, 0 when the window was
// closed, 130 on SIGINT or SIGTERM, status::NO_DISPLAY (after the line of
// no_window_message on standard error) when no window can be opened.
// After a normal end the closing screen stays in the window until a key is
// pressed or the window is closed, and, when standard output is a terminal,
// is printed there in ANSI colours.
int run_window(const RunOptions& options);

// How the terminal front end shows the screen: as text, as sixel or kitty
// pixels, or whichever the terminal is found to support (auto).
enum class TerminalOutput { Auto, Text, Sixel, Kitty };

// In the terminal on standard input and output (docs/terminal.md): the
// run's own exit status, 130 on SIGINT, SIGTERM or SIGHUP, status::NO_DISPLAY
// when they are not a terminal. Afterwards the terminal's normal screen holds
// what the window leaves there: the program's standard output and, after a
// normal end, the closing screen, the prompt below it.
int run_terminal(const RunOptions& options, TerminalOutput output);

// Writes the screen as plain UTF-8 text; false (after one line on standard
// error) when the file cannot be written.
bool write_screen_text(const std::filesystem::path& path, const VgaState& vga);

} // namespace korvex
