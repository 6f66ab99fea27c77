// SPDX-License-Identifier: MIT
// The graphics sheet between its bitmap and a two-colour picture, and the
// korvex-pack sheet commands.
#include "issue_fixture.h"

#include "archive/decrunch.h"
#include "authoring/crunch.h"
#include "authoring/sheet_codec.h"
#include "image/png.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// Draws a bitmap of 48000 bytes in two chosen colours. The leftmost pixel is a byte's top bit:
// pixel 9 is bit 6 of byte 1. A row of 640 pixels is exactly 80 bytes, so one running index serves
// the whole picture.
RgbaImage two_colour(std::uint32_t set, std::uint32_t clear, const Bytes& bitmap) {
    RgbaImage image(640, 600);
    for (std::size_t i = 0; i < 640u * 600u; ++i) {
        const std::uint32_t c = (bitmap[i / 8] >> (7 - i % 8) & 1) ? set : clear;
        image.pixels[i * 4 + 0] = static_cast<std::uint8_t>(c >> 16);
        image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
        image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(c);
        image.pixels[i * 4 + 3] = 0xFF;
    }
    return image;
}

TEST(SheetCodec, RoundTripsThroughAPictureOfWhiteOnBlack) {
    const Bytes sheet = test_sheet();
    const RgbaImage image = sheet_to_image(sheet);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 600);
    // The two pixels test both ends of a byte. sheet[0] is 10h, whose top bit is clear, so (0, 0)
    // is black; the byte at row 377 is 1, whose lowest bit is set, so (7, 377) is white.
    EXPECT_EQ(image.rgb(0, 0), (sheet[0] & 0x80) ? 0xFFFFFFu : 0u);
    EXPECT_EQ(image.rgb(7, 377), (sheet[377 * 80] & 1) ? 0xFFFFFFu : 0u);
    auto back = image_to_sheet(image, "s.png");
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, sheet);
}

TEST(SheetCodec, TheLighterColourGivesTheSetBits) {
    const Bytes sheet = test_sheet();
    // Yellow is lighter than dark blue, whichever of them is drawn first.
    for (const auto& [set, clear] :
         {std::pair{0xFFFF00u, 0x000080u}, std::pair{0x808080u, 0x7F0000u}}) {
        auto back = image_to_sheet(two_colour(set, clear, sheet), "s.png");
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_EQ(*back, sheet);
    }
    // One colour: all set when at least half as light as white, else none.
    const Bytes ones(SHEET_BYTES, 0xFF), zeros(SHEET_BYTES, 0);
    // A bitmap of all ones draws only the first colour, so the picture cannot tell whether its
    // bits were set. C0h is above half of white and 40h below, so the second comes back as zeros.
    EXPECT_EQ(*image_to_sheet(two_colour(0xC0C0C0, 0, ones), "s.png"), ones);
    EXPECT_EQ(*image_to_sheet(two_colour(0x404040, 0, ones), "s.png"), zeros);
}

TEST(SheetCodec, RefusesWhatIsNotASheet) {
    RgbaImage three = two_colour(0xFFFFFF, 0, test_sheet());
    // Changes the red byte of pixel (3, 5). Its sheet byte is 15h, with bit 4 set, so the pixel
    // was white and becomes #12FFFF.
    three.pixels[(5 * 640 + 3) * 4] = 0x12;
    // The last pair ties although no channel matches: with the common weights 299, 587 and 114, 1
    // * 299 + 157 * 114 and 31 * 587 are both 18197.
    const struct {
        RgbaImage image;
        std::string message;
    } cases[] = {
        {RgbaImage(640, 400), "s.png: the image is 640x400; a graphics sheet is 640x600"},
        {three, "s.png: pixel (3, 5) is #12FFFF, a third colour; a graphics sheet has two (here "
                "#000000 and #FFFFFF, the most common); 1 pixel is of other colours"},
        {two_colour(0x01009D, 0x001F00, test_sheet()),
         "s.png: its two colours are equally light; the lighter one gives the set bits"},
    };
    for (const auto& c : cases) {
        auto r = image_to_sheet(c.image, "s.png");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
}

class SheetCommand : public testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also leaves out the test body, so nothing runs with dir_ still empty.
        if (!fs::exists(tool_)) GTEST_SKIP() << tool_ << " has not been built";
        dir_ = scratch_dir("sheet-command");
    }
    // Returns the tool's exit code, or -1 if the command did not end by a normal exit, and puts
    // its error output in err, replacing what was there. args goes to the shell as it is, so file
    // names must come quoted from path().
    int run(const std::string& args, std::string& err) const {
        const fs::path err_file = dir_ / "stderr.txt";
        const std::string cmd =
            "'" + tool_.string() + "' " + args + " >/dev/null 2>'" + err_file.string() + "'";
        const int status = std::system(cmd.c_str());
        std::ifstream f(err_file);
        err.assign(std::istreambuf_iterator<char>(f), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
    const fs::path tool_ = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    fs::path dir_;
};

TEST_F(SheetCommand, EncodesToACrunchedItemAndDecodesBack) {
    const Bytes sheet = test_sheet();
    ASSERT_TRUE(write_png(dir_ / "in.png", two_colour(0xE0E0FF, 0x202040, sheet)).ok());
    std::string err;
    ASSERT_EQ(run("sheet encode " + path("in.png") + " " + path("sheet.item"), err), 0) << err;
    std::ifstream f(dir_ / "sheet.item", std::ios::binary);
    const Bytes item(std::istreambuf_iterator<char>(f), {});
    EXPECT_LT(item.size(), SHEET_BYTES);
    auto unpacked = decrunch_bytes(item, SHEET_BYTES);
    ASSERT_TRUE(unpacked.ok()) << unpacked.message();
    EXPECT_EQ(*unpacked, sheet);

    ASSERT_EQ(run("sheet decode " + path("sheet.item") + " " + path("out.png"), err), 0) << err;
    auto back = read_png(dir_ / "out.png");
    ASSERT_TRUE(back.ok()) << back.message();
    // Decoding gives white on black whatever colours were encoded, so the result is compared with
    // sheet_to_image and not with in.png.
    EXPECT_EQ(back->pixels, sheet_to_image(sheet).pixels);
}

TEST_F(SheetCommand, ExitsOneOnBadInputAndTwoOnABadCommandLine) {
    ASSERT_TRUE(write_png(dir_ / "small.png", RgbaImage(640, 400)).ok());
    std::string err;
    EXPECT_EQ(run("sheet encode " + path("small.png") + " " + path("x.item"), err), 1);
    EXPECT_EQ(err, "korvex-pack: " + (dir_ / "small.png").string() +
                       ": the image is 640x400; a graphics sheet is 640x600\n");
    {
        // The inner block closes the file, so the stream is fully written before the tool reads
        // it. It is a valid stream that unpacks to the wrong size.
        std::ofstream short_item(dir_ / "short.item", std::ios::binary);
        const Bytes stream = crunch(Bytes(100, 0x55));
        short_item.write(reinterpret_cast<const char*>(stream.data()),
                         static_cast<std::streamsize>(stream.size()));
    }
    EXPECT_EQ(run("sheet decode " + path("short.item") + " " + path("x.png"), err), 1);
    EXPECT_EQ(err, "korvex-pack: " + (dir_ / "short.item").string() +
                       ": unpacks to 100 bytes; a graphics sheet has 48000\n");
    EXPECT_EQ(run("sheet decode " + path("missing.item") + " " + path("x.png"), err), 1);
    // small.png is a bad picture too, but the missing output name is found first, hence 2 and not
    // 1.
    EXPECT_EQ(run("sheet encode " + path("small.png"), err), 2);
}

} // namespace
} // namespace korvex::test
