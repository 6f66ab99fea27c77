// SPDX-License-Identifier: MIT
// The fuzz targets' entry points on the inputs that once failed, and on
// their seed corpora, so that a fault found by fuzzing stays mended. A
// failed check of an entry point is a test failure here.
#include "support/harness.h"

#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Entry = int (*)(const std::uint8_t*, std::size_t);
using Bytes = std::vector<std::uint8_t>;

void report(const std::string& message) {
    ADD_FAILURE() << message;
}

class FuzzRegress : public testing::Test {
  protected:
    void SetUp() override { fuzz::set_failure_handler(&report); }
    void TearDown() override { fuzz::set_failure_handler(nullptr); }
    static void run(Entry entry, const Bytes& input) { entry(input.data(), input.size()); }
};

// The targets by the name of their corpus folder.
const std::map<std::string, Entry> ENTRIES = {
    {"decrunch", &fuzz::decrunch_one},
    {"load_item", &fuzz::load_item_one},
    {"decode_picture", &fuzz::decode_picture_one},
    {"draw_crunched_screen", &fuzz::draw_crunched_screen_one},
    {"article", &fuzz::article_one},
    {"crunch", &fuzz::crunch_one},
    {"contents", &fuzz::contents_one},
    {"codepage", &fuzz::codepage_one},
    {"png", &fuzz::png_one},
    {"sheet", &fuzz::sheet_one},
    {"screen_source", &fuzz::screen_source_one},
    {"read_directory", &fuzz::read_directory_one},
    {"key_script", &fuzz::key_script_one},
    {"hwreport", &fuzz::hwreport_one},
    {"article_source", &fuzz::article_source_one},
    {"text_art", &fuzz::text_art_one},
    {"reader", &fuzz::reader_one},
};

bool load_sample_issue() {
    if (fuzz::reader_issue_ready()) return true;
    const fs::path dir = built_magazine_dir();
    if (dir.empty()) return false;
    std::map<std::string, Bytes> files;
    for (const char* name : fuzz::ARCHIVE_NAMES) {
        std::ifstream in(dir / name, std::ios::binary);
        files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    fuzz::set_reader_issue(std::move(files));
    return true;
}

// Inputs that once failed a check, by target.
TEST_F(FuzzRegress, TextScreens) {
    // 8Dh draws as Í, which a screen source reads back as 8Ch: the same
    // glyph in the font text mode draws with.
    run(&fuzz::draw_crunched_screen_one, {0x14, 0x00, 0x52, 0x25, 0x00, 0x00, 0x8D, 0x04});
}

TEST_F(FuzzRegress, ImportedTextArt) {
    // A screen whose row reads "[end]" stays a row of the imported source.
    run(&fuzz::text_art_one, {'[', 'e', 'n', 'd', ']'});
}

TEST_F(FuzzRegress, CommandLineScriptsAndHardware) {
    // A refused hardware list quotes its item, line break and all.
    run(&fuzz::key_script_one, {'+', '\n'});
    // Printable characters are named by themselves, whatever their scan code.
    run(&fuzz::key_script_one, {',', 'k', 'e', 'y', ':', 'f', '9', ':', '4', 'e'});
    run(&fuzz::key_script_one, {',', 'k', 'e', 'y', ':', 'f', ':', '2', 'e'});
    // Cards off the probes' grid answer their ports crosswise.
    run(&fuzz::hwreport_one, {0x07, 0x00, 0xFD, 0x06, 0x01, 0x12, 0x02, 0x00, 0x01});
    run(&fuzz::hwreport_one, {0xFF, 0x2F, 0x7A, 0x0D, 0x63});
}

TEST_F(FuzzRegress, FastDecoderAgreesWithTheBitSerialOne) {
    // A table-driven step once let the fast decoder part from the reference
    // on these streams (a cruncher's output, a raw stream); an archive that
    // showed it through load_item is the seed regress-fast-decoder.
    run(&fuzz::crunch_one,
        {
            0x61, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDA, 0xD1, 0x06, 0x00, 0x20, 0x60, 0x00, 0x00, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x62, 0x62, 0x20,
            0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62, 0x72, 0x61,
        });
    run(&fuzz::decrunch_one,
        {
            0x06, 0xDD, 0xFF, 0xFF, 0x61, 0x41, 0x00, 0x77, 0x04, 0x0D, 0x42, 0x43, 0xFD,
            0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xFF, 0x3B, 0x70, 0x71, 0x72, 0x73, 0x74,
            0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xE6, 0xB8, 0x83, 0x2A, 0x70, 0xC2, 0xC3,
            0xE1, 0x60, 0x2A, 0x71, 0xC2, 0xC3, 0x2A, 0x72, 0x38, 0x18, 0xC2, 0xC3, 0xA1,
            0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1,
            0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0x61, 0xA1, 0xA1, 0xC2, 0xC3, 0x18, 0x0E, 0xB4,
            0x83, 0x62, 0xF8, 0xB4, 0x10, 0x00, 0xFF, 0xFF,
        });
    // The same step wrote a byte past the reported end of the output when a
    // copy reached before the start (distance 7681 after 36 bytes).
    run(&fuzz::decrunch_one,
        {
            0x06, 0x00, 0x7F, 0xB7, 0x61, 0x62, 0x32, 0x61, 0x63, 0x61, 0x64, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5F, 0xD0, 0x00, 0x00,
            0xFF, 0xF9, 0x02, 0xF4, 0xFF, 0x02, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9,
            0x20, 0x03, 0x02, 0xFF, 0x02, 0xF4, 0xFF, 0xFF, 0x02, 0xF4, 0xFF,
        });
}

TEST_F(FuzzRegress, EverySeedPasses) {
    const fs::path corpus = fs::path(KORVEX_SOURCE_DIR) / "fuzz" / "corpus";
    const bool have_issue = load_sample_issue();
    int seeds = 0;
    for (const auto& [name, entry] : ENTRIES) {
        if (name == "reader" && !have_issue) continue;
        std::error_code ec;
        for (const auto& file : fs::directory_iterator(corpus / name, ec)) {
            SCOPED_TRACE(file.path().string());
            std::ifstream in(file.path(), std::ios::binary);
            run(entry, Bytes(std::istreambuf_iterator<char>(in), {}));
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 0) << "no seeds under " << corpus;
}

} // namespace
} // namespace korvex::test
