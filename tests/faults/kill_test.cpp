// SPDX-License-Identifier: MIT
// A build killed or failed at any of its steps leaves the whole old issue or
// the whole new one: at once after a failure, and after the next build's
// recovery after a kill. The steps are korvex-pack's own (its test hook,
// authoring/whole_write.h): every one failed and killed in turn, then rounds
// of a fixed seed in which the recovery is killed too.
#include "faults/run_tool.h"

#include "authoring/whole_write.h"

#include <gtest/gtest.h>

#include <random>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Issue = std::vector<Bytes>; // korvex1.dat to korvex3.dat; empty: no archive at all

Bytes bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Issue issue_in(const fs::path& dir) {
    Issue out;
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        if (fs::exists(dir / name)) out.push_back(bytes_of(dir / name));
    return out;
}

class KillBuild : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new fs::path(scratch_dir("kill-build"));
        ASSERT_EQ(run_tool("", "korvex-pack", "new " + quoted(*root_ / "old")).status, 0);
        fs::copy(*root_ / "old", *root_ / "new", fs::copy_options::recursive);
        std::ofstream(*root_ / "new" / "articles" / "001.txt", std::ios::app)
            << "A line the new issue adds.\n";
        for (const char* v : {"old", "new"}) {
            const Ran r = run_tool("", "korvex-pack",
                                   "build " + quoted(*root_ / v) + " " +
                                       quoted(*root_ / (std::string(v) + "-issue")));
            ASSERT_EQ(r.status, 0) << r.err;
        }
        old_ = new Issue(issue_in(*root_ / "old-issue"));
        new_ = new Issue(issue_in(*root_ / "new-issue"));
        ASSERT_EQ(old_->size(), 3u);
        ASSERT_NE(*old_, *new_);
        const Ran listed = run_tool("KORVEX_PACK_TEST_FAULT=list", "korvex-pack",
                                    "build " + quoted(*root_ / "new") + " " +
                                        quoted(scratch_dir("kill-build-steps")));
        steps_ = 0;
        for (const std::string& line : listed.lines)
            if (line.find("test hook: step ") != std::string::npos) ++steps_;
        ASSERT_GT(steps_, 20);
    }

    // A folder holding the old issue (or nothing), to build the new one into.
    fs::path out_with(bool old_issue) {
        const fs::path out = *root_ / ("out-" + std::to_string(++round_));
        fs::create_directories(out);
        if (old_issue)
            for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
                fs::copy_file(*root_ / "old-issue" / name, out / name);
        return out;
    }

    Ran build_into(const fs::path& out, const std::string& fault) {
        return run_tool(fault.empty() ? "" : "KORVEX_PACK_TEST_FAULT=" + fault, "korvex-pack",
                        "build " + quoted(*root_ / "new") + " " + quoted(out));
    }

    // The next build's recovery: the step a build takes first, here alone
    // (crunching the issue again would add nothing). `through_build` runs
    // it in korvex-pack itself, stopped right after it.
    void recover(const fs::path& out, bool through_build = false) {
        if (through_build) {
            const Ran r = build_into(out, "recovered:kill");
            EXPECT_EQ(r.signal, SIGKILL) << r.err;
            return;
        }
        const std::vector<std::string> names = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
        std::vector<std::string> notes;
        const Status s = recover_files(out, names, notes);
        EXPECT_TRUE(s.ok()) << s.message();
    }

    // Whole old (or nothing, where there was nothing) or whole new, no
    // leftover beside it, and verify calls it sound.
    void expect_whole(const fs::path& out, bool old_issue, const std::string& what) {
        SCOPED_TRACE(what);
        for (const auto& e : fs::directory_iterator(out))
            EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
        const Issue now = issue_in(out);
        const Issue before = old_issue ? *old_ : Issue{};
        EXPECT_TRUE(now == before || now == *new_) << "a mixed issue: " << now.size() << " files";
        if (!now.empty()) {
            const Ran v = run_tool("", "korvex-pack", "verify " + quoted(out));
            EXPECT_EQ(v.status, 0) << v.err;
        }
    }

    static fs::path* root_;
    static Issue *old_, *new_;
    static int steps_;
    static inline int round_ = 0;
};

fs::path* KillBuild::root_ = nullptr;
Issue* KillBuild::old_ = nullptr;
Issue* KillBuild::new_ = nullptr;
int KillBuild::steps_ = 0;

TEST_F(KillBuild, AFailureAtAnyStepLeavesTheOldIssueOrTheWholeNewOne) {
    for (int step = 1; step <= steps_; ++step) {
        const fs::path out = out_with(true);
        const Ran r = build_into(out, std::to_string(step) + ":fail");
        ASSERT_EQ(r.signal, 0);
        const Issue now = issue_in(out);
        if (r.status == 1) {
            EXPECT_EQ(now, *old_) << "step " << step;
            EXPECT_EQ(r.lines.size(), 1u) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << "step " << step << ": " << r.err;
            EXPECT_EQ(now, *new_) << "step " << step;
        }
        if (r.said("cannot put the new file in place")) {
            EXPECT_TRUE(r.said("the old files were put back")) << r.err;
        }
        if (write_cut_short(out)) recover(out);
        expect_whole(out, true, "failed at step " + std::to_string(step));
    }
}

TEST_F(KillBuild, AKillAtAnyStepIsRecoveredByTheNextBuild) {
    for (const bool old_issue : {true, false})
        for (int step = 1; step <= steps_; ++step) {
            const fs::path out = out_with(old_issue);
            EXPECT_EQ(build_into(out, std::to_string(step) + ":kill").signal, SIGKILL);
            recover(out, old_issue);
            expect_whole(out, old_issue, "killed at step " + std::to_string(step));
        }
}

TEST_F(KillBuild, KilledRecoveriesOfAFixedSeedAreRecoveredInTheirTurn) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> pick(1, steps_);
    for (int round = 0; round < 24; ++round) {
        const fs::path out = out_with(round % 4 != 3);
        const int first = pick(rng), second = pick(rng) % 12 + 1;
        EXPECT_EQ(build_into(out, std::to_string(first) + ":kill").signal, SIGKILL);
        // The next build is killed too, somewhere in its recovery or after it.
        const Ran again = build_into(out, std::to_string(second) + ":kill");
        EXPECT_TRUE(again.signal == SIGKILL || again.status == 0) << again.err;
        recover(out);
        expect_whole(out, round % 4 != 3,
                     "killed at " + std::to_string(first) + ", then " + std::to_string(second));
    }
}

} // namespace
} // namespace korvex::test
