// SPDX-License-Identifier: MIT
// The archive writer and the directory reader, and the toolkit's commands
// over them.
#include "authoring/archive_file.h"
#include "authoring/crunch.h"
#include "stream_check.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex::test {
namespace {

// Checks the archive writer by its bytes, by loading its items back and by reading its directory,
// then runs korvex-pack as a child process. sample_items feeds all of these, and write_archive
// turns it into a byte vector that is inspected directly, placed in the emulated machine's files,
// or put on disk for the tool. u32 reads the little-endian record fields; it widens the top byte
// before the shift, which could otherwise overflow an int. The tool's test works in a scratch
// directory and is skipped when the program is not built.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The ids are out of order, so the writer has to arrange them itself. The set also covers an item
// kept unpacked (32), an empty one (1) and one longer than 16 bits can count (7).
std::vector<ArchiveItem> sample_items() {
    return {{5, sample_text(3000, 5)},
            {0, sample_text(9000, 0)},
            {32, text_bytes("stored as it is")},
            {1, {}},
            {7, Bytes(70000, 'A')}};
}

TEST(WriteArchive, LaysOutHeaderDirectoryAndData) {
    const auto items = sample_items();
    // Without checksums: the bytes after each record stay zero (see Checksums below).
    auto written = write_archive(items, 2, false);
    ASSERT_TRUE(written.ok()) << written.message();
    const Bytes& f = *written;
    // Sixteen characters, CR, LF and 1Ah make the 19 bytes; the digit is the file number passed to
    // write_archive.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 19), "KORVEX ARCHIVE 2\r\n\x1A");
    // Only five items are given, but the count follows the highest index, 32, and is stored low
    // byte first.
    EXPECT_EQ(f[20] | f[21] << 8, 33); // records 0 to 32

    std::size_t previous = 0;
    for (std::size_t i = 0; i < 33; ++i) {
        const std::size_t record = DIRECTORY_START + RECORD_SPACING * i;
        // A record is eight bytes, the offset and then the packed size, so its gap starts at byte
        // 8.
        for (std::size_t g = 8; g < RECORD_SPACING; ++g)
            ASSERT_EQ(f[record + g], 0) << "gap of record " << i;
        const std::uint32_t offset = u32(f, record);
        // No data may begin before the end of the last of the 33 records.
        EXPECT_GE(offset, DIRECTORY_START + RECORD_SPACING * 33);
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const ArchiveItem& a) { return a.id == i; });
        if (it == items.end()) {
            // An index without an item points at the three bytes that crunch gives for empty
            // input, so it still decodes, to nothing.
            EXPECT_EQ(Bytes(f.begin() + offset, f.begin() + offset + 3), hex("00 00 FF")) << i;
            continue;
        }
        // Only indexes with an item reach this check; the empty ones have already gone on to the
        // next record.
        EXPECT_GT(offset, previous); // in the order of their index
        previous = offset;
        // Index 32 of this file holds the plain bytes; the other items are packed.
        const Bytes expect = i == 32 ? it->data : crunch(it->data);
        EXPECT_EQ(u32(f, record + 4), expect.size());
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), f.begin() + offset)) << i;
    }
    EXPECT_EQ(write_archive(items, 2, false).value(), f) << "not deterministic";
    // With no items there are no records, and the file ends where the directory would start.
    EXPECT_EQ(write_archive({}, 1).value().size(), DIRECTORY_START);
}

TEST(WriteArchive, EveryItemLoadsBackAsWritten) {
    Machine m;
    // Index 32 is used in each file, as 232, 32 and 132, so its special treatment in archive 2 is
    // checked beside the other two.
    std::vector<ArchiveItem> all[3] = {
        {{200, sample_text(14000, 8)},
         {202, Bytes(48000, 0)},
         {232, text_bytes("index 32, packed")}},
        sample_items(),
        {{100, sample_text(100, 1)}, {132, sample_text(500, 2)}, {199, {}}}};
    for (int n = 1; n <= 3; ++n) {
        auto f = write_archive(all[n - 1], n);
        ASSERT_TRUE(f.ok()) << f.message();
        m.memory().files[archive_name(n)] = *f;
    }
    // Larger than the longest item, 70000 bytes, so the buffer size never limits a load.
    Bytes buffer(200000);
    for (const auto& items : all)
        for (const ArchiveItem& item : items) {
            const Status s = load_item(m.k, item.id, buffer);
            ASSERT_TRUE(s.ok()) << s.message();
            // Item 7 makes this 70000, which a 16-bit count could not hold.
            ASSERT_EQ(m.k.loader.loaded, item.data.size()) << item.id;
            // Only the item's own length is compared, as the buffer may still hold the end of an
            // earlier, longer item.
            EXPECT_TRUE(std::equal(item.data.begin(), item.data.end(), buffer.begin())) << item.id;
        }
    // An index without an item loads as empty.
    ASSERT_TRUE(load_item(m.k, 3, buffer).ok());
    EXPECT_EQ(m.k.loader.loaded, 0u);
}

TEST(WriteArchive, RefusesItemsThatCannotBeLoaded) {
    struct Case {
        std::vector<ArchiveItem> items;
        int file;
        const char* message;
    };
    // Each case breaks one rule: an id of another archive, a repeated id, a stored item one byte
    // too long, and a file number out of range. The messages are compared whole, so a change of
    // wording has to be made here too.
    const Case cases[] = {
        {{{150, {}}}, 2, "korvex2.dat: item 150: belongs in korvex3.dat"},
        {{{201, {1}}, {201, {2}}}, 1, "korvex1.dat: item 201: given twice"},
        {{{32, Bytes(65536)}},
         2,
         "korvex2.dat: item 32: the stored item is 65536 bytes; the loader reads 16 bits of its "
         "length"},
        {{}, 4, "archive file number 4 is not 1, 2 or 3"},
    };
    for (const Case& c : cases) {
        auto r = write_archive(c.items, c.file);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
    // 65535 is the largest length 16 bits can hold, so the limit is tested from both sides.
    EXPECT_TRUE(write_archive(std::vector<ArchiveItem>{{32, Bytes(65535)}}, 2).ok());
}

TEST(ReadDirectory, MeasuresEveryItem) {
    const auto items = sample_items();
    Bytes f = write_archive(items, 2).value();
    // The signed pass has to come first, because the second one wipes the header in the same
    // buffer.
    for (bool signed_file : {true, false}) {
        SCOPED_TRACE(signed_file);
        if (!signed_file)
            std::fill(f.begin(), f.begin() + DIRECTORY_START, 0); // a header of someone else's
        // With a signature, 0 is enough and the number comes from the header; without one the
        // caller has to supply 2.
        auto dir = read_directory(f, signed_file ? 0 : 2);
        ASSERT_TRUE(dir.ok()) << dir.message();
        EXPECT_EQ(dir->file_number, 2);
        EXPECT_EQ(dir->signed_by_writer, signed_file);
        ASSERT_EQ(dir->entries.size(), 33u);
        for (const DirectoryEntry& e : dir->entries) {
            const auto it = std::find_if(items.begin(), items.end(),
                                         [&](const ArchiveItem& a) { return a.id == e.id; });
            const Bytes data = it == items.end() ? Bytes{} : it->data;
            EXPECT_EQ(e.unpacked, data.size()) << e.id;
            // Three sizes are possible: the plain length for index 32, 3 bytes for an index
            // without an item, and the crunched length for the rest.
            EXPECT_EQ(e.packed, e.id == 32          ? data.size()
                                : it == items.end() ? 3
                                                    : crunch(data).size())
                << e.id;
            EXPECT_EQ(e.stored, e.id == 32);
            EXPECT_TRUE(e.fault.empty()) << e.fault;
        }
    }
    // A damaged item is listed with its fault.
    Bytes damaged = write_archive(items, 2).value();
    // Record 5 begins with the offset of item 5, which is where the damage goes.
    const std::uint32_t at = u32(damaged, DIRECTORY_START + 5 * RECORD_SPACING);
    damaged[at] = damaged[at + 1] = 0; // a pair first: from before the start
    // As a signed byte FEh is -2, hence the distance 2 in the message; nothing has been unpacked
    // yet for it to reach.
    damaged[at + 2] = 0xFE;
    // The directory as a whole still reads without an error; the damage shows only in this entry.
    const DirectoryEntry e = read_directory(damaged, 0).value().entries[5];
    EXPECT_EQ(e.fault, "packed stream damaged at byte 2: distance 2 reaches before the start");
    // Ten bytes end before the record count at bytes 20 and 21.
    EXPECT_FALSE(read_directory(Bytes(10, 0), 0).ok());
}

// --- korvex-pack ----------------------------------------------------------

std::filesystem::path pack_tool() {
    return std::filesystem::path(KORVEX_BINARY_DIR) / "korvex-pack";
}

struct PackRun {
    int code;
    std::string out, err;
};

// The shell splits args at spaces. Every call overwrites the two output files in dir, so they are
// read back before it returns.
PackRun pack(const std::string& args, const std::filesystem::path& dir) {
    const auto out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd =
        pack_tool().string() + " " + args + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(cmd.c_str());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // -1 stands for a tool that did not exit normally and cannot be confused with an exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

void put(const std::filesystem::path& p, const Bytes& b) {
    // Binary mode keeps line ends and 1Ah bytes unchanged.
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened reads as empty, so a missing output shows up as a failed
// comparison.
Bytes get(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

TEST(PackCommands, CrunchDecrunchListExtract) {
    if (!std::filesystem::exists(pack_tool())) GTEST_SKIP() << "korvex-pack is not built";
    const auto dir = scratch_dir("pack_commands");
    const Bytes text = sample_text(20000, 3);
    put(dir / "in.txt", text);
    const std::string d = dir.string() + "/";

    EXPECT_EQ(pack("crunch " + d + "in.txt " + d + "in.pk", dir).code, 0);
    EXPECT_EQ(get(dir / "in.pk"), crunch(text));
    EXPECT_EQ(pack("decrunch " + d + "in.pk " + d + "back.txt", dir).code, 0);
    EXPECT_EQ(get(dir / "back.txt"), text);

    // Plain text serves as a damaged stream here.
    PackRun r = pack("decrunch " + d + "in.txt " + d + "x", dir);
    EXPECT_EQ(r.code, 1);
    // rfind from position 0 tests for a prefix; the byte number that follows is left open.
    EXPECT_EQ(r.err.rfind("korvex-pack: " + d + "in.txt: packed stream damaged at byte ", 0), 0u)
        << r.err;
    r = pack("decrunch --max 100 " + d + "in.pk " + d + "x", dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unpacks to more than 100 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(pack("crunch " + d + "missing " + d + "x", dir).code, 1);
    // The missing output name is a usage error and gives 2, while the unreadable input above gives
    // 1.
    EXPECT_EQ(pack("crunch " + d + "in.txt", dir).code, 2);
    EXPECT_EQ(pack("crunch --help", dir).code, 0);

    // All three archives are written, but only the second has items.
    for (int n = 1; n <= 3; ++n) {
        std::vector<ArchiveItem> items;
        if (n == 2) items = sample_items();
        put(dir / archive_name(n), write_archive(items, n).value());
    }
    r = pack("list " + d + "korvex2.dat", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("index    id     offset     packed   unpacked  kind"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("   32    32 "), std::string::npos);
    // "stored as it is" is 15 characters, and unpacked storage makes both sizes equal.
    EXPECT_NE(r.out.find("15         15  stored"), std::string::npos) << r.out;

    // Too long for ArticleText: what the reader loads, and the fault.
    r = pack("extract " + d + " 7 " + d + "seven", dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("korvex2.dat: item 7: packed stream at byte"), std::string::npos) << r.err;
    // The command fails, yet the part that fits is still written: ARTICLE_BYTES of the 70000.
    EXPECT_EQ(get(dir / "seven"), Bytes(ARTICLE_BYTES, 'A'));
    EXPECT_EQ(pack("extract " + d + " 32 " + d + "stored", dir).code, 0);
    EXPECT_EQ(get(dir / "stored"), text_bytes("stored as it is"));
    r = pack("extract " + d + " 150 " + d + "x", dir);
    EXPECT_EQ(r.code, 1);
    // Id 150 is index 50 of korvex3.dat, which was written without records.
    EXPECT_NE(r.err.find("korvex3.dat: item 150: directory record at byte 1624 lies past the end"),
              std::string::npos)
        << r.err;
    // Id 70000 is refused as a usage error, unlike 150, which is a valid id that the archive
    // lacks.
    EXPECT_EQ(pack("extract " + d + " 70000 " + d + "x", dir).code, 2);
}

} // namespace
} // namespace korvex::test
