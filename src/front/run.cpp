// SPDX-License-Identifier: MIT
// run_on_host: the magazine over the files of its folder on any host, with the
// trace, the screenshot and the exit status the options ask for.
#include "front/run.h"

#include "front/outputs.h"

#include "display/font.h"
#include "front/position_host.h"
#include "host/screen_text.h"
#include "image/png.h"
#include "platform/render.h"
#include "state/context.h"
#include "zip/issue_zip.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

namespace korvex {

namespace {
// Looked up in this order, and the first fault ends the check: with only korvex1.dat in the
// folder, the message is about korvex2.dat.
constexpr const char* ARCHIVES[] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
}

// This and open_magazine call each other without going round in circles: this one calls it only
// for a zip, and it calls back only for a folder. Keep the is_issue_zip test first in both. A zip
// is checked by reading it whole, and the store made is dropped again.
Status check_magazine_dir(const std::filesystem::path& dir) {
    if (is_issue_zip(dir)) return open_magazine(dir).status();
    std::error_code ec;
    // With an error code given, the query does not throw; a folder that cannot be examined counts
    // as none.
    if (!std::filesystem::is_directory(dir, ec))
        return Status::failure("magazine directory '" + dir.string() +
                               "' does not exist or is not a directory");
    for (const char* name : ARCHIVES) {
        const auto found = DirectoryStore::find(dir, name);
        if (!found)
            return Status::failure("cannot find " + std::string(name) + " in '" + dir.string() +
                                   "'");
        if (!std::filesystem::is_regular_file(*found, ec))
            return Status::failure(found->filename().string() + " in '" + dir.string() +
                                   "' is not a regular file");
    }
    return {};
}

// Every fault is found before a store is made, so a caller gets either a store or one line of
// message, to which it adds its own "korvex: ".
Result<std::unique_ptr<FileStore>> open_magazine(const std::filesystem::path& dir) {
    if (is_issue_zip(dir)) {
        auto issue = read_issue_zip(dir);
        if (!issue) return Error{issue.message()};
        return std::unique_ptr<FileStore>(std::make_unique<ZipStore>(std::move(*issue)));
    }
    if (const Status s = check_magazine_dir(dir); !s) return Error{s.message()};
    return std::unique_ptr<FileStore>(std::make_unique<DirectoryStore>(dir));
}

// DISPLAY is named before WAYLAND_DISPLAY when both are set, and an empty value counts as unset.
// With neither, the line goes straight on to `why`. No newline is added; that is left to the
// caller.
std::string no_window_message(const char* display, const char* wayland_display,
                              const std::string& why) {
    std::string line = "korvex: no window can be opened";
    if (display && *display)
        line += " on the display '" + std::string(display) + "' (DISPLAY)";
    else if (wayland_display && *wayland_display)
        line += " on the display '" + std::string(wayland_display) + "' (WAYLAND_DISPLAY)";
    if (!why.empty()) line += ": " + why;
    line += "; to read in this terminal run korvex --terminal, and for a script without a "
            "screen --headless";
    return line;
}

// Faults met in the run replace the status only where it ended by itself or ran out of keys: an
// exit with code 0 and one fault gives 5, while a break at the prompt with the same fault stays 4.
// run_headless may later turn KEYS_EXHAUSTED into OK, but not DAMAGED.
int exit_status(const RunOutcome& outcome, const Context& k) {
    switch (outcome.reason) {
    case EndReason::Exit:
        return !k.faults.empty() ? status::DAMAGED : outcome.code;
    case EndReason::Break:
        return status::BROKEN_OFF;
    case EndReason::KeysExhausted:
        return !k.faults.empty() ? status::DAMAGED : status::KEYS_EXHAUSTED;
    case EndReason::Closed:
        return status::CLOSED;
    case EndReason::Signal:
        return status::SIGNALLED;
    case EndReason::Restart:
        return status::OK;
    }
    return status::INTERNAL;
}

bool write_screen_text(const std::filesystem::path& path, const VgaState& vga) {
    // A stream that failed to open stays failed through the output below, so the one test after it
    // covers that case as well.
    std::ofstream out(path, std::ios::binary);
    out << host::read_screen_text(vga, FONT).plain();
    if (!out) {
        std::fprintf(stderr, "korvex: cannot write the screen text to '%s'\n",
                     path.string().c_str());
        return false;
    }
    return true;
}

int run_on_host(Host& host, const RunOptions& options) {
    return run_on_host(host, options, {});
}

// The magazine and the output paths are checked before any file is made, and either fault gives
// USAGE. Objects are declared in the order they depend on each other, so that they are destroyed
// the other way round; take care when moving one.
int run_on_host(Host& host, const RunOptions& options, const RunEndHook& at_end) {
    auto files = open_magazine(options.dir);
    if (!files) {
        std::fprintf(stderr, "korvex: %s\n", files.message().c_str());
        return status::USAGE;
    }
    if (const Status s = check_outputs(options); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }
    // Stands between the PC and the real host: the PC is given this wrapper, not `host`, which is
    // how the opening keys are replayed and the key waits reported.
    PositionHost positions(host, options.open_keys);
    positions.on_position(options.on_position);
    EmulatedPc pc(positions, **files, options.hardware);
    // The trace goes to its file as the run goes, held in memory only by
    // the trace's buffer.
    struct CloseFile {
        // Closes the file when the run leaves by an exception; a normal end releases the pointer
        // and closes it by hand below.
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, CloseFile> trace_out;
    if (options.trace_file) {
        trace_out.reset(std::fopen(options.trace_file->c_str(), "w"));
        if (!trace_out) {
            // Before the run: an output that cannot be made fails it at once.
            std::fprintf(stderr, "korvex: cannot write the trace to '%s'\n",
                         options.trace_file->string().c_str());
            return status::INTERNAL;
        }
        if (trace_out) {
            // The trace gathers its lines itself and writes them in large
            // pieces: the stream needs no buffer of its own.
            std::setvbuf(trace_out.get(), nullptr, _IONBF, 0);
            pc.trace().stream_to(trace_out.get());
            pc.trace().enabled = true;
        }
    }
    // However the run ends, the lines the trace holds reach the file before
    // it is closed.
    struct FlushTrace {
        EmulatedPc& pc;
        // Declared after pc and trace_out, so this runs before either is destroyed. Placed above
        // trace_out it would flush into a closed file.
        ~FlushTrace() { pc.trace().flush(); }
    } flush_trace{pc};
    Context k(pc);
    // The wrapper has to exist before the PC, and the PC before the context, so the context can
    // only be handed over now; it must be done before run_magazine starts.
    positions.attach(k);
    // Prints each fault as it is met; the status comes later from k.faults.
    k.on_fault = [](const std::string& m) { std::fprintf(stderr, "korvex: %s\n", m.c_str()); };
    const RunOutcome outcome = run_magazine(k);
    // An exit sequence run whole during the replay leaves its last frames
    // for the host to show now.
    if (positions.replaying()) host.replayed(pc);
    Position where = positions.position();
    // After an exit the last key wait is no longer where the run stands, so --where reports the
    // closing instead.
    if (outcome.reason == EndReason::Exit) where = Position{Position::Kind::Closing};
    if (at_end) at_end(pc, outcome);

    // Starts as the run's own status. Each output that fails below overwrites it with INTERNAL, so
    // a damaged run (5) whose screenshot cannot be written ends with 1, and the outputs after it
    // are still tried.
    int result = exit_status(outcome, k);
    if (options.trace_file) {
        bool written = trace_out != nullptr;
        if (trace_out) {
            // The trace must let go of the stream before it is closed, because the FlushTrace
            // destructor still runs on return.
            pc.trace().stream_to(nullptr);
            pc.trace().enabled = false;
            // Released and closed by hand because the deleter would throw away the result of
            // fclose. The file counts as written only if the close and the writes during the run
            // all went well.
            const bool closed = std::fclose(trace_out.release()) == 0;
            written = closed && !pc.trace().stream_failed();
        }
        if (!written) {
            std::fprintf(stderr, "korvex: cannot write the trace to '%s'\n",
                         options.trace_file->string().c_str());
            result = status::INTERNAL;
        }
    }
    if (options.screenshot) {
        RgbaImage image;
        // Drawn from the PC's state after at_end has run, as is the text file below.
        render_screen(pc.vga(), FONT, pc.frame(), image);
        if (const Status s = write_indexed_png(*options.screenshot, image); !s) {
            std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            result = status::INTERNAL;
        }
    }
    if (options.text_file && !write_screen_text(*options.text_file, pc.vga()))
        result = status::INTERNAL;
    // Printed last, and also when an output has failed.
    if (options.where) {
        std::fflush(stdout);
        std::printf("position: %s\n", to_string(where).c_str());
        std::fflush(stdout);
    }
    return result;
}

} // namespace korvex
