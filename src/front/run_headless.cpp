// SPDX-License-Identifier: MIT
// The headless front end: the magazine on virtual time, keys from a script,
// the screen written at every key wait when --shots asks for it, every
// frame into a GIF when --record does.
#include "backends/headless/headless.h"
#include "display/font.h"
#include "front/outputs.h"
#include "front/position.h"
#include "front/run.h"
#include "front/run_signals.h"
#include "image/png.h"
#include "platform/render.h"
#include "record/recording.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace korvex {

int run_headless(const RunOptions& given) {
    if (const Status s = check_outputs(given); !s) {
        std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
        return status::USAGE;
    }
    RunOptions options = given;
    // The position of each key wait, for the text shots' side file.
    Position here;
    options.on_position = [&here, previous = given.on_position](const Position& p) {
        here = p;
        if (previous) previous(p);
    };
    std::ofstream shot_positions;
    headless::HeadlessHost host(options.keys);
    host.set_echo_stdout(true);
    std::error_code ec;
    for (const auto* dir : {&options.shots_dir, &options.text_shots_dir}) {
        if (!*dir) continue;
        std::filesystem::create_directories(**dir, ec);
        if (!std::filesystem::is_directory(**dir, ec)) {
            std::fprintf(stderr, "korvex: cannot make the folder '%s' for the screens\n",
                         (*dir)->string().c_str());
            return status::INTERNAL;
        }
    }
    if (options.text_shots_dir)
        shot_positions.open(*options.text_shots_dir / "positions.txt", std::ios::trunc);
    // SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run at the next frame or
    // key wait, and the recording and the trace are finished as at any end.
    const RunSignals signals;
    const auto stop_on_signal = [] {
        if (RunSignals::pending()) throw RunEnded{EndReason::Signal, 0};
    };
    // Every screen that cannot be written is told, and fails the run.
    bool shots_failed = false;
    ScreenshotWriter shot_writer;
    ScreenRenderer shot_renderer; // each screen drawn over the last
    host.set_hook([&](EmulatedPc& pc, int index) -> std::optional<KeyStroke> {
        stop_on_signal();
        char name[32];
        if (options.shots_dir) {
            const RgbaImage& shot = shot_renderer.render(pc.vga(), FONT, pc.frame());
            const auto& rows = shot_renderer.changed_rows();
            const bool unchanged =
                index > 1 && std::find(rows.begin(), rows.end(), 1) == rows.end();
            std::snprintf(name, sizeof name, "%04d.png", index);
            if (const Status s = shot_writer.write(*options.shots_dir / name, shot, unchanged);
                !s) {
                std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
                shots_failed = true;
            }
        }
        if (options.text_shots_dir) {
            std::snprintf(name, sizeof name, "%04d.txt", index);
            if (!write_screen_text(*options.text_shots_dir / name, pc.vga())) shots_failed = true;
            shot_positions << name << ' ' << to_string(here) << '\n' << std::flush;
            if (!shot_positions) shots_failed = true;
        }
        return std::nullopt;
    });
    host.set_key_delay(options.key_delay_ms * 1'000'000);

    std::unique_ptr<record::Recording> recording;
    // (A missing magazine is reported by run_on_host, before any file is made.)
    if (options.record_file && check_magazine_dir(options.dir)) {
        auto r = record::Recording::start(*options.record_file);
        if (!r) {
            std::fprintf(stderr, "korvex: %s\n", r.message().c_str());
            return status::USAGE;
        }
        recording = std::move(*r);
    }
    host.set_frame_hook([&](EmulatedPc& pc, std::uint64_t frame) {
        stop_on_signal();
        if (recording) recording->frame_done(pc, frame);
    });
    bool record_failed = false;
    const std::size_t keys = options.keys.size();
    int rc = run_on_host(host, options, [&](EmulatedPc& pc, const RunOutcome& outcome) {
        if (outcome.reason == EndReason::KeysExhausted) {
            // Information on a success, the reason with status 3.
            if (keys == 0 && !options.open_keys.empty())
                std::fprintf(stderr, "korvex: no keys were given (--keys or --keys-file) after "
                                     "the opened position, so the run stopped there\n");
            else if (keys == 0)
                std::fprintf(stderr, "korvex: no keys were given (--keys or --keys-file), so the "
                                     "run stopped at its first key wait, the detail prompt\n");
            else
                std::fprintf(stderr,
                             "korvex: the key script ran out after %zu key%s; the run stopped at "
                             "the next key wait\n",
                             keys, keys == 1 ? "" : "s");
        }
        if (!recording) return;
        if (const Status s = recording->stop(pc, options.record_hold_ms * 1'000'000); !s) {
            std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            record_failed = true;
        }
    });
    if (const int sig = RunSignals::pending()) {
        std::fprintf(stderr, "korvex: ended by %s%s\n", RunSignals::name(sig),
                     options.record_file || options.trace_file
                         ? "; the recording and the trace hold the run up to it"
                         : "");
        return status::SIGNALLED;
    }
    if (record_failed || shots_failed) return status::INTERNAL;
    // The keys did what was asked of them: the run stands where they (or
    // the opened position) led.
    if (rc == status::KEYS_EXHAUSTED && (keys > 0 || !options.open_keys.empty()) &&
        !options.strict_keys)
        return status::OK;
    return rc;
}

} // namespace korvex
