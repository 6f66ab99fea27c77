// SPDX-License-Identifier: MIT
// korvex as a process, side by side with a yardstick: the time from start
// to the window being mapped, the processor while text fades in a window at
// its default size, the window's peak memory and threads, and the headless
// level-1 tour with and without --trace (time and peak memory), and the
// tour by this build and the baseline taken in turn.
//
// The yardstick is a PC emulator (Debian's dosbox) running a tiny program of
// our own that sets VGA mode 12h and waits for a key (mode12.asm, assembled
// with nasm at run time). KORVEX_BENCH_BASELINE may name another korvex
// binary (an older build) to measure beside this one.
//
//   bench/window/side_by_side.sh            # starts an Xvfb, runs it all
//   DISPLAY=:N korvex_process_bench         # on a display of your own
#include "../common/proc_status.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path MAGAZINE = fs::path(KORVEX_BINARY_DIR) / "magazine";

std::vector<std::string> readers() {
    std::vector<std::string> r{KORVEX_READER};
    if (const char* b = std::getenv("KORVEX_BENCH_BASELINE"); b && *b) r.emplace_back(b);
    return r;
}

bool have(const char* tool) {
    const std::string c = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(c.c_str()) == 0;
}

// The yardstick's program, assembled once: mode 12h, a key, exit.
std::optional<fs::path> mode12_program() {
    static const std::optional<fs::path> program = []() -> std::optional<fs::path> {
        if (!have("nasm")) return std::nullopt;
        const fs::path dir = fs::temp_directory_path() / "korvex-bench-dos";
        fs::create_directories(dir);
        std::ofstream(dir / "mode12.asm") << "org 100h\n"
                                             "mov ax, 0012h\n"
                                             "int 10h\n"
                                             "xor ah, ah\n"
                                             "int 16h\n"
                                             "mov ax, 4C00h\n"
                                             "int 21h\n";
        const std::string c =
            "nasm -f bin -o " + (dir / "MODE12.COM").string() + " " + (dir / "mode12.asm").string();
        if (std::system(c.c_str()) != 0) return std::nullopt;
        return dir / "MODE12.COM";
    }();
    return program;
}

std::vector<std::string> dosbox_command() {
    return {"dosbox", mode12_program()->string(), "-exit"};
}

pid_t spawn(const std::vector<std::string>& argv, bool quiet = true) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            (void)!freopen("/dev/null", "w", stdout);
            (void)!freopen("/dev/null", "w", stderr);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Watches the root window for top-level windows being mapped.
class MapWatch {
  public:
    MapWatch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }
    ~MapWatch() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    // The next window mapped, or nothing within timeout.
    std::optional<Window> wait(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display_))
                    return e.xmap.window;
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return std::nullopt;
    }

  private:
    Display* display_;
};

using korvex::bench::proc_status;
using korvex::bench::ProcStatus;

void keys(Window w, const std::string& names) {
    char id[32];
    std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w));
    const std::string c =
        std::string("xdotool key --window ") + id + " " + names + " >/dev/null 2>&1";
    (void)!std::system(c.c_str());
}

bool need_display(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) {
        state.SkipWithError(
            "needs a display: set DISPLAY (bench/window/side_by_side.sh starts an Xvfb)");
        return false;
    }
    return true;
}

std::vector<std::string> subject(int which) {
    if (which < 0) return dosbox_command();
    return {readers()[static_cast<std::size_t>(which)], "-C", MAGAZINE.string()};
}

std::string label(int which) {
    if (which < 0) return "dosbox, mode 12h and a key wait";
    return which == 0 ? "korvex" : "korvex baseline " + readers()[static_cast<std::size_t>(which)];
}

bool available(benchmark::State& state, int which) {
    if (which < 0 && (!have("dosbox") || !mode12_program())) {
        state.SkipWithError("needs dosbox and nasm (apt-get install dosbox nasm)");
        return false;
    }
    if (which >= static_cast<int>(readers().size())) {
        state.SkipWithError("no baseline (set KORVEX_BENCH_BASELINE to another korvex)");
        return false;
    }
    return true;
}

// From exec to the first top-level window mapped; then its peak memory and
// threads once it stands at its first screen.
void BM_StartToWindowMapped(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (!need_display(state) || !available(state, which)) return;
    std::vector<double> times;
    ProcStatus last;
    for (auto _ : state) {
        MapWatch watch;
        if (!watch.ok()) {
            state.SkipWithError("cannot open the display");
            return;
        }
        const auto t0 = Clock::now();
        const pid_t pid = spawn(subject(which));
        const auto w = watch.wait(std::chrono::seconds(20));
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!w) {
            end(pid);
            state.SkipWithError("no window was mapped within 20 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        last = proc_status(pid);
        end(pid);
        state.SetIterationTime(s);
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = 1000 * times[times.size() / 2];
    state.counters["peak_MB"] = double(last.peak_kb) / 1024;
    state.counters["threads"] = last.threads;
    state.SetLabel(label(which));
}
BENCHMARK(BM_StartToWindowMapped)
    ->DenseRange(-1, 1)
    ->ArgName("subject")
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Level 3 in a window at its default size (1280x960 on the 1600x1200 screen
// of side_by_side.sh), an article paged every 0.75 s for 10 s (text fading
// out and in all the while): processor time, peak memory, most threads seen.
void BM_FadingInTheWindow(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (!need_display(state) || !available(state, which)) return;
    if (!have("xdotool")) {
        state.SkipWithError("needs xdotool");
        return;
    }
    for (auto _ : state) {
        MapWatch watch;
        const pid_t pid = spawn(subject(which));
        const auto w = watch.wait(std::chrono::seconds(20));
        if (!w) {
            end(pid);
            state.SkipWithError("no window was mapped within 20 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keys(*w, "3");
        std::this_thread::sleep_for(std::chrono::seconds(8)); // the start-up animations
        keys(*w, "Return");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const ProcStatus before = proc_status(pid);
        int threads = before.threads;
        const auto t0 = Clock::now();
        for (int i = 0; i < 13; ++i) {
            keys(*w, i % 4 < 2 ? "Down" : "Up");
            const auto until = t0 + std::chrono::milliseconds(750 * (i + 1));
            while (Clock::now() < until) {
                threads = std::max(threads, proc_status(pid).threads);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        const ProcStatus after = proc_status(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        end(pid);
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (after.cpu_s - before.cpu_s) / wall;
        state.counters["peak_MB"] = double(after.peak_kb) / 1024;
        state.counters["threads"] = std::max(threads, after.threads);
    }
    state.SetLabel(label(which));
}
BENCHMARK(BM_FadingInTheWindow)
    ->DenseRange(0, 1)
    ->ArgName("reader")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The menu at rest for 10 s, nothing moving (korvex at level 2 once the
// menu is in; dosbox at its key wait): wake-ups a second (/proc schedstat,
// every thread) and processor time.
void BM_IdleAtTheMenu(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (!need_display(state) || !available(state, which)) return;
    if (!have("xdotool")) {
        state.SkipWithError("needs xdotool");
        return;
    }
    for (auto _ : state) {
        MapWatch watch;
        const pid_t pid = spawn(subject(which));
        const auto w = watch.wait(std::chrono::seconds(20));
        if (!w) {
            end(pid);
            state.SkipWithError("no window was mapped within 20 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (which >= 0) keys(*w, "2");
        std::this_thread::sleep_for(std::chrono::seconds(6)); // the start-up animations
        const ProcStatus before = proc_status(pid);
        const unsigned long long woken = korvex::bench::wakeups(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const unsigned long long woken_after = korvex::bench::wakeups(pid);
        const ProcStatus after = proc_status(pid);
        end(pid);
        state.SetIterationTime(wall);
        state.counters["wakeups_a_s"] = double(woken_after - woken) / wall;
        state.counters["cpu_percent"] = 100.0 * (after.cpu_s - before.cpu_s) / wall;
        state.counters["threads"] = after.threads;
    }
    state.SetLabel(label(which));
}
BENCHMARK(BM_IdleAtTheMenu)
    ->DenseRange(-1, 1)
    ->ArgName("subject")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Level 1, every page, Enter on three rows of each: the whole headless run
// as a process, and its peak memory.
const char* TOUR = "1 Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Right "
                   "Enter Esc Down Enter Esc Down Down Enter Esc Esc";

// One headless tour as a process: wall and processor time, peak memory.
struct TourRun {
    double wall_s = 0, cpu_ms = 0;
    long peak_kb = 0;
};

TourRun run_tour(const std::string& reader, const std::optional<fs::path>& trace) {
    std::vector<std::string> argv{reader, "--headless", "-C", MAGAZINE.string(), "--keys", TOUR};
    if (trace) {
        argv.emplace_back("--trace");
        argv.push_back(trace->string());
    }
    const auto t0 = Clock::now();
    const pid_t pid = spawn(argv);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    TourRun r;
    r.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu_ms = 1000 * (double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                       double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6);
    r.peak_kb = use.ru_maxrss;
    return r;
}

void BM_HeadlessTour(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool trace = state.range(1) != 0;
    if (!available(state, which)) return;
    const fs::path trace_file = fs::temp_directory_path() / "korvex-bench-trace.txt";
    long peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const TourRun r = run_tour(readers()[static_cast<std::size_t>(which)],
                                   trace ? std::optional(trace_file) : std::nullopt);
        state.SetIterationTime(r.wall_s);
        peak = std::max(peak, r.peak_kb);
        cpu += r.cpu_ms;
    }
    // Processor time is steadier than wall time on a busy machine.
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["peak_MB"] = double(peak) / 1024;
    state.SetLabel(label(which) + (trace ? ", --trace" : ""));
    fs::remove(trace_file);
}
BENCHMARK(BM_HeadlessTour)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"reader", "trace"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The tour by korvex and the baseline taken in turn, so that a busy
// machine's slow and quick moments fall on both alike: the median
// processor time of each, and their ratio.
void BM_HeadlessTourInTurn(benchmark::State& state) {
    if (!available(state, 1)) return;
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        const bool first = mine.size() % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool baseline = (k == 0) != first;
            const TourRun r = run_tour(readers()[baseline ? 1 : 0], std::nullopt);
            (baseline ? theirs : mine).push_back(r.cpu_ms);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["korvex_cpu_ms"] = median(mine);
    state.counters["baseline_cpu_ms"] = median(theirs);
    state.counters["ratio"] = median(theirs) / median(mine);
    state.SetLabel("baseline " + readers()[1]);
}
BENCHMARK(BM_HeadlessTourInTurn)->Iterations(150)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
