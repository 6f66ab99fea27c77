// SPDX-License-Identifier: MIT
// The headless front end: the magazine on virtual time, keys from a script,
// the screen written at every key wait when --shots asks for it, every
// frame into a GIF when --record does.
#include "backends/headless/headless.h"
#include "display/font.h"
#include "front/position.h"
#include "front/run.h"
#include "image/png.h"
#include "platform/render.h"
#include "record/recording.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace korvex {

int run_headless(const RunOptions& given) {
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
    if (options.shots_dir) std::filesystem::create_directories(*options.shots_dir, ec);
    if (options.text_shots_dir) {
        std::filesystem::create_directories(*options.text_shots_dir, ec);
        shot_positions.open(*options.text_shots_dir / "positions.txt", std::ios::trunc);
    }
    if (options.shots_dir || options.text_shots_dir) {
        host.set_hook([&](EmulatedPc& pc, int index) -> std::optional<KeyStroke> {
            char name[32];
            if (options.shots_dir) {
                RgbaImage image;
                render_screen(pc.vga(), FONT, pc.frame(), image);
                std::snprintf(name, sizeof name, "%04d.png", index);
                if (const Status s = write_indexed_png(*options.shots_dir / name, image); !s)
                    std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            }
            if (options.text_shots_dir) {
                std::snprintf(name, sizeof name, "%04d.txt", index);
                write_screen_text(*options.text_shots_dir / name, pc.vga());
                shot_positions << name << ' ' << to_string(here) << '\n' << std::flush;
            }
            return std::nullopt;
        });
    }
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
        host.set_frame_hook(
            [&](EmulatedPc& pc, std::uint64_t frame) { recording->frame_done(pc, frame); });
    }
    bool record_failed = false;
    const std::size_t keys = options.keys.size();
    const int rc = run_on_host(host, options, [&](EmulatedPc& pc, const RunOutcome& outcome) {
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
    if (record_failed) return status::INTERNAL;
    // The keys did what was asked of them: the run stands where they (or
    // the opened position) led.
    if (rc == status::KEYS_EXHAUSTED && (keys > 0 || !options.open_keys.empty()) &&
        !options.strict_keys)
        return status::OK;
    return rc;
}

} // namespace korvex
