// SPDX-License-Identifier: MIT
// korvex --headless --record: the GIF read back against --shots and
// --screenshot of the same run, pixel for pixel, and its length against
// the trace's virtual time.
#include "image/png.h"
#include "platform/clock.h"
#include "support/gif_reading.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

int run_korvex(const std::string& args, const fs::path& err) {
    const fs::path bin = fs::path(KORVEX_BINARY_DIR) / "korvex";
    const std::string cmd =
        "'" + bin.string() + "' " + args + " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Virtual times (ns) of the trace's key reads, and of its last event.
struct KeyTimes {
    std::vector<std::uint64_t> reads;
    std::uint64_t end = 0;
};

KeyTimes key_times(const fs::path& trace) {
    KeyTimes t;
    std::istringstream in(read_text(trace));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double ms = 0;
        std::string unit, service;
        words >> ms >> unit >> service;
        const auto ns = static_cast<std::uint64_t>(ms * 1e6 + 0.5);
        if (service == "read_key" || service == "dos_read_char") t.reads.push_back(ns);
        t.end = ns;
    }
    return t;
}

struct RunCase {
    const char* name;
    const char* keys;
    int key_delay_ms;
    int hold_ms; // --record-hold: the GIF lasts this much longer than the run
};

class RecordRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(RecordRun, TheGifShowsWhatTheShotsShowAndLastsTheRunsTime) {
    const fs::path magazine = built_magazine_dir();
    if (magazine.empty()) GTEST_SKIP() << "the sample issue was not built";
    const RunCase& c = GetParam();
    const fs::path dir = scratch_dir(std::string("record_run_") + c.name);
    const std::string args = "--headless -C '" + magazine.string() + "' --keys '" + c.keys +
                             "' --key-delay " + std::to_string(c.key_delay_ms) + " --record-hold " +
                             std::to_string(c.hold_ms) + " --record '" +
                             (dir / "run.gif").string() + "' --shots '" + (dir / "shots").string() +
                             "' --screenshot '" + (dir / "end.png").string() + "' --trace '" +
                             (dir / "trace.txt").string() + "'";
    ASSERT_EQ(run_korvex(args, dir / "stderr.txt"), 0) << read_text(dir / "stderr.txt");

    // Shot i was taken when the program began to wait for key i, in frame
    // f; the GIF shows that frame from f's start to the next change, which
    // comes a frame later at the earliest. Take the middle of frame f, out
    // of reach of the centisecond rounding on both sides.
    const KeyTimes times = key_times(dir / "trace.txt");
    const std::uint64_t keys = parse_key_script(c.keys)->size();
    ASSERT_EQ(times.reads.size(), keys);
    std::vector<std::uint64_t> at_cs;
    for (const std::uint64_t read : times.reads) {
        const std::uint64_t wait =
            read - cost::KEY_NS - static_cast<std::uint64_t>(c.key_delay_ms) * 1'000'000;
        const std::uint64_t frame = wait / cost::FRAME_NS;
        at_cs.push_back((frame * cost::FRAME_NS + cost::FRAME_NS / 2) / 10'000'000);
    }
    const PlayedGif gif = play_gif(dir / "run.gif", at_cs);
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.shown.size(), at_cs.size());
    for (std::size_t i = 0; i < at_cs.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.png", i + 1);
        const auto shot = read_png(dir / "shots" / name);
        ASSERT_TRUE(shot) << shot.message();
        EXPECT_TRUE(gif.shown[i].pixels == shot->pixels) << "key wait " << i + 1;
    }

    // The last frame is the screen the run left, as --screenshot wrote it.
    const auto end = read_png(dir / "end.png");
    ASSERT_TRUE(end);
    EXPECT_TRUE(gif.last.pixels == end->pixels);

    const double run_ms = static_cast<double>(times.end) / 1e6 + c.hold_ms;
    EXPECT_NEAR(static_cast<double>(gif.duration_cs) * 10, run_ms, 10.0);
    EXPECT_GT(gif.frames.size(), 50u); // the fades are in it, not just the stills
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordRun,
                         ::testing::Values(RunCase{"tour", "2 Enter Down Esc Esc", 300, 700},
                                           RunCase{"slow_pc", "1 Right Enter Esc Esc", 0, 0},
                                           RunCase{"kool", "3 Down Enter Esc Esc", 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RecordRun, AFileThatCannotBeMadeIsAUsageError) {
    const fs::path magazine = built_magazine_dir();
    if (magazine.empty()) GTEST_SKIP() << "the sample issue was not built";
    const fs::path dir = scratch_dir("record_run_unwritable");
    const std::string args = "--headless -C '" + magazine.string() + "' --keys '1 Esc' --record '" +
                             (dir / "no" / "such" / "run.gif").string() + "'";
    EXPECT_EQ(run_korvex(args, dir / "stderr.txt"), 2);
    EXPECT_NE(read_text(dir / "stderr.txt").find("cannot write the recording"), std::string::npos)
        << read_text(dir / "stderr.txt");
}

} // namespace
} // namespace korvex::test
