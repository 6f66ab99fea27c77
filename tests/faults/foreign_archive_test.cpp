// SPDX-License-Identifier: MIT
// An issue written by another writer: a small one of its own here, which
// packs every item as literals and lays the files out from the format's
// description alone, filling what the reader does not read with values of its
// choice. Whatever a packed item's length field holds, the reader opens
// nothing more than the items its menu names.
#include "support/harness.h"

#include "archive/loader.h"
#include "authoring/issue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include <sys/wait.h>

namespace korvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream of literals: one control bit 1 before each byte, then the end
// mark; a new control word stands where the bit before it was the 16th.
Bytes literal_stream(const Bytes& data) {
    Bytes out(2, 0);
    std::size_t word = 0;
    int used = 0;
    const auto bit = [&](int b) {
        if (b) out[word + used / 8] |= static_cast<std::uint8_t>(1u << (used % 8));
        if (++used == 16) {
            word = out.size();
            out.resize(out.size() + 2, 0);
            used = 0;
        }
    };
    for (const std::uint8_t b : data) {
        bit(1);
        out.push_back(b);
    }
    bit(0);
    bit(0);
    out.push_back(0xFF);
    bit(0);
    return out;
}

void put32(Bytes& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One archive file: a header of its own, records 32 bytes apart from byte
// 24, the unread bytes of each filled with `fill`, and every packed length
// field holding the stream's size with `top` in its highest byte.
Bytes foreign_file(const std::map<int, Bytes>& by_index, std::uint8_t top, std::uint8_t fill,
                   bool stored_at_32) {
    const std::size_t count = by_index.empty() ? 0 : by_index.rbegin()->first + 1u;
    Bytes f(24 + 32 * count, fill);
    const char header[] = "OTHER WRITER 1.0";
    std::copy(header, header + 16, f.begin());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 24 + 32 * i;
        const auto it = by_index.find(static_cast<int>(i));
        const bool stored = stored_at_32 && i == 32;
        const Bytes data = it == by_index.end() ? (stored ? Bytes{} : literal_stream({}))
                           : stored             ? it->second
                                                : literal_stream(it->second);
        put32(f, record, static_cast<std::uint32_t>(f.size()));
        const std::uint32_t length = static_cast<std::uint32_t>(data.size());
        put32(f, record + 4, stored ? length : (length & 0xFFFFFFu) | std::uint32_t{top} << 24);
        f.insert(f.end(), data.begin(), data.end());
    }
    return f;
}

std::map<ArchiveItemId, Bytes> sample_items() {
    Warnings warnings;
    auto issue = read_issue_source(std::filesystem::path(KORVEX_SOURCE_DIR) / "magazine", warnings);
    EXPECT_TRUE(issue.ok()) << issue.message();
    auto items = issue ? issue->items : std::map<ArchiveItemId, Bytes>{};
    // Another writer knows nothing of the issue's own tables.
    items.erase(MENU_ITEM);
    items.erase(CLOSING_ITEM);
    return items;
}

struct Files {
    Bytes f1, f2, f3;
};

Files foreign_issue(const std::map<ArchiveItemId, Bytes>& items, std::uint8_t top,
                    std::uint8_t fill) {
    std::map<int, Bytes> one, two, three;
    for (const auto& [id, data] : items)
        (id <= 99 ? two : id <= 199 ? three : one)[archive_index_for(id)] = data;
    return {foreign_file(one, top, fill, false), foreign_file(two, top, fill, true),
            foreign_file(three, top, fill, false)};
}

struct Seen {
    EndReason reason{};
    std::vector<std::string> faults;
    std::vector<Bytes> shots;
};

const char* const TOUR = "2 Down Enter Down Esc Right Enter Esc Esc";

Seen read_issue(const Files& files) {
    Machine m(TOUR);
    m.memory().files["korvex1.dat"] = files.f1;
    m.memory().files["korvex2.dat"] = files.f2;
    m.memory().files["korvex3.dat"] = files.f3;
    Seen seen;
    m.host.set_hook([&](EmulatedPc&, int) -> std::optional<KeyStroke> {
        seen.shots.push_back(m.screen().pixels);
        return std::nullopt;
    });
    seen.reason = m.run().reason;
    seen.faults = m.k.faults;
    seen.shots.push_back(m.screen().pixels);
    return seen;
}

TEST(ForeignArchive, AnyTopByteOfThePackedLengthsReadsAsWithItZeroed) {
    const auto items = sample_items();
    ASSERT_FALSE(items.empty());
    const Seen zeroed = read_issue(foreign_issue(items, 0, 0));
    ASSERT_EQ(zeroed.reason, EndReason::Exit);
    ASSERT_TRUE(zeroed.faults.empty()) << zeroed.faults.front();
    ASSERT_GT(zeroed.shots.size(), 5u);
    for (int top = 0; top < 256; ++top) {
        // The unread bytes too hold what this writer likes, the tag among them.
        const std::uint8_t fill = static_cast<std::uint8_t>(top * 37 + 11);
        Files files = foreign_issue(items, static_cast<std::uint8_t>(top), fill);
        if (top % 2 == 1) std::copy_n("KXCK", 4, files.f1.begin() + 24 + 32 * 2 + 8);
        const Seen seen = read_issue(files);
        EXPECT_EQ(seen.reason, EndReason::Exit) << "top byte " << top;
        EXPECT_TRUE(seen.faults.empty()) << "top byte " << top << ": " << seen.faults.front();
        EXPECT_TRUE(seen.shots == zeroed.shots) << "top byte " << top;
    }
}

// Through the reader's binary: status 0 and not a line on standard error.
TEST(ForeignArchive, TheBinaryReadsOneWithBothBitsSetCleanly) {
    const Files files = foreign_issue(sample_items(), 0xFF, 0xFF);
    const auto dir = scratch_dir("foreign-issue");
    const auto save = [&](const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    save("korvex1.dat", files.f1);
    save("korvex2.dat", files.f2);
    save("korvex3.dat", files.f3);
    const auto err = dir / "stderr.txt";
    const std::string cmd = "'" + (std::filesystem::path(KORVEX_BINARY_DIR) / "korvex").string() +
                            "' --headless -C '" + dir.string() + "' --keys '" + TOUR +
                            "' >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(std::filesystem::file_size(err), 0u);
}

} // namespace
} // namespace korvex::test
