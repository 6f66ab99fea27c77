// SPDX-License-Identifier: MIT
// korvex-pack verify: every item the reader can ask for, loaded as it loads them.
#include "authoring/archive_file.h"
#include "authoring/issue.h"
#include "authoring/verify.h"
#include "issue_source.h"

#include "display/buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/wait.h>

namespace korvex::test {
namespace {

using Items = std::map<ArchiveItemId, std::vector<std::uint8_t>>;

// Sound items for every id the reader asks for: one-line articles, the
// stand-in backdrop and a blank sheet.
Items sound_items() {
    Items items;
    // The loop gives the two art ids a line of text as well; the assignments after it replace
    // those, so they have to come second.
    for (const ArchiveItemId id : reader_item_ids()) {
        const std::string text = "item " + std::to_string(id) + "\r\n";
        items[id] = {text.begin(), text.end()};
    }
    items[BACKDROP_ITEM] = *encode_picture(stand_in_backdrop());
    // Exactly the size the verifier accepts: the damage cases below show one byte fewer and one
    // byte more both failing.
    items[SHEET_ITEM] = std::vector<std::uint8_t>(SHEET_BYTES, 0x0F);
    return items;
}

// Packs the items and writes the archives into a scratch folder of the given name. Missing, empty
// or oversized items must pack without an error, since the tests leave it to verify to find them.
// The checks are EXPECTs because gtest's ASSERTs work only in functions that return void.
fs::path write_items(const std::string& name, const Items& items) {
    const fs::path dir = scratch_dir(name);
    auto archives = pack_issue(items);
    EXPECT_TRUE(archives.ok()) << archives.message();
    EXPECT_TRUE(write_issue(dir, *archives).ok());
    return dir;
}

TEST(Verify, TheBuiltSampleIssueIsSound) {
    const fs::path dir = built_magazine_dir();
    if (dir.empty()) GTEST_SKIP() << "the sample issue has not been built";
    const auto rows = verify_issue(dir);
    // The sample's own menu (the built-in one, byte for byte) and closing screen come too.
    ASSERT_EQ(rows.size(), reader_item_ids().size() + 2);
    // Indexing back from the end is sound because the ASSERT on the size has already shown that
    // there are at least two rows.
    EXPECT_EQ(rows.end()[-2].id, MENU_ITEM);
    EXPECT_EQ(rows.back().id, CLOSING_ITEM);
    EXPECT_TRUE(verify_checksums(dir).ok());
    EXPECT_EQ(verify_checksums(dir).files_with, 3);
    for (const VerifyRow& r : rows) {
        EXPECT_TRUE(r.ok()) << r.fault;
        EXPECT_GT(r.packed, 0u) << r.id;
        EXPECT_GT(r.unpacked, 0u) << r.id;
        if (r.id == SHEET_ITEM) {
            EXPECT_EQ(r.unpacked, SHEET_BYTES);
        }
    }
}

TEST(Verify, AsksForTheMenusIdsAndTheArt) {
    const auto ids = reader_item_ids();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // adjacent_find sees only neighbours, so it proves that there are no duplicates because the
    // line above has shown the ids to be sorted.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.end()[-2], BACKDROP_ITEM);
    EXPECT_EQ(ids.back(), SHEET_ITEM);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), NO_ITEM), 0);
}

TEST(Verify, ReportsSizesAndASoundIssue) {
    const Items items = sound_items();
    const auto rows = verify_issue(write_items("verify-sound", items));
    for (const VerifyRow& r : rows) {
        EXPECT_TRUE(r.ok()) << r.fault;
        // The size is compared with the data that went in. at() throws for an id that was not
        // packed, so an unexpected row fails the test too.
        EXPECT_EQ(r.unpacked, items.at(r.id).size()) << r.id;
        // This item is expected to lie in its archive uncompressed, hence equal sizes.
        if (r.id == STORED_ITEM) {
            EXPECT_EQ(r.packed, r.unpacked);
        }
    }
    const std::string table = format_verify_table(rows);
    EXPECT_TRUE(table.starts_with(" id  file ")) << table;
    EXPECT_NE(table.find(" 32  korvex2.dat"), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with(std::to_string(rows.size()) + " items checked, all sound\n"));
}

// One way to spoil an issue. The damage is done to the items before they are packed, so the
// archive files themselves are well formed and the fault lies in what they hold. The fault text is
// compared as a beginning, so it may stop where the wording depends on details.
struct DamageCase {
    const char* name;
    std::function<void(Items&)> damage;
    ArchiveItemId id;  // the item that fails
    std::string fault; // its fault line
};

// Dropping the last five bytes leaves a picture that starts properly and runs out of data before
// it is complete.
std::vector<std::uint8_t> truncated_picture() {
    auto picture = *encode_picture(stand_in_backdrop());
    picture.resize(picture.size() - 5);
    return picture;
}

// The sheet cases sit one byte either side of 48,000, and 70,000 is past the article limit of
// 65,535. Erasing item 183 still gives a row for it, because verify goes by the ids the reader
// asks for and not by what the archives hold.
const DamageCase DAMAGE[] = {
    {"short_sheet", [](Items& i) { i[SHEET_ITEM].resize(47'999); }, SHEET_ITEM,
     "korvex1.dat: item 202: the graphics sheet is 47999 bytes, not 48,000"},
    {"long_sheet", [](Items& i) { i[SHEET_ITEM].resize(48'001); }, SHEET_ITEM,
     "korvex1.dat: item 202: the graphics sheet is more than 48,000 bytes"},
    {"incomplete_backdrop", [](Items& i) { i[BACKDROP_ITEM] = truncated_picture(); }, BACKDROP_ITEM,
     "korvex1.dat: item 200: the backdrop picture is not complete: "},
    {"oversized_article", [](Items& i) { i[17] = std::vector<std::uint8_t>(70'000, 'a'); }, 17,
     "korvex2.dat: item 17: the article is more than 65,535 bytes; the reader cannot show it"},
    {"missing_article", [](Items& i) { i.erase(183); }, 183, "korvex3.dat: item 183: "},
    {"empty_article", [](Items& i) { i[17].clear(); }, 17,
     "korvex2.dat: item 17: the article is empty; the reader would show a blank page"},
};

class Damaged : public testing::TestWithParam<DamageCase> {};

// Spoils one item in a sound set, packs it and verifies the result. The other items must stay
// sound, which shows that a bad item neither stops the run nor spills over into its neighbours.
TEST_P(Damaged, FailsTheOneItem) {
    Items items = sound_items();
    GetParam().damage(items);
    const auto rows = verify_issue(write_items(std::string("verify-") + GetParam().name, items));
    for (const VerifyRow& r : rows) {
        if (r.id != GetParam().id) {
            EXPECT_TRUE(r.ok()) << r.fault;
            continue;
        }
        // Faults are printed one to a line, so the text must not contain a line break.
        EXPECT_EQ(r.fault.find('\n'), std::string::npos);
        EXPECT_TRUE(r.fault.starts_with(GetParam().fault)) << r.fault;
    }
    EXPECT_NE(format_verify_table(rows).find("1 failed"), std::string::npos);
}

// The lambda names the tests after their cases instead of numbering them; the names must be unique
// within the table.
INSTANTIATE_TEST_SUITE_P(Cases, Damaged, testing::ValuesIn(DAMAGE),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Verify, AMissingArchiveFailsEveryItemInIt) {
    const fs::path dir = write_items("verify-no-korvex3", sound_items());
    fs::remove(dir / "korvex3.dat");
    for (const VerifyRow& r : verify_issue(dir)) {
        // Ids 100 to 199 live in korvex3.dat. With that file gone 183 must fail, while 32 in
        // korvex2.dat and 202 in korvex1.dat still load.
        EXPECT_EQ(r.ok(), r.id < 100 || r.id >= 200) << r.id;
        if (!r.ok()) {
            EXPECT_EQ(r.fault, "korvex3.dat: item " + std::to_string(r.id) +
                                   ": cannot open the archive file");
        }
    }
}

// The command line: exit codes and stderr, when korvex-pack has been built.
class Command : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(tool_)) GTEST_SKIP() << tool_ << " has not been built";
    }
    // Runs korvex-pack with args; returns the exit status, stderr in err.
    int run(const std::string& args, std::string& err) const {
        // Kept in a folder of its own, apart from the issue folders, so that the captured output
        // does not end up among the files being checked.
        const fs::path err_file = scratch_dir("command") / "stderr.txt";
        const std::string cmd =
            "'" + tool_.string() + "' " + args + " >/dev/null 2>'" + err_file.string() + "'";
        const int status = std::system(cmd.c_str());
        err = read_text_file(err_file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const fs::path tool_ = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
};

TEST_F(Command, VerifyExitsOneWithALinePerFault) {
    Items items = sound_items();
    // Two separate faults, a sheet of 100 bytes and a missing article, which must give the two
    // lines of stderr counted below.
    items[SHEET_ITEM].resize(100);
    items.erase(17);
    const fs::path dir = write_items("command-verify", items);
    std::string err;
    EXPECT_EQ(run("verify '" + dir.string() + "'", err), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("korvex-pack: korvex1.dat: item 202: the graphics sheet is 100 bytes"),
              std::string::npos)
        << err;
    // The same command on undamaged items exits 0, so the 1 above is due to the damage.
    EXPECT_EQ(run("verify '" + write_items("command-verify-ok", sound_items()).string() + "'", err),
              0);
}

TEST_F(Command, BuildExitsOneOnABrokenSourceAndTwoOnABadCommandLine) {
    const fs::path src = make_issue_source(scratch_dir("command-build-src"));
    // The source is complete until this point, so the missing backdrop is the only thing the build
    // can complain of. The whole of stderr is compared below, which also rules out any further
    // message.
    fs::remove(src / "art" / "backdrop.png");
    std::string err;
    EXPECT_EQ(run("build '" + src.string() + "' '" + (src / "out").string() + "'", err), 1);
    EXPECT_EQ(err, "korvex-pack: " + (src / "art" / "backdrop.png").string() +
                       ": missing; it should hold the backdrop picture (item 200), a 640x400 PNG "
                       "in the start palette's sixteen colours\n");
    // No output folder is given, so this is a bad command line and not a bad source.
    EXPECT_EQ(run("build '" + src.string() + "'", err), 2);
}

} // namespace
} // namespace korvex::test

namespace korvex::test {
namespace {

// Damage to the bytes of the archive files, each caught by the checksums and
// named: a flipped byte in an item, in a record, in the header; a file cut short.
struct FileDamage {
    const char* name;
    const char* file;
    // Gets the whole file in memory and may change its length as well as its bytes.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::vector<std::string> faults; // every checksum fault, in order (beginnings)
};

// Reads the item's offset from the first four bytes of its directory record, lowest byte first: 10
// 02 00 00 in hex is 16 + 512 = 528. The index counts records within one file, so item 180 of
// korvex3.dat is index 80. The cast keeps a top byte of 0x80 or more from being shifted into the
// sign bit of an int.
std::uint32_t offset_of(const std::vector<std::uint8_t>& f, std::size_t index) {
    const std::size_t at = DIRECTORY_START + RECORD_SPACING * index;
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}

// Flips use XOR with a non-zero mask, which changes the byte whatever it held. In the record case
// the byte is the second of the offset, so the offset moves by 256. The cut_short case ends the
// file ten bytes into item 180, which also takes away 181 to 183, stored after it; hence four
// faults.
const FileDamage FILE_DAMAGE[] = {
    {"item_bytes",
     "korvex2.dat",
     [](auto& f) {
         // The offset is read afresh for each id, and the flip hits the second byte of that item's
         // stored data, leaving the directory alone.
         for (const std::size_t id : {0, 10, 22}) f[offset_of(f, id) + 1] ^= 0x40;
     },
     {"korvex2.dat: item 0: its bytes changed (CRC-32 ", "korvex2.dat: item 10: its bytes changed",
      "korvex2.dat: item 22: its bytes changed"}},
    {"record",
     "korvex3.dat",
     [](auto& f) { f[DIRECTORY_START + RECORD_SPACING * 17 + 1] ^= 0x01; },
     {"korvex3.dat: item 117: its directory record changed (offset "}},
    {"record_tag",
     "korvex2.dat",
     [](auto& f) { f[DIRECTORY_START + RECORD_SPACING * 5 + 9] ^= 0x20; },
     {"korvex2.dat: item 5: its directory record has lost its checksums"}},
    {"header_signature",
     "korvex1.dat",
     [](auto& f) { f[3] ^= 0x01; },
     {"korvex1.dat: the header changed"}},
    {"header_count",
     "korvex2.dat",
     [](auto& f) { f[20] ^= 0x02; },
     {"korvex2.dat: the header changed: it counts "}},
    {"cut_short",
     "korvex3.dat",
     [](auto& f) { f.resize(offset_of(f, 80) + 10); },
     {"korvex3.dat: item 180: its ", "korvex3.dat: item 181: its ", "korvex3.dat: item 182: its ",
      "korvex3.dat: item 183: its "}},
};

class FileDamaged : public testing::TestWithParam<FileDamage> {};

// Writes a sound issue, damages one of its files on disk and expects exactly the listed faults in
// the listed order. Unlike the cases above, the items were fine when packed, so it is the
// checksums that have to notice.
TEST_P(FileDamaged, VerifyNamesWhatChanged) {
    const FileDamage& c = GetParam();
    const fs::path dir = write_items(std::string("verify-crc-") + c.name, sound_items());
    std::vector<std::uint8_t> bytes = read_bytes(dir / c.file);
    c.damage(bytes);
    {
        // The inner block closes the stream, so the bytes are on file before verify_checksums
        // reads them. Truncating drops the old content, without which a shortened file would keep
        // its tail.
        std::ofstream out(dir / c.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const ChecksumSummary sums = verify_checksums(dir);
    // A damaged header or a record that has lost its tag must not make the file pass for one
    // written without checksums.
    EXPECT_EQ(sums.files_with, 3);
    std::vector<std::string> got = sums.faults;
    // An ASSERT, because the loop uses one index for both lists. Equal sizes also make got[0]
    // valid below, as each case lists at least one fault.
    ASSERT_EQ(got.size(), c.faults.size()) << testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].starts_with(c.faults[i])) << got[i];
    EXPECT_NE(format_checksums(sums).find("FAILED: " + got[0]), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileDamaged, testing::ValuesIn(FILE_DAMAGE),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(VerifyChecksums, ASoundIssueAndOneWrittenWithoutThem) {
    const Items items = sound_items();
    const ChecksumSummary sound = verify_checksums(write_items("verify-crc-sound", items));
    EXPECT_TRUE(sound.ok()) << sound.faults.front();
    EXPECT_EQ(sound.files_with, 3);
    EXPECT_TRUE(format_checksums(sound).ends_with("records in 3 files, all sound\n"))
        << format_checksums(sound);

    // Archives as the toolkit wrote them before: the loads verify as ever,
    // and one line says there is nothing more to check.
    const fs::path old = scratch_dir("verify-crc-none");
    for (const int n : {1, 2, 3}) {
        std::vector<ArchiveItem> held;
        // Sorts the items into their archives by number. The map is walked in ascending id order,
        // so held is in that order too.
        for (const auto& [id, data] : items)
            if (archive_number_for(id) == n) held.push_back({id, data});
        // The false leaves the checksums out, which pack_issue, used by write_items, puts in. That
        // is why the files are written one by one here.
        const auto bytes = write_archive(held, n, false).value();
        std::ofstream out(old / archive_name(n), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    for (const VerifyRow& r : verify_issue(old)) EXPECT_TRUE(r.ok()) << r.fault;
    const ChecksumSummary none = verify_checksums(old);
    // Having no checksums is not a fault. Callers can tell this from a checked issue only by
    // files_with, which is 0 here and 3 above.
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.files_with, 0);
    EXPECT_EQ(format_checksums(none),
              "the archives carry no checksums: only the loads above were checked\n");
}

} // namespace
} // namespace korvex::test
