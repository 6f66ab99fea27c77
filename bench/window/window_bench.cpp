// SPDX-License-Identifier: MIT
// The window backend's costs: a frame turned into RGBA (graphics and text
// mode), a frame shown in the window (upload, scaling, present), and the
// reader's processor time at an idle menu over ten seconds.
//
//   korvex_window_bench                       # RGBA only without a display
//   xvfb-run -s "-screen 0 1600x1200x24" korvex_window_bench
#include "../common/proc_status.h"
#include "backends/window/presenter.h"
#include "display/font.h"
#include "host/scaler.h"
#include "platform/render.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace korvex;
namespace fs = std::filesystem;

// Noise from a fixed seed, so each run renders the same picture and timings can be compared
// between builds.
VgaState graphics_state() {
    VgaState vga;
    vga.mode = 0x0E;
    vga.max_scan_line = 0; // 400 rows
    std::mt19937 rng(1);
    for (auto& plane : vga.planes)
        for (auto& b : plane) b = static_cast<std::uint8_t>(rng());
    // Each of the 16 colours maps to its own number, so the noise in the planes is not folded into
    // fewer palette entries.
    for (int i = 0; i < 16; ++i) vga.palette[i] = static_cast<std::uint8_t>(i);
    return vga;
}

// Every field but the text bytes keeps its VgaState default. The 4000 bytes are 80 x 25 cells of
// two bytes each, filled from a fixed seed.
VgaState text_state() {
    VgaState vga;
    std::mt19937 rng(2);
    for (std::size_t i = 0; i < 4000; ++i) vga.text[i] = static_cast<std::uint8_t>(rng());
    return vga;
}

// The argument picks the screen: 1 for graphics, 0 for text. The image lives outside the loop and
// is handed to every call, while the frame number goes up by one each time.
void BM_FrameToRgba(benchmark::State& state) {
    const VgaState vga = state.range(0) ? graphics_state() : text_state();
    RgbaImage image;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        render_screen(vga, FONT, frame++, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel(state.range(0) ? "640x400x16 graphics" : "80x25 text");
}
BENCHMARK(BM_FrameToRgba)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One step of a text fade at 1280x960 on the processor: every text row of
// the picture changed, so each is scaled across again and every shown row
// it reaches is blended down again.
void BM_ScaleFadeStep(benchmark::State& state) {
    host::PictureScaler scaler;
    const host::Rect window = host::framed_size(2, false); // the window at --scale 2
    scaler.configure(host::fit_picture(window.w, window.h, false), true);
    const auto& l = scaler.layout();
    // Four bytes a pixel with no padding between rows, which is why update() below is given a
    // pitch of w * 4. The layout can be read here because configure() has already run.
    std::vector<std::uint8_t> target(static_cast<std::size_t>(l.picture.w) * l.picture.h * 4);
    RgbaImage a, b;
    render_screen(text_state(), FONT, 0, a);
    b = a;
    // Flipping one bit makes the first byte of each pixel differ from its twin in a, whatever its
    // value: 0x00 becomes 0x10 and 0x10 becomes 0x00.
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) b.pixels[i] ^= 0x10; // every pixel
    bool flip = false;
    for (auto _ : state) {
        // The two pictures alternate, b first, so no update gets the same pixels as the one before
        // it. Passing one picture twice would leave nothing changed to measure.
        scaler.update((flip ? a : b).pixels.data(), target.data(), l.picture.w * 4);
        flip = !flip;
        benchmark::DoNotOptimize(target.data());
    }
    state.SetLabel(std::to_string(l.picture.w) + "x" + std::to_string(l.picture.h));
}
BENCHMARK(BM_ScaleFadeStep)->Unit(benchmark::kMicrosecond);

// An empty DISPLAY counts as none, the same as an unset one.
bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Showing one frame: texture upload, the scaling passes, present.
void BM_ShowFrame(benchmark::State& state) {
    if (!have_display()) {
        state.SkipWithError("needs a display: set DISPLAY (e.g. run under xvfb-run)");
        return;
    }
    // Set before the video subsystem starts, since SDL would otherwise install its own SIGINT and
    // SIGTERM handlers and turn Ctrl-C into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        // The inner block ends the presenter's life before SDL_QuitSubSystem below. A failed open
        // does not return early either, so the subsystem is still shut down.
        const bool square = state.range(1) != 0;
        auto presenter = window::Presenter::open({static_cast<int>(state.range(0)), square, false});
        if (!presenter) {
            state.SkipWithError(presenter.message().c_str());
        } else {
            RgbaImage a, b;
            render_screen(graphics_state(), FONT, 0, a);
            render_screen(text_state(), FONT, 0, b);
            SDL_Event e;
            bool flip = false;
            for (auto _ : state) {
                (*presenter)->show(flip ? a : b, 0x5A6A7A);
                flip = !flip;
                // Events are taken and dropped so that the queue does not grow over a long run.
                // This polling is part of the measured time.
                while (SDL_PollEvent(&e)) {
                }
            }
            const auto& l = (*presenter)->layout();
            state.SetLabel((*presenter)->path_name() + ", " + std::to_string(l.picture.w) + "x" +
                           std::to_string(l.picture.h) +
                           (l.smoothed ? " via a smoothing pass" : " exact"));
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
// Four runs, scales 1 and 2 each with square off and on, and at least a second of measuring for
// each.
BENCHMARK(BM_ShowFrame)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"scale", "square"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// Returns the raw status from system(), so callers may only compare it with 0, which means
// success.
int run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Collects what the command prints on standard output. If popen fails the result is empty, which
// the window search below takes as nothing found yet.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The reader at the menu with nothing happening, for ten seconds.
void BM_IdleMenuCpu(benchmark::State& state) {
    if (!have_display()) {
        state.SkipWithError("needs a display: set DISPLAY (e.g. run under xvfb-run)");
        return;
    }
    if (run_quietly("xdotool version") != 0) {
        state.SkipWithError("needs xdotool");
        return;
    }
    fs::path magazine = fs::path(KORVEX_BINARY_DIR) / "magazine";
    std::string label = "sample issue";
    // One archive name decides for the whole directory. Without it, three empty files are made in
    // the temporary directory so the reader still has archives to open, and the label records
    // which case was measured.
    if (!fs::exists(magazine / "korvex1.dat")) {
        magazine = fs::temp_directory_path() / "korvex-bench-empty";
        fs::create_directories(magazine);
        for (const char* n : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
            std::ofstream(magazine / n);
        label = "empty archives (no sample issue built)";
    }
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child leaves through _exit, not exit, so it neither runs the benchmark's exit
            // handlers nor flushes output buffers copied from the parent.
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(127);
            execl(KORVEX_READER, "korvex", "-C", magazine.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string window;
        // The window appears some time after the fork, so it is polled for: up to 200 searches
        // with 50 ms between them, at least 10 s in all.
        for (int i = 0; i < 200 && window.empty(); ++i) {
            // With --all a window must match both the process id and the title, so another reader
            // already open on the display is not picked up.
            std::istringstream ids(output_of("xdotool search --all --onlyvisible --pid " +
                                             std::to_string(pid) +
                                             " --name '^KORVEX$' 2>/dev/null"));
            // Takes the first id if several are printed. With no output the extraction fails and
            // window stays empty, which keeps the loop going.
            ids >> window;
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (window.empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("no KORVEX window appeared");
            return;
        }
        run_quietly("xdotool key --window " + window + " 2");
        std::this_thread::sleep_for(std::chrono::seconds(5)); // the start-up animations
        // Read after the start-up wait, so that loading and animations are left out of the
        // difference taken below.
        const double before = korvex::bench::proc_status(pid).cpu_s;
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = korvex::bench::proc_status(pid).cpu_s - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The processor time has been read by now. The child is ended and reaped here so that it
        // does not linger as a zombie or run on into later benchmarks.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.SetIterationTime(wall);
        // Percent of one processor: 0.2 s used over 10 s of wall time gives 2.
        state.counters["cpu_percent"] = 100.0 * used / wall;
    }
    state.SetLabel(label);
}
// Manual time reports the ten-second window passed to SetIterationTime, not the start-up and waits
// around it. The single iteration is fixed because each one takes over 15 s.
BENCHMARK(BM_IdleMenuCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
