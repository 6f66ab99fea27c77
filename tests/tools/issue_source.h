// SPDX-License-Identifier: MIT
// A small issue source folder for the toolkit's tests: the sample issue's
// contents file, closing screen and backdrop (so that its menu and closing
// screen are the ones built into the reader), a short
// article for every id it names, and stand-in art made here.
#pragma once

#include "support/harness.h"

#include "authoring/picture_codec.h"
#include "formats/contents.h"
#include "image/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace korvex::test {

namespace fs = std::filesystem;

inline std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    const std::string s = read_text_file(path);
    return {s.begin(), s.end()};
}

inline std::string article_file_name(unsigned id) {
    std::string digits = std::to_string(id);
    return std::string(3 - digits.size(), '0') + digits + ".txt";
}

// The ids the sample contents opens.
inline std::set<unsigned> contents_ids(const fs::path& contents_file) {
    auto contents = parse_contents(read_text_file(contents_file), contents_file.string());
    EXPECT_TRUE(contents.ok()) << contents.message();
    std::set<unsigned> ids;
    if (contents)
        for (const ContentsRow* row : article_rows(*contents)) ids.insert(row->id);
    return ids;
}

// A backdrop in the start palette: bands of all sixteen colours, with a
// pattern that gives the packer both runs and literals.
inline RgbaImage stand_in_backdrop() {
    RgbaImage image(640, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const int n = ((x / 40) + (y / 25) + ((x ^ y) & 8 ? 1 : 0)) % 16;
            const std::uint32_t rgb = start_colour_rgb(n == 4 ? 8 : n);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * 640 + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    return image;
}

// A two-colour sheet: white diagonal stripes on black.
inline RgbaImage stand_in_sheet() {
    RgbaImage image(640, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t v = (x + y) % 11 < 4 ? 255 : 0;
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * 640 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return image;
}

// The article the fixture writes for an id: a title, a Hungarian line and
// a few lines of filler, LF line ends.
inline std::string fixture_article(unsigned id) {
    std::string text = "Article " + std::to_string(id) + "\n\n";
    text += "Árvíztűrő tükörfúrógép: ┌──┐ ő ű Ő Ű\n";
    for (unsigned i = 0; i < 3 + id % 5; ++i)
        text += "Line " + std::to_string(i) + " of article " + std::to_string(id) + ".\n";
    return text;
}

// Writes the whole fixture source into dir and returns dir.
inline fs::path make_issue_source(const fs::path& dir) {
    const fs::path contents = fs::path(KORVEX_SOURCE_DIR) / "magazine" / "contents.txt";
    write_text_file(dir / "contents.txt", read_text_file(contents));
    write_text_file(dir / "closing.txt",
                    read_text_file(fs::path(KORVEX_SOURCE_DIR) / "magazine" / "closing.txt"));
    for (const unsigned id : contents_ids(contents))
        write_text_file(dir / "articles" / article_file_name(id), fixture_article(id));
    fs::create_directories(dir / "art");
    // The sample's own backdrop, which keeps the placement rules the build
    // warns about (the stand-in's bands of every colour do not).
    fs::copy_file(fs::path(KORVEX_SOURCE_DIR) / "magazine" / "art" / "backdrop.png",
                  dir / "art" / "backdrop.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(write_png(dir / "art" / "sheet.png", stand_in_sheet()).ok());
    return dir;
}

} // namespace korvex::test
