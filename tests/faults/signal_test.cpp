// SPDX-License-Identifier: MIT
// A headless run ended by a signal finishes its GIF and its trace, says so
// in one line, and ends with status 130.
#include "support/gif_reading.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// Forks korvex, lets a signal end it early and checks what it leaves behind. start_long_run has
// the child write run.gif, run.trace and stderr.txt into the test's folder, wait_for reaps it and
// fills an Ended, and expect_finished_outputs reads the recordings back. That last step must
// follow wait_for, since a child still running may still be writing.
struct Ended {
    int status = -1, signal = 0;
    std::string err;
};

// Starts korvex headless on the sample issue with a key script far too
// long to finish, recording and tracing; `stdout_fd` is its standard output.
pid_t start_long_run(const fs::path& dir, int stdout_fd) {
    const std::string korvex = (fs::path(KORVEX_BINARY_DIR) / "korvex").string();
    const std::string magazine = built_magazine_dir().string();
    const std::string gif = (dir / "run.gif").string(), trace = (dir / "run.trace").string(),
                      err = (dir / "stderr.txt").string();
    const pid_t pid = fork();
    // The child never leaves this branch: execl replaces the process, or _exit ends it with 127,
    // which then fails the tests' check for 130.
    if (pid == 0) {
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(stdout_fd, 1);
        ::dup2(e, 2);
        ::execl(korvex.c_str(), korvex.c_str(), "--headless", "-C", magazine.c_str(), "--keys",
                "2 Down*5000", "--key-delay", "1000", "--record", gif.c_str(), "--trace",
                trace.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

Ended wait_for(pid_t pid, const fs::path& dir) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    Ended e;
    if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
    // Read only after waitpid, when the text is complete. The temporary stream lives to the end of
    // the statement, so its buffer outlasts the iterators.
    e.err =
        std::string(std::istreambuf_iterator<char>(std::ifstream(dir / "stderr.txt").rdbuf()), {});
    return e;
}

void expect_finished_outputs(const fs::path& dir) {
    const PlayedGif gif = play_gif(dir / "run.gif");
    EXPECT_TRUE(gif.error.empty()) << gif.error;
    EXPECT_GT(gif.frames.size(), 0u);
    std::ifstream trace(dir / "run.trace", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(trace), {});
    // Must stop the function here, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the trace ends inside a line";
}

class Signalled : public testing::TestWithParam<int> {};

TEST_P(Signalled, FinishesTheRecordingAndTheTrace) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue is not built";
    const int sig = GetParam();
    const fs::path dir = scratch_dir("signalled-" + std::to_string(sig));
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = start_long_run(dir, null);
    ::close(null);
    // Once the run is under way: its trace has begun.
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        const auto size = fs::file_size(dir / "run.trace", ec);
        // A trace that does not exist yet sets ec and counts as not ready. After 2000 sleeps of 5
        // ms, about 10 seconds, the signal is sent regardless.
        if (!ec && size > 100'000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, sig);
    const Ended e = wait_for(pid, dir);
    // Zero means korvex exited by itself instead of dying of the signal. The status is 130 for all
    // three signals, not 128 plus the signal's number.
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 130) << e.err;
    EXPECT_NE(e.err.find(std::string("korvex: ended by SIG") + sigabbrev_np(sig)),
              std::string::npos)
        << e.err;
    expect_finished_outputs(dir);
}

// Names each instance by its signal, such as SIGTERM, instead of by index.
INSTANTIATE_TEST_SUITE_P(Signals, Signalled, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& param_info) {
                             return std::string("SIG") + sigabbrev_np(param_info.param);
                         });

// Standard output's reader is gone before the report is written.
TEST(Signalled, APipeWithoutAReaderEndsTheRunCleanly) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue is not built";
    const fs::path dir = scratch_dir("signalled-pipe");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The read end was closed before this fork, so the child inherits no reader and its own write
    // raises SIGPIPE. That is why this test sends no signal.
    const pid_t pid = start_long_run(dir, fds[1]);
    ::close(fds[1]);
    const Ended e = wait_for(pid, dir);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 130) << e.err;
    EXPECT_NE(e.err.find("korvex: ended by SIGPIPE"), std::string::npos) << e.err;
    expect_finished_outputs(dir);
}

} // namespace
} // namespace korvex::test
