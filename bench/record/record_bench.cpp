// SPDX-License-Identifier: MIT
// The recorders on the README's tour of the sample issue (docs/tour.keys,
// detail level 2, each key after a pause): the GIF, the WebP as --record
// makes it and as the window does (Effort::Live): the size of the file, and
// the time spent storing each frame next to the 14.3 ms that a frame
// lasts, given each frame in RGBA or (numbers/1) a graphics screen as
// colour numbers, as --record gives it. Rendering the frame is not counted.
// And --shots' PNG at each zlib level.
#include "app/program.h"
#include "backends/headless/headless.h"
#include "display/font.h"
#include "image/png.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/render.h"
#include "record/frame_recorder.h"
#include "record/indexed_picture.h"
#include "state/context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace korvex;

constexpr std::uint64_t KEY_DELAY_NS = 1'500'000'000; // --key-delay 1500, as in docs/tour.keys

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BM_RecordTour(benchmark::State& state) {
    const fs::path magazine = fs::path(KORVEX_BINARY_DIR) / "magazine";
    const auto keys = parse_key_script(read_text(fs::path(KORVEX_SOURCE_DIR) / "docs/tour.keys"));
    if (!fs::exists(magazine / "korvex1.dat") || !keys) {
        state.SkipWithError("needs the built sample issue and docs/tour.keys");
        return;
    }
    const bool webp = state.range(0) != 0;
    const auto effort = state.range(0) == 2 ? record::Effort::Live : record::Effort::Smallest;
    // 1: each graphics screen given as colour numbers, as --record does.
    const bool numbers = state.range(1) != 0;
    const fs::path file =
        fs::temp_directory_path() / (webp ? "korvex-bench-tour.webp" : "korvex-bench-tour.gif");
    double encode_s = 0, worst_s = 0;
    record::RecordStats stats;
    for (auto _ : state) {
        auto gif = record::create_recorder(file, effort);
        if (!gif) {
            state.SkipWithError(gif.message().c_str());
            return;
        }
        RgbaImage image;
        record::IndexedPicture picture;
        headless::HeadlessHost host(*keys);
        host.set_key_delay(KEY_DELAY_NS);
        encode_s = worst_s = 0;
        host.set_frame_hook([&](EmulatedPc& pc, std::uint64_t frame) {
            const bool indexed = numbers && pc.vga().mode != 0x03;
            if (indexed) {
                record::screen_colours(pc.vga(), picture);
                record::screen_rows(pc.vga(), 0, SCREEN_HEIGHT, picture);
            } else {
                render_screen(pc.vga(), FONT, frame, image);
            }
            const auto t0 = std::chrono::steady_clock::now();
            if (!(indexed ? (*gif)->add(picture, frame * cost::FRAME_NS)
                          : (*gif)->add(image, frame * cost::FRAME_NS)))
                std::abort();
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            encode_s += s;
            worst_s = std::max(worst_s, s);
        });
        DirectoryStore files(magazine);
        EmulatedPc pc(host, files);
        Context k(pc);
        (void)run_magazine(k);
        render_screen(pc.vga(), FONT, pc.frame(), image);
        const auto t0 = std::chrono::steady_clock::now();
        if (!(*gif)->add(image, pc.frame() * cost::FRAME_NS) || !(*gif)->finish(pc.now_ns()))
            std::abort();
        encode_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stats = (*gif)->summary();
        state.SetIterationTime(encode_s);
    }
    state.counters["bytes"] = static_cast<double>(stats.bytes);
    state.counters["seconds"] = static_cast<double>(stats.duration_ms) / 1000;
    state.counters["frames"] = static_cast<double>(stats.frames_given);
    state.counters["stored"] = static_cast<double>(stats.frames_stored);
    state.counters["ms_a_frame"] = encode_s * 1e3 / static_cast<double>(stats.frames_given);
    state.counters["ms_a_stored"] = encode_s * 1e3 / static_cast<double>(stats.frames_stored);
    state.counters["ms_worst"] = worst_s * 1e3;
    fs::remove(file);
}
BENCHMARK(BM_RecordTour)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"gif0_webp1_live2", "numbers"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// --shots: one PNG of each screen the README's tour waits at, at zlib levels
// from 1 to 9 (-1: zlib's default, 6), written to a file. The figure to beat
// is a frame's rendering (BM_FrameToRgba in bench/window: about 0.15 ms).
void BM_ShotPng(benchmark::State& state) {
    const fs::path magazine = fs::path(KORVEX_BINARY_DIR) / "magazine";
    const auto keys = parse_key_script(read_text(fs::path(KORVEX_SOURCE_DIR) / "docs/tour.keys"));
    if (!fs::exists(magazine / "korvex1.dat") || !keys) {
        state.SkipWithError("needs the built sample issue and docs/tour.keys");
        return;
    }
    std::vector<RgbaImage> screens;
    headless::HeadlessHost host(*keys);
    host.set_hook([&](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
        RgbaImage image;
        render_screen(pc.vga(), FONT, pc.frame(), image);
        screens.push_back(std::move(image));
        return std::nullopt;
    });
    {
        DirectoryStore files(magazine);
        EmulatedPc pc(host, files);
        Context k(pc);
        (void)run_magazine(k);
    }
    const fs::path file = fs::temp_directory_path() / "korvex-bench-shot.png";
    const int level = static_cast<int>(state.range(0));
    std::size_t i = 0;
    double bytes = 0;
    for (auto _ : state) {
        const RgbaImage& im = screens[i++ % screens.size()];
        if (!write_indexed_png(file, im, {}, level)) std::abort();
        state.PauseTiming();
        bytes += static_cast<double>(fs::file_size(file));
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
    fs::remove(file);
}
BENCHMARK(BM_ShotPng)
    ->Arg(-1)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(9)
    ->ArgName("level")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
