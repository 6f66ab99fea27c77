// SPDX-License-Identifier: MIT
// Section strips drawn from the contents' section names, and the starter
// issue that korvex-pack new --title --number brands.
#include "issue_source.h"

#include "authoring/issue.h"
#include "authoring/lettering.h"
#include "authoring/sheet_codec.h"
#include "authoring/starter.h"
#include "authoring/strips.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Checks that section names drawn as strips match the sample sheet bit for bit, that clashing or
// overlong names are refused, and that a starter issue given a title carries it in its art and
// texts. sheet_of turns a PNG into the packed sheet that draw_strips works on, and strip_bit reads
// single pixels from it, so that drawn and stored strips can be compared. The tests share no
// state; the last one writes a whole issue to a scratch folder and builds it.
std::vector<std::uint8_t> sheet_of(const fs::path& png) {
    const auto image = read_png(png);
    EXPECT_TRUE(image.ok()) << image.message();
    auto sheet = image_to_sheet(*image, png.string());
    EXPECT_TRUE(sheet.ok()) << sheet.message();
    return *sheet;
}

bool strip_bit(const std::vector<std::uint8_t>& sheet, int slot, int x, int y) {
    // A row is 80 bytes with one bit per pixel, the leftmost pixel in the highest bit. `slot` is a
    // byte offset, not a strip's index: slot 24, x 10, y 2 reads byte 2 * 80 + 24 + 1 = 185,
    // shifted right by 5.
    return (sheet[static_cast<std::size_t>(y) * 80 + slot + x / 8] >> (7 - x % 8)) & 1;
}

TEST(Strips, TheSampleSheetIsItsSectionNamesDrawn) {
    const fs::path contents_path = fs::path(KORVEX_SOURCE_DIR) / "magazine" / "contents.txt";
    const auto contents = parse_contents(read_text_file(contents_path), contents_path.string());
    ASSERT_TRUE(contents.ok()) << contents.message();
    const auto named = strip_names(*contents);
    ASSERT_TRUE(named.ok()) << named.message();
    const auto& names = *named;
    // Names are indexed by slot divided by 8, so strip 24 is entry 3.
    EXPECT_EQ(names[24 / 8], "VGA / NOTEBOOK");

    // Drawn over a blank sheet, the seven strips are the committed ones, bit for bit.
    const auto sample = sheet_of(fs::path(KORVEX_SOURCE_DIR) / "magazine" / "art" / "sheet.png");
    std::vector<std::uint8_t> drawn(sample.size(), 0);
    ASSERT_TRUE(draw_strips(drawn, names).ok());
    // Slots 0, 8 and so on to 48 are the seven strips, each 8 bytes apart. Bytes 56 to 79 of a row
    // belong to none of them and are not compared.
    for (int slot = 0; slot < 56; slot += 8)
        for (int y = 0; y < STRIP_HEIGHT; ++y)
            for (int x = 0; x < STRIP_WIDTH; ++x)
                ASSERT_EQ(strip_bit(drawn, slot, x, y), strip_bit(sample, slot, x, y))
                    << "strip " << slot << " pixel (" << x << ", " << y << ")";

    // A slot without a name keeps what the sheet has; the markers stay.
    std::array<std::string, 7> one;
    one[0] = "LETTERS";
    auto sheet = sample;
    ASSERT_TRUE(draw_strips(sheet, one).ok());
    // The first 300 rows have to differ somewhere. The loop below shows bytes 8 to 79 of every row
    // unchanged, so the difference can only lie in slot 0.
    EXPECT_NE(std::vector(sheet.begin(), sheet.begin() + 300 * 80),
              std::vector(sample.begin(), sample.begin() + 300 * 80));
    for (int y = 0; y < 600; ++y)
        for (int b = 8; b < 80; ++b)
            ASSERT_EQ(sheet[y * 80 + b], sample[y * 80 + b]) << "byte " << b << " of row " << y;
    for (int y = 300; y < 600; ++y) ASSERT_EQ(sheet[y * 80], sample[y * 80]) << "row " << y;
}

TEST(Strips, PagesThatShareAStripShareItsName) {
    const auto contents = parse_contents("page 0 strip 8 NEWS\nheading A\n1 x\n"
                                         "page 1 strip 8\nheading B\n2 y\n"
                                         "page 2 strip 8 LETTERS\nheading C\n3 z\n",
                                         "c.txt");
    ASSERT_TRUE(contents.ok()) << contents.message();
    const auto names = strip_names(*contents);
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.message(), "c.txt:7: strip 8 is named 'NEWS' on page 0; pages that share a "
                               "strip share its name");
}

TEST(Strips, ANameTooLongForTheStripIsRefusedWithTheRoom) {
    const auto strip = draw_strip("A NAME FAR TOO LONG FOR ANY STRIP");
    ASSERT_FALSE(strip.ok());
    EXPECT_NE(strip.message().find("pixels; a strip has room for "), std::string::npos)
        << strip.message();
}

TEST(Strips, AFontFileLettersTheNameCrisplyInTwoColours) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed";
    const auto file = lettering::FontFile::open(font);
    ASSERT_TRUE(file.ok()) << file.message();
    const auto capitals = (*file)->line("POETRY", 27);
    ASSERT_TRUE(capitals.ok()) << capitals.message();
    // Capitals 27 pixels tall, cropped to their ink.
    EXPECT_EQ(capitals->height, 27);
    StripStyle style;
    // The style holds a plain pointer into `file`, which has to stay alive until draw_strip is
    // done.
    style.font = file->get();
    const auto drawn = draw_strip("POETRY", style);
    const auto built_in = draw_strip("POETRY");
    ASSERT_TRUE(drawn.ok()) << drawn.message();
    ASSERT_TRUE(built_in.ok());
    EXPECT_NE(drawn->bits, built_in->bits);
    // The frame is the same; the name stands inside it.
    for (int y = 0; y < STRIP_HEIGHT; ++y) {
        EXPECT_EQ(drawn->get(1, y), built_in->get(1, y));
        // Columns 7 and 8 have to be blank in rows 31 to 269, which keeps a gap between the frame
        // and the letters. Rows nearer the ends are left out of this check.
        for (int x = 7; x <= 8; ++x) EXPECT_FALSE(drawn->get(x, y) && y > 30 && y < 270);
    }

    // A file that exists but is plain text, so the refusal is about its contents and not about a
    // missing file.
    const auto bad = lettering::FontFile::open(KORVEX_SOURCE_DIR "/magazine/contents.txt");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.message().find("not a font file"), std::string::npos);
}

TEST(Strips, NewWithATitleBrandsTheBackdropTheStripAndTheTexts) {
    const fs::path dir = scratch_dir("branded") / "issue";
    StarterOptions o;
    o.title = "Die Laterne";
    o.number = 3;
    ASSERT_TRUE(write_starter_issue(dir, o).ok());

    const std::string contents = read_text_file(dir / "contents.txt");
    EXPECT_NE(contents.find("title Die Laterne\nnumber 3\n"), std::string::npos);
    EXPECT_NE(contents.find("page 0 strip 40 DIE LATERNE\n"), std::string::npos);
    // Letters of the heading are set one space apart and words three, while the number stays
    // together as "#3". The strip's name is only put in capitals.
    EXPECT_NE(contents.find("heading D I E   L A T E R N E   #3\n"), std::string::npos);
    EXPECT_NE(read_text_file(dir / "closing.txt").find("You have been reading Die Laterne #3."),
              std::string::npos);

    // The backdrop differs from the sample's in the footer alone.
    const auto backdrop = read_png(dir / "art" / "backdrop.png");
    const auto sample = read_png(fs::path(KORVEX_SOURCE_DIR) / "magazine" / "art" / "backdrop.png");
    ASSERT_TRUE(backdrop.ok() && sample.ok());
    // 342 rows of 640 pixels at 4 bytes each, 875520 bytes: everything before this offset has to
    // equal the sample, and something after it has to differ.
    const std::size_t footer = 342u * 640 * 4;
    EXPECT_TRUE(std::equal(backdrop->pixels.begin(), backdrop->pixels.begin() + footer,
                           sample->pixels.begin()));
    EXPECT_FALSE(std::equal(backdrop->pixels.begin() + footer, backdrop->pixels.end(),
                            sample->pixels.begin() + footer));

    // Page 0's strip is the title drawn.
    const auto sheet = sheet_of(dir / "art" / "sheet.png");
    // Drawn afresh from the capitals that contents.txt gives strip 40, then compared with slot 40
    // of the sheet that was written.
    const auto strip = draw_strip("DIE LATERNE");
    ASSERT_TRUE(strip.ok());
    for (int y = 0; y < STRIP_HEIGHT; ++y)
        for (int x = 0; x < STRIP_WIDTH; ++x)
            ASSERT_EQ(strip_bit(sheet, 40, x, y), strip->get(x, y)) << x << ", " << y;

    // It builds clean.
    Warnings warnings;
    const auto built = build_issue(dir, dir / "out", warnings);
    ASSERT_TRUE(built.ok()) << built.message();
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

} // namespace
} // namespace korvex::test
