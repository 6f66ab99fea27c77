// SPDX-License-Identifier: MIT
// korvex-pack build: a source folder to three archive files the reader loads.
#include "authoring/issue.h"
#include "authoring/verify.h"
#include "issue_source.h"

#include "archive/loader.h"
#include "authoring/sheet_codec.h"
#include "menu/menu.h"
#include "textmode/screens.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvex::test {
namespace {

// Builds one sound issue from the fixture source and shares the source folder, the output folder
// and the archive images among the tests of a suite. Tests must only read these; one that needs a
// faulty or altered source changes its own copy from copy_source and builds into another folder.
// BrokenSource below inherits the same setup, so the sound issue is built for that suite as well.
class Build : public testing::Test {
  protected:
    // Runs once before the suite's first test, not before each test. A failed ASSERT returns from
    // here at once, before archives_ is set.
    static void SetUpTestSuite() {
        source_ = new fs::path(make_issue_source(scratch_dir("build-source")));
        out_ = new fs::path(scratch_dir("build-out"));
        Warnings warnings;
        auto built = build_issue(*source_, *out_, warnings);
        ASSERT_TRUE(built.ok()) << built.message();
        // front() is evaluated only when the check fails, which is when there is a warning to
        // show.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        archives_ = new std::array<ArchiveImage, 3>(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete source_;
        delete out_;
        delete archives_;
    }

    // A copy of the fixture source to break.
    static fs::path copy_source(const std::string& name) {
        // The recursive copy takes in the articles and art folders, so a test can change any file
        // without touching the source the other tests read.
        const fs::path dir = scratch_dir(name);
        fs::copy(*source_, dir, fs::copy_options::recursive);
        return dir;
    }

    // Owned by the suite: SetUpTestSuite allocates all three and TearDownTestSuite deletes them.
    static fs::path* source_;
    static fs::path* out_;
    static std::array<ArchiveImage, 3>* archives_;
};

fs::path* Build::source_ = nullptr;
fs::path* Build::out_ = nullptr;
std::array<ArchiveImage, 3>* Build::archives_ = nullptr;

TEST_F(Build, WritesArchivesThatTheReaderLoads) {
    const auto ids = contents_ids(*source_ / "contents.txt");
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        EXPECT_TRUE(fs::exists(*out_ / name)) << name;
    EXPECT_EQ((*archives_)[0].items, 4u); // backdrop, sheet, menu pages, closing screen
    // The ids are a set, so an article opened by several rows counts once, as it is packed once.
    // The second and third archives share the articles between them.
    EXPECT_EQ((*archives_)[1].items + (*archives_)[2].items, ids.size());

    // Every item loads as the reader loads it, and comes back as converted:
    // the packed ones and the stored item 32 alike.
    for (const VerifyRow& row : verify_issue(*out_)) EXPECT_TRUE(row.ok()) << row.fault;
    Machine m(*out_, "");
    for (const unsigned id : {0u, 32u, 105u, 183u}) {
        ASSERT_TRUE(ids.count(id)) << id;
        Warnings w;
        // Converted afresh from the fixture's text rather than taken from the build, so the
        // comparison covers conversion, packing and loading together.
        auto expected = convert_article(fixture_article(id), "x", w);
        ASSERT_TRUE(load_item(m.k, static_cast<ArchiveItemId>(id), m.k.buffers.article_text).ok());
        // The buffer can be longer than the item, so the length is checked here and the bytes are
        // then compared only up to it.
        ASSERT_EQ(m.k.loader.item_end, expected->size()) << id;
        EXPECT_TRUE(
            std::equal(expected->begin(), expected->end(), m.k.buffers.article_text.begin()))
            << id;
    }
    ASSERT_TRUE(load_item(m.k, SHEET_ITEM, m.k.buffers.graphics_sheet).ok());
    auto sheet = image_to_sheet(stand_in_sheet(), "sheet");
    EXPECT_EQ(m.k.buffers.graphics_sheet, *sheet);
}

TEST_F(Build, EveryRecordBelowAFilesHighestItemLoadsAsAnEmptyItem) {
    auto used = contents_ids(*source_ / "contents.txt");
    used.insert({BACKDROP_ITEM, SHEET_ITEM});
    std::map<std::string, unsigned> highest;
    for (const unsigned id : used) {
        const auto a = static_cast<ArchiveItemId>(id);
        // A file's first id starts from the map's default of 0, and the maximum then grows to the
        // highest record index in use in that file.
        highest[archive_file_for(a)] =
            std::max<unsigned>(highest[archive_file_for(a)], archive_index_for(a));
    }
    Machine m(*out_, "");
    int empty = 0;
    for (unsigned id = 0; id <= 202; ++id) {
        const auto a = static_cast<ArchiveItemId>(id);
        // Leaves only the gaps: ids that hold nothing but whose record comes before the last used
        // one in the same file. If a file's highest used index were 9, an unused id at index 5
        // would be tried and one at index 12 skipped.
        if (used.count(id) || archive_index_for(a) >= highest[archive_file_for(a)]) continue;
        // A value no empty item leaves behind, so the 0 expected below must come from this load
        // and not from the one before.
        m.k.loader.item_end = 99;
        const Status s = load_item(m.k, a, m.k.buffers.article_text);
        ++empty;
        EXPECT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(m.k.loader.item_end, 0) << id;
    }
    // Guards against a loop that skips every id and passes without testing anything.
    EXPECT_GT(empty, 3);
}

TEST(PackIssue, RefusesAStoredItemWhoseLengthTheLoaderCannotRead) {
    // The loader takes 16 bits of the stored item's length.
    const std::map<ArchiveItemId, std::vector<std::uint8_t>> items = {
        {STORED_ITEM, std::vector<std::uint8_t>(65'536, 'x')}};
    // Calls the packer directly with 65,536 bytes, the smallest length that does not fit in 16
    // bits: its low 16 bits are 0, while 65,535 would still fit.
    auto archives = pack_issue(items);
    ASSERT_FALSE(archives.ok());
    EXPECT_EQ(archives.message(), "korvex2.dat: item 32: the stored item is 65536 bytes; the "
                                  "loader reads 16 bits of its length");
}

TEST_F(Build, TwoBuildsGiveTheSameBytes) {
    const fs::path again = scratch_dir("build-again");
    Warnings warnings;
    ASSERT_TRUE(build_issue(*source_, again, warnings).ok());
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        EXPECT_EQ(read_bytes(*out_ / name), read_bytes(again / name)) << name;
    // Nothing but the three archives is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(again), fs::directory_iterator()), 3);
}

TEST_F(Build, AFailedBuildLeavesTheOldArchives) {
    const fs::path src = copy_source("build-failed-src");
    const fs::path out = scratch_dir("build-failed-out");
    // The finished archives are put in place first, so the failing build has something it could
    // overwrite.
    for (const auto& e : fs::directory_iterator(*out_))
        fs::copy(e.path(), out / e.path().filename());
    // The last three bytes are the euro sign, which has no place in the code page, so the build
    // stops at this article.
    write_text_file(src / "articles" / "017.txt", "caf\xC3\xA9 \xE2\x82\xAC\n");

    Warnings warnings;
    ASSERT_FALSE(build_issue(src, out, warnings).ok());
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        EXPECT_EQ(read_bytes(out / name), read_bytes(*out_ / name)) << name;
    // Also rules out partial or temporary files left beside the old archives.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

TEST_F(Build, TheIssuesOwnTitlesAndRowsGoIntoItsMenuItem) {
    // Retitled, an id moved (31 twice, 30 no longer opened), a long line.
    const fs::path src = copy_source("build-other-menu");
    std::string contents = read_text_file(src / "contents.txt");
    const std::string row = "30  Welcome aboard";
    // Without this check a changed sample row would make replace() throw instead of failing with a
    // plain message.
    ASSERT_NE(contents.find(row), std::string::npos);
    contents.replace(contents.find(row), row.size(), "31  Welcome, reader");
    write_text_file(src / "contents.txt", contents);
    write_text_file(src / "articles" / "105.txt", std::string(90, 'x') + "\n");

    Warnings warnings;
    auto issue = read_issue_source(src, warnings);
    ASSERT_TRUE(issue.ok()) << issue.message();
    // Both edits only warn: item 30 has lost its row, and article 105 has a line of 90 columns.
    // The checks below rely on this order.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("030.txt: warning: no row of the contents opens item 30"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("105.txt:1: warning: the line is 90 columns wide"),
              std::string::npos)
        << warnings[1];
    EXPECT_TRUE(issue->items.count(30)) << "an article no row opens is packed all the same";

    // The expected pages come from parsing and laying out the edited text separately, then
    // comparing with what the source reader stored as the menu item.
    auto parsed = parse_contents(contents, "contents.txt");
    ASSERT_TRUE(parsed.ok());
    auto layout = layout_menu(*parsed);
    ASSERT_TRUE(layout.ok());
    const auto& menu = issue->items.at(MENU_ITEM);
    ASSERT_EQ(menu.size(), 8u * MENU_PAGE_BYTES);
    EXPECT_TRUE(std::equal(menu.begin(), menu.end(), layout->bytes.begin()));
    // Shows that the edited contents were used, and not the tables built into the reader.
    EXPECT_FALSE(std::equal(menu.begin(), menu.end(), MENU_PAGES.begin()));
}

TEST_F(Build, TheSampleContentsAndClosingScreenGiveTheBuiltInTablesByteForByte) {
    Warnings warnings;
    auto issue = read_issue_source(*source_, warnings);
    ASSERT_TRUE(issue.ok()) << issue.message();
    const auto& menu = issue->items.at(MENU_ITEM);
    EXPECT_EQ(menu, std::vector<std::uint8_t>(MENU_PAGES.begin(), MENU_PAGES.end()));
    const auto& closing = issue->items.at(CLOSING_ITEM);
    EXPECT_EQ(closing,
              std::vector<std::uint8_t>(CLOSING_SCREEN.bytes.begin(), CLOSING_SCREEN.bytes.end()));
}

// Each kind of broken source, and the one line that says what is wrong.
struct BrokenCase {
    // Goes into scratch folder names and the test's own name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(const fs::path& src)> brake;
    // Compared as a prefix, so a case may stop where the rest does not matter. LINE(statement)
    // stands for the number of the contents line that starts with that statement.
    std::string message; // the error, after the source folder's path
};

std::string line_of(const fs::path& contents, const std::string& statement) {
    const std::string text = read_text_file(contents);
    const auto at = text.find("\n" + statement);
    return std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n') +
                          1);
}

// Takes the image by value, so the caller's picture stays as it was, and leaves alpha alone.
RgbaImage recoloured(RgbaImage image, int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    return image;
}

const BrokenCase BROKEN[] = {
    {"unmappable_character",
     [](const fs::path& src) {
         // The sign is the fifth character of the third line, hence 3:5 in the message; columns
         // count characters from 1, not bytes.
         write_text_file(src / "articles" / "017.txt", "Bits\n\nThe \xE2\x82\xAC sign\n");
     },
     "/articles/017.txt:3:5: U+20AC € has no place in the code page"},
    {"missing_article", [](const fs::path& src) { fs::remove(src / "articles" / "017.txt"); },
     "/contents.txt:LINE(17  The bit stream): item 17 has no article ("},
    {"empty_article",
     [](const fs::path& src) { write_text_file(src / "articles" / "017.txt", ""); },
     "/articles/017.txt: the article is empty; the reader would show a blank page"},
    {"article_file_name",
     [](const fs::path& src) { write_text_file(src / "articles" / "notes.md", "todo\n"); },
     "/articles/notes.md: not an article; articles are files named NNN.txt"},
    {"oversized_article",
     [](const fs::path& src) {
         // One byte per character in the code page, so 70,000 letters pass the limit of 65,535.
         write_text_file(src / "articles" / "017.txt", std::string(70'000, 'a'));
     },
     "/articles/017.txt: the article is 70000 bytes in the code page; the reader takes at most "
     "65,535"},
    {"backdrop_size",
     [](const fs::path& src) {
         // A failed ASSERT inside one of these lambdas leaves only the lambda; the test body
         // carries on.
         ASSERT_TRUE(write_png(src / "art" / "backdrop.png", RgbaImage(640, 480)).ok());
     },
     "/art/backdrop.png: the image is 640x480, not 640x400"},
    {"backdrop_colour",
     [](const fs::path& src) {
         ASSERT_TRUE(write_png(src / "art" / "backdrop.png",
                               recoloured(stand_in_backdrop(), 5, 7, 0x102030))
                         .ok());
     },
     "/art/backdrop.png: pixel (5, 7) is #102030, not one of the start palette's sixteen colours"},
    {"sheet_size",
     [](const fs::path& src) {
         ASSERT_TRUE(write_png(src / "art" / "sheet.png", RgbaImage(640, 400)).ok());
     },
     "/art/sheet.png: the image is 640x400"},
    {"sheet_colours",
     [](const fs::path& src) {
         ASSERT_TRUE(
             write_png(src / "art" / "sheet.png", recoloured(stand_in_sheet(), 3, 4, 0x808080))
                 .ok());
     },
     "/art/sheet.png: "},
    {"missing_art", [](const fs::path& src) { fs::remove(src / "art" / "sheet.png"); },
     "/art/sheet.png: missing; it should hold the graphics sheet (item 202)"},
    {"contents_syntax",
     [](const fs::path& src) {
         std::string text = read_text_file(src / "contents.txt");
         // 15 is the length of the text searched for, so just that phrase is swapped. The phrase
         // must be in the sample contents, or replace() throws.
         text.replace(text.find("page 3 strip 32"), 15, "page 3 strip 33");
         write_text_file(src / "contents.txt", text);
     },
     "/contents.txt:"},
};

class BrokenSource : public Build, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSource, FailsWithAClearLine) {
    const fs::path src = copy_source(std::string("broken-") + GetParam().name);
    GetParam().brake(src);
    std::string expected = GetParam().message;
    // Turns LINE(17  The bit stream) into that row's number. The 5 skips "LINE(", and the
    // statement runs to the next closing bracket, so it cannot contain one itself. The number is
    // looked up in the copy after it was broken, the same text the build reads.
    if (const auto at = expected.find("LINE("); at != std::string::npos) {
        const auto close = expected.find(')', at);
        expected.replace(at, close - at + 1,
                         line_of(src / "contents.txt", expected.substr(at + 5, close - at - 5)));
    }

    const fs::path out = scratch_dir(std::string("broken-out-") + GetParam().name);
    Warnings warnings;
    auto built = build_issue(src, out, warnings);
    ASSERT_FALSE(built.ok());
    // The error must fit on one line, even where the text after the compared prefix is left open.
    EXPECT_EQ(built.message().find('\n'), std::string::npos) << built.message();
    EXPECT_TRUE(built.message().starts_with(src.string() + expected)) << built.message();
    EXPECT_TRUE(fs::is_empty(out)) << "a failed build wrote into " << out;
}

// Names each test after its case instead of its position in the table.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenSource, testing::ValuesIn(BROKEN),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace korvex::test
