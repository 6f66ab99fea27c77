// SPDX-License-Identifier: MIT
// Every byte of the sample issue's headers and directories, set to zero and
// flipped, through verify: each change is reported, except in the bytes
// that nothing reads (the zero bytes after each record's checksums, and
// after its first 20 bytes in the records but the first).
#include "faults/run_tool.h"

#include "authoring/archive_file.h"
#include "authoring/verify.h"

#include <gtest/gtest.h>

#include <set>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes load(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What verify reports about the issue of `dir` with one file changed: its
// checksums, then (only if they say nothing) the loads.
bool reported(const fs::path& dir, int number, const Bytes& changed) {
    if (!check_archive_checksums(changed, number).faults.empty()) return true;
    const fs::path file = dir / archive_name(number);
    const Bytes sound = load(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    bool any = false;
    for (const VerifyRow& r : verify_issue(dir)) any = any || !r.ok();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(sound.data()),
               static_cast<std::streamsize>(sound.size()));
    return any;
}

TEST(HeaderSweep, EveryReadByteOfTheHeadersAndDirectoriesIsReported) {
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue is not built";
    const fs::path dir = scratch_dir("header-sweep");
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        fs::copy_file(built_magazine_dir() / name, dir / name);
    for (const int number : {1, 2, 3}) {
        const Bytes sound = load(dir / archive_name(number));
        ASSERT_TRUE(check_archive_checksums(sound, number).faults.empty());
        const std::size_t count = sound[20] | sound[21] << 8;
        const std::size_t end = DIRECTORY_START + RECORD_SPACING * count;
        // The bytes nothing reads, by their place in a record's 32.
        const auto unread = [](std::size_t at) {
            if (at < DIRECTORY_START) return false;
            const std::size_t in_record = (at - DIRECTORY_START) % RECORD_SPACING;
            const bool first = at < DIRECTORY_START + RECORD_SPACING;
            return in_record >= (first ? 24u : 20u);
        };
        std::size_t checked = 0;
        for (std::size_t at = 0; at < end; ++at) {
            for (const bool zero : {true, false}) {
                Bytes changed = sound;
                changed[at] = zero ? 0 : static_cast<std::uint8_t>(~sound[at]);
                if (changed[at] == sound[at]) continue; // a zero byte set to zero
                ++checked;
                const bool seen = reported(dir, number, changed);
                EXPECT_EQ(seen, !unread(at))
                    << archive_name(number) << " byte " << at << (zero ? " zeroed" : " flipped");
            }
        }
        EXPECT_GT(checked, end);
    }
}

} // namespace
} // namespace korvex::test
