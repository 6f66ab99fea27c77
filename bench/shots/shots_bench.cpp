// SPDX-License-Identifier: MIT
// --shots: the screens of the whole-issue tour (bench/record/whole_issue.keys,
// detail level 2, 0.3 s a key; every 8th screen kept, to bound the memory)
// written as PNG files, one after another as a run writes them: the
// screenshot writer of --shots, and write_indexed_png at zlib's levels 1, 2
// and its default for comparison. The figure to beat is a frame's drawing
// (BM_DrawScreen, in the same units). Bytes: the average file.
#include "app/program.h"
#include "backends/headless/headless.h"
#include "display/font.h"
#include "image/png.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/render.h"
#include "state/context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace korvex;

constexpr int KEEP_EVERY = 8;

struct Screens {
    std::vector<RgbaImage> images;
    std::vector<VgaState> states;
    std::vector<std::uint64_t> frames;
};

const Screens& screens() {
    static const Screens s = [] {
        Screens out;
        std::ifstream in(fs::path(KORVEX_SOURCE_DIR) / "bench/record/whole_issue.keys");
        std::stringstream text;
        text << in.rdbuf();
        const auto keys = parse_key_script(text.str());
        const fs::path magazine = fs::path(KORVEX_BINARY_DIR) / "magazine";
        if (!keys || !fs::exists(magazine / "korvex1.dat")) return out;
        headless::HeadlessHost host(*keys);
        host.set_key_delay(300'000'000);
        host.set_hook([&](EmulatedPc& pc, int index) -> std::optional<KeyStroke> {
            if (index % KEEP_EVERY) return std::nullopt;
            RgbaImage image;
            render_screen(pc.vga(), FONT, pc.frame(), image);
            out.images.push_back(std::move(image));
            out.states.push_back(pc.vga());
            out.frames.push_back(pc.frame());
            return std::nullopt;
        });
        DirectoryStore files(magazine);
        EmulatedPc pc(host, files);
        Context k(pc);
        (void)run_magazine(k);
        return out;
    }();
    return s;
}

bool have_screens(benchmark::State& state) {
    if (screens().images.empty()) {
        state.SkipWithError("needs the built sample issue and bench/record/whole_issue.keys");
        return false;
    }
    return true;
}

// What a shot costs besides: drawing the screen.
void BM_DrawScreen(benchmark::State& state) {
    if (!have_screens(state)) return;
    const Screens& s = screens();
    RgbaImage image;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % s.states.size();
        render_screen(s.states[k], FONT, s.frames[k], image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_DrawScreen)->Unit(benchmark::kMicrosecond);

// Arg -2: the writer of --shots; otherwise write_indexed_png at that level.
void BM_WriteShot(benchmark::State& state) {
    if (!have_screens(state)) return;
    const Screens& s = screens();
    const fs::path file = fs::temp_directory_path() / "korvex-bench-shot.png";
    const int level = static_cast<int>(state.range(0));
    ScreenshotWriter writer;
    std::size_t i = 0;
    double bytes = 0;
    for (auto _ : state) {
        const RgbaImage& im = s.images[i++ % s.images.size()];
        const Status ok =
            level == -2 ? writer.write(file, im) : write_indexed_png(file, im, {}, level);
        if (!ok) std::abort();
        state.PauseTiming();
        bytes += static_cast<double>(fs::file_size(file));
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
    state.SetLabel(level == -2 ? "--shots" : "zlib level " + std::to_string(level));
    fs::remove(file);
}
BENCHMARK(BM_WriteShot)
    ->Arg(-2)
    ->Arg(1)
    ->Arg(2)
    ->Arg(-1)
    ->ArgName("level")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
