// SPDX-License-Identifier: MIT
// The GIF recorder on the README's tour of the sample issue (docs/tour.keys,
// detail level 2, each key after a pause): the size of the file, and the
// time spent storing each frame (diff, colour table, LZW) next to the
// 14.3 ms that a frame lasts. Rendering the frame is not counted.
#include "app/program.h"
#include "backends/headless/headless.h"
#include "display/font.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/render.h"
#include "record/gif_recorder.h"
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
    const fs::path file = fs::temp_directory_path() / "korvex-bench-tour.gif";
    double encode_s = 0, worst_s = 0;
    record::GifStats stats;
    for (auto _ : state) {
        auto gif = record::GifRecorder::create(file);
        if (!gif) {
            state.SkipWithError(gif.message().c_str());
            return;
        }
        RgbaImage image;
        headless::HeadlessHost host(*keys);
        host.set_key_delay(KEY_DELAY_NS);
        encode_s = worst_s = 0;
        host.set_frame_hook([&](EmulatedPc& pc, std::uint64_t frame) {
            render_screen(pc.vga(), FONT, frame, image);
            const auto t0 = std::chrono::steady_clock::now();
            if (!(*gif)->add(image, frame * cost::FRAME_NS)) std::abort();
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
        stats = (*gif)->stats();
        state.SetIterationTime(encode_s);
    }
    state.counters["bytes"] = static_cast<double>(stats.bytes);
    state.counters["seconds"] = static_cast<double>(stats.duration_cs) / 100;
    state.counters["frames"] = static_cast<double>(stats.frames_given);
    state.counters["stored"] = static_cast<double>(stats.frames_stored);
    state.counters["ms_a_frame"] = encode_s * 1e3 / static_cast<double>(stats.frames_given);
    state.counters["ms_a_stored"] = encode_s * 1e3 / static_cast<double>(stats.frames_stored);
    state.counters["ms_worst"] = worst_s * 1e3;
    fs::remove(file);
}
BENCHMARK(BM_RecordTour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
