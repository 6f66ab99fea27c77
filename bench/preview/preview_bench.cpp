// SPDX-License-Identifier: MIT
// The preview's loop on the sample issue: a whole build for reference, and
// save -> new screen with one article changed, headless and in the window
// (on DISPLAY, else an Xvfb of its own).
#include "authoring/issue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path sample_copy() {
    const fs::path dir = fs::path(KORVEX_BINARY_DIR) / "bench-preview" / "issue";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir.parent_path());
    fs::copy(fs::path(KORVEX_SOURCE_DIR) / "magazine", dir, fs::copy_options::recursive);
    return dir;
}

// The article saved once more (its n-th change), the issue built again with
// the memos as the preview builds it, and written into `out`.
void save_and_build(const fs::path& src, int n, korvex::SourceMemo& sources,
                    korvex::CrunchMemo& crunched, const fs::path& out) {
    std::ofstream(src / "articles" / "172.txt", std::ios::app) << "x" << n << "\n";
    korvex::Warnings warnings;
    auto issue = korvex::read_issue_source(src, warnings, {}, &sources);
    auto archives = korvex::pack_issue(issue->items, &crunched);
    crunched.keep_only_used();
    (void)korvex::write_issue(out, *archives);
}

void BM_WholeSampleBuild(benchmark::State& state) {
    const fs::path src = sample_copy();
    for (auto _ : state) {
        korvex::Warnings warnings;
        auto issue = korvex::read_issue_source(src, warnings);
        auto archives = korvex::pack_issue(issue->items);
        benchmark::DoNotOptimize(archives);
    }
}
BENCHMARK(BM_WholeSampleBuild)->Unit(benchmark::kMillisecond);

// One article saved: built again with the memos, written, shown headless.
void BM_SaveToNewScreen(benchmark::State& state) {
    const fs::path src = sample_copy();
    const fs::path out = src.parent_path() / "cache";
    korvex::CrunchMemo crunched;
    korvex::SourceMemo sources;
    korvex::Warnings warnings;
    auto first = korvex::read_issue_source(src, warnings, {}, &sources);
    (void)korvex::pack_issue(first->items, &crunched);
    const std::string show = std::string("'") + KORVEX_READER + "' --headless -C '" + out.string() +
                             "' --open 172:1 --text '" + (out / "screen.txt").string() +
                             "' >/dev/null 2>&1";
    int n = 0;
    for (auto _ : state) {
        save_and_build(src, ++n, sources, crunched, out);
        benchmark::DoNotOptimize(std::system(show.c_str()));
    }
}
BENCHMARK(BM_SaveToNewScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// A child process, ended (SIGTERM) and waited for when dropped.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The display: DISPLAY's, else an Xvfb of the benchmark's own (empty when
// there is none).
std::string display(Child& xvfb) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return d;
    const std::string name = ":" + std::to_string(90 + getpid() % 9);
    xvfb.pid = fork();
    if (xvfb.pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path socket = "/tmp/.X11-unix/X" + name.substr(1);
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(socket)) return name;
        if (waitpid(xvfb.pid, nullptr, WNOHANG) == xvfb.pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

// The reader's next "shown" reply on the channel; false on anything else.
bool await_shown(int channel) {
    std::string line;
    char c = 0;
    for (;;) {
        pollfd p{channel, POLLIN, 0};
        if (poll(&p, 1, 20'000) <= 0 || read(channel, &c, 1) != 1) return false;
        if (c == '\n') return line.starts_with("shown\t");
        line += c;
    }
}

// One article saved, in the window: built again with the memos, written
// into the folder the reader is not reading, handed to the running reader
// (as korvex-pack preview does), until the reader says the new screen is
// shown in its window at the page it stood on.
void BM_SaveToNewScreenInTheWindow(benchmark::State& state) {
    Child xvfb;
    const std::string shown_on = display(xvfb);
    if (shown_on.empty()) {
        state.SkipWithError("no display (DISPLAY, or Xvfb to start one)");
        return;
    }
    const fs::path src = sample_copy();
    const fs::path folders[2] = {src.parent_path() / "cache-a", src.parent_path() / "cache-b"};
    korvex::CrunchMemo crunched;
    korvex::SourceMemo sources;
    korvex::Warnings warnings;
    auto first = korvex::read_issue_source(src, warnings, {}, &sources);
    (void)korvex::write_issue(folders[0], *korvex::pack_issue(first->items, &crunched));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    Child reader;
    reader.pid = fork();
    if (reader.pid == 0) {
        dup2(ends[1], 3);
        setenv("DISPLAY", shown_on.c_str(), 1);
        setenv("XDG_STATE_HOME", src.parent_path().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(KORVEX_READER, KORVEX_READER, "-C", folders[0].c_str(), "--open", "172:1",
              "--reload-fd", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    if (!await_shown(ends[0])) {
        state.SkipWithError("the reader showed no window");
        close(ends[0]);
        return;
    }
    int n = 0;
    for (auto _ : state) {
        ++n;
        const fs::path& folder = folders[n % 2];
        save_and_build(src, n, sources, crunched, folder);
        const std::string request = "reload\t" + folder.string() + "\n";
        if (write(ends[0], request.data(), request.size()) !=
                static_cast<ssize_t>(request.size()) ||
            !await_shown(ends[0])) {
            state.SkipWithError("the reader did not show the new build");
            break;
        }
    }
    close(ends[0]);
}
BENCHMARK(BM_SaveToNewScreenInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
