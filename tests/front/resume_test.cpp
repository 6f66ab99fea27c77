// SPDX-License-Identifier: MIT
// Remembered positions: one line an issue, written as the reader moves; a
// second issue keeps its own; a damaged or unwritable state file is a
// warning and the run goes on.
#include "front/position.h"
#include "front/resume.h"
#include "support/harness.h"
#include "zip/issue_zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string identity_of(const fs::path& dir) {
    DirectoryStore files(dir);
    return issue_identity(files);
}

// A copy of the sample issue that is another issue: one checksum of its
// directory changed (the reader skips those bytes).
fs::path second_issue(const fs::path& sample, const fs::path& where) {
    fs::create_directories(where);
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        fs::copy_file(sample / name, where / name, fs::copy_options::overwrite_existing);
    std::fstream f(where / "korvex2.dat", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(24 + 8 + 4);
    f.put('\x5A');
    return where;
}

// What a front end remembers and opens, with the state folder at `state`.
struct Remembered {
    std::vector<KeyStroke> keys;
    std::function<void(const Position&)> on_position;
    std::string warnings;
};

Remembered remember(const fs::path& dir, const fs::path& state, bool resume) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    RunOptions options;
    options.dir = dir;
    testing::internal::CaptureStderr();
    remember_positions(options, resume);
    Remembered r{options.open_keys, options.on_position, testing::internal::GetCapturedStderr()};
    return r;
}

TEST(Resume, EachIssueKeepsItsOwnPosition) {
    const fs::path sample = built_magazine_dir();
    if (sample.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const fs::path scratch = scratch_dir("resume");
    const fs::path other = second_issue(sample, scratch / "other");
    ASSERT_NE(identity_of(sample), identity_of(other));
    const fs::path state = scratch / "state";

    Remembered first = remember(sample, state, true);
    EXPECT_TRUE(first.keys.empty()) << "nothing remembered: the prompt";
    EXPECT_EQ(first.warnings, "");
    first.on_position(*parse_position("3/172:2"));
    Remembered second = remember(other, state, false);
    second.on_position(*parse_position("1/menu:4:2"));
    // Two readers at once: each keeps the other's line as it writes its own.
    first.on_position(*parse_position("3/172:3"));
    first.on_position(*parse_position("3/172:2"));
    const std::string file = read_text(state / "korvex" / "positions");
    EXPECT_NE(file.find(identity_of(sample) + " 3/172:2\n"), std::string::npos) << file;
    EXPECT_NE(file.find(identity_of(other) + " 1/menu:4:2\n"), std::string::npos) << file;

    DirectoryStore files(sample);
    IssueMap issue(files);
    EXPECT_EQ(remember(sample, state, true).keys, issue.script(*parse_position("3/172:2")));
    EXPECT_EQ(remember(other, state, true).keys, issue.script(*parse_position("1/menu:4:2")));
}

TEST(Resume, ADamagedOrUnwritableFileIsAWarning) {
    const fs::path sample = built_magazine_dir();
    if (sample.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const fs::path scratch = scratch_dir("resume-damaged");
    const std::string id = identity_of(sample);

    // Damaged: its good lines are kept, the rest is written afresh.
    const fs::path state = scratch / "state";
    fs::create_directories(state / "korvex");
    std::ofstream(state / "korvex" / "positions")
        << "\x01\x02 garbage\n"
        << id << " 2/menu:2:3\n0123456789abcdef 9/nowhere\n";
    Remembered r = remember(sample, state, true);
    EXPECT_EQ(r.warnings, "korvex: '" + (state / "korvex" / "positions").string() +
                              "' is damaged (line 1); its good lines are kept\n");
    DirectoryStore files(sample);
    IssueMap issue(files);
    EXPECT_EQ(r.keys, issue.script(*parse_position("2/menu:2:3")));
    r.on_position(*parse_position("2/menu:2:4"));
    EXPECT_EQ(read_text(state / "korvex" / "positions"), id + " 2/menu:2:4\n");

    // A position this issue lacks (it changed): the prompt.
    std::ofstream(state / "korvex" / "positions", std::ios::trunc) << id << " 2/172:9\n";
    r = remember(sample, state, true);
    EXPECT_TRUE(r.keys.empty());
    EXPECT_NE(r.warnings.find("the remembered position 2/172:9 is not in this issue"),
              std::string::npos)
        << r.warnings;

    // Unwritable: the state folder is a file. One warning, however often
    // the reader moves.
    const fs::path blocked = scratch / "blocked";
    std::ofstream(blocked) << "a file";
    r = remember(sample, blocked, true);
    EXPECT_TRUE(r.keys.empty());
    EXPECT_EQ(r.warnings, "");
    testing::internal::CaptureStderr();
    r.on_position(*parse_position("2/menu:1:1"));
    r.on_position(*parse_position("2/menu:1:2"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex: cannot write the reading position to '" +
                  (blocked / "korvex" / "positions").string() + "'; the run goes on\n");
}

// An issue opened from its zip is remembered as from its folder: the
// identity is the archives' bytes, so the folder and the zip of the same
// archives are one issue and share one line.
TEST(Resume, AZipIsTheIssueOfItsArchives) {
    const fs::path sample = built_magazine_dir();
    if (sample.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const fs::path scratch = scratch_dir("resume-zip");
    const fs::path zip = scratch / "sample.zip";
    ASSERT_TRUE(write_issue_zip(sample, zip));
    const fs::path other_zip = scratch / "other.zip";
    ASSERT_TRUE(write_issue_zip(second_issue(sample, scratch / "other"), other_zip));
    auto read = read_issue_zip(zip);
    ASSERT_TRUE(read) << read.status().message();
    ZipStore files(std::move(*read));
    EXPECT_EQ(issue_identity(files), identity_of(sample));
    auto other = read_issue_zip(other_zip);
    ASSERT_TRUE(other);
    ZipStore other_files(std::move(*other));
    EXPECT_EQ(issue_identity(other_files), identity_of(scratch / "other"));
    EXPECT_NE(issue_identity(other_files), identity_of(sample));

    const fs::path state = scratch / "state";
    Remembered r = remember(zip, state, true);
    EXPECT_TRUE(r.keys.empty());
    EXPECT_EQ(r.warnings, "");
    r.on_position(*parse_position("3/172:2"));
    EXPECT_EQ(read_text(state / "korvex" / "positions"), identity_of(sample) + " 3/172:2\n");
    IssueMap issue(files);
    const auto keys = issue.script(*parse_position("3/172:2"));
    EXPECT_EQ(remember(zip, state, true).keys, keys);
    EXPECT_EQ(remember(sample, state, true).keys, keys);
    EXPECT_TRUE(remember(other_zip, state, true).keys.empty());
}

} // namespace
} // namespace korvex::test
