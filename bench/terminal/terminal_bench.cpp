// SPDX-License-Identifier: MIT
// The terminal front end's costs: the bytes it sends for one text fade and
// for the README's tour of the sample issue (docs/tour.keys) at each detail level (text in
// 24-bit and 256 colours, sixel and kitty), and the reader's processor time at an
// idle menu in a terminal (tmux) over ten seconds.
//
// The byte counts run the reader headless with the terminal's presenter
// called at every frame on the virtual clock, which the terminal keeps in
// step with real time, and forced at every key wait as the terminal does.
//
//   korvex_terminal_bench
#include "../common/proc_status.h"
#include "app/program.h"
#include "backends/headless/headless.h"
#include "backends/terminal/terminal_presenter.h"
#include "platform/keys.h"
#include "state/context.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace korvex;
namespace fs = std::filesystem;

fs::path magazine_dir() {
    return fs::path(KORVEX_BINARY_DIR) / "magazine";
}

terminal::TerminalSettings settings_of(int output) {
    switch (output) {
    case 0:
        return terminal::TerminalSettings::for_output(terminal::Output::Text,
                                                      terminal::ColourDepth::TrueColour);
    case 1:
        return terminal::TerminalSettings::for_output(terminal::Output::Text,
                                                      terminal::ColourDepth::Palette256);
    case 2:
        return terminal::TerminalSettings::for_output(terminal::Output::Sixel,
                                                      terminal::ColourDepth::TrueColour);
    default:
        return terminal::TerminalSettings::for_output(terminal::Output::Kitty,
                                                      terminal::ColourDepth::TrueColour);
    }
}

const char* output_name(int output) {
    return output == 0 ? "text 24-bit" : output == 1 ? "text 256" : output == 2 ? "sixel" : "kitty";
}

// A headless run whose frames go to a terminal presenter.
class CountingHost : public headless::HeadlessHost {
  public:
    CountingHost(std::vector<KeyStroke> keys, terminal::TerminalSettings s)
        : HeadlessHost(std::move(keys)), presenter_(s) {
        std::string out;
        presenter_.resize({25, 80, 0, 0}, out);
        set_hook([this](EmulatedPc& pc, int) -> std::optional<KeyStroke> {
            std::string o;
            presenter_.update(pc.vga(), pc.frame(), pc.now_ns(), true, o);
            ++waits_;
            return std::nullopt;
        });
    }
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override {
        std::string o;
        presenter_.update(pc.vga(), frame, pc.now_ns(), false, o);
    }
    std::uint64_t bytes() const { return presenter_.bytes_sent(); }

  private:
    terminal::TerminalPresenter presenter_;
    int waits_ = 0;
};

// The README's tour (docs/tour.keys) with its first key, the detail level,
// set to `level`.
std::optional<std::vector<KeyStroke>> tour(int level) {
    std::ifstream in(fs::path(KORVEX_SOURCE_DIR) / "docs/tour.keys");
    std::stringstream ss;
    ss << in.rdbuf();
    auto keys = parse_key_script(ss.str());
    if (!keys || keys->empty()) return std::nullopt;
    (*keys)[0] = *key_by_name(std::to_string(level));
    return *keys;
}

void BM_TourBytes(benchmark::State& state) {
    if (!fs::exists(magazine_dir() / "korvex1.dat")) {
        state.SkipWithError("the sample issue was not built");
        return;
    }
    const int output = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const auto keys = tour(level);
    if (!keys) {
        state.SkipWithError("cannot read docs/tour.keys");
        return;
    }
    std::uint64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        CountingHost host(*keys, settings_of(output));
        DirectoryStore files(magazine_dir());
        EmulatedPc pc(host, files);
        Context k(pc);
        run_magazine(k);
        bytes = host.bytes();
        seconds = static_cast<double>(pc.now_ns()) / 1e9;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["busy_s"] = seconds;
    state.counters["KB_per_s"] = static_cast<double>(bytes) / 1000.0 / seconds;
    state.SetLabel(std::string(output_name(output)) + ", level " + std::to_string(level));
}
BENCHMARK(BM_TourBytes)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One fade_text_in over the first menu page as it stands at its key wait:
// register 4 from the background colour to white in 63 steps, one frame a
// step (level 2) or three (level 3).
void BM_FadeBytes(benchmark::State& state) {
    if (!fs::exists(magazine_dir() / "korvex1.dat")) {
        state.SkipWithError("the sample issue was not built");
        return;
    }
    const int output = static_cast<int>(state.range(0));
    const int frames_a_step = static_cast<int>(state.range(1));
    VgaState menu;
    {
        headless::HeadlessHost host(*parse_key_script("2"));
        host.set_hook([&](EmulatedPc& pc, int wait) -> std::optional<KeyStroke> {
            if (wait == 2) menu = pc.vga();
            return std::nullopt;
        });
        DirectoryStore files(magazine_dir());
        EmulatedPc pc(host, files);
        Context k(pc);
        run_magazine(k);
    }
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        terminal::TerminalPresenter p(settings_of(output));
        std::string out;
        p.resize({25, 80, 0, 0}, out);
        VgaState vga = menu;
        int r = 25, g = 29, b = 34;
        vga.dac[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b)};
        out.clear();
        p.update(vga, 0, 0, true, out); // the page before the fade: not counted
        const std::uint64_t before = p.bytes_sent();
        std::uint64_t frame = 1;
        for (int step = 0; step < 63; ++step) {
            vga.dac[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b)};
            r += r < 63, g += g < 63, b += b < 63;
            for (int f = 0; f < frames_a_step; ++f, ++frame) {
                out.clear();
                p.update(vga, frame, frame * cost::FRAME_NS, false, out);
            }
        }
        out.clear();
        p.update(vga, frame, frame * cost::FRAME_NS, true, out); // the key wait after it
        bytes = p.bytes_sent() - before;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(output_name(output)) + ", " + std::to_string(frames_a_step) +
                   " frame(s) a step");
}
BENCHMARK(BM_FadeBytes)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The reader in a tmux pane at the menu with nothing happening, for ten
// seconds.
void BM_IdleMenuCpu(benchmark::State& state) {
    if (run_quietly("command -v tmux") != 0) {
        state.SkipWithError("needs tmux");
        return;
    }
    if (!fs::exists(magazine_dir() / "korvex1.dat")) {
        state.SkipWithError("the sample issue was not built");
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("korvex-terminal-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string tmux = "tmux -L korvex-bench-" + std::to_string(getpid()) + " -f /dev/null ";
    for (auto _ : state) {
        {
            std::ofstream script(dir / "pane.sh");
            script << "echo $$ > " << (dir / "pid").string() << "\nexec env COLORTERM=truecolor "
                   << KORVEX_READER << " --terminal=text -C " << magazine_dir().string() << "\n";
        }
        fs::remove(dir / "pid");
        run_quietly(tmux + "new-session -d -s b -x 80 -y 25 'sh " + (dir / "pane.sh").string() +
                    "'");
        for (int i = 0; i < 100 && !fs::exists(dir / "pid"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::ifstream in(dir / "pid");
        pid_t pid = 0;
        in >> pid;
        if (pid <= 0) {
            run_quietly(tmux + "kill-server");
            state.SkipWithError("korvex did not start in tmux");
            return;
        }
        run_quietly(tmux + "send-keys -t b 2");
        std::this_thread::sleep_for(std::chrono::seconds(5)); // the start-up animations
        const double before = korvex::bench::proc_status(pid).cpu_s;
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = korvex::bench::proc_status(pid).cpu_s - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run_quietly(tmux + "kill-server");
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_IdleMenuCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
