// SPDX-License-Identifier: MIT
// Faults that once lost data, hung, or reported failure as success, one row
// each: the input a row makes, the command it runs on it, and the result it
// must now give (status, a part of standard error, what the files hold).
#include "faults/run_tool.h"

#include "authoring/archive_file.h"
#include "authoring/issue.h"
#include "menu/menu.h"
#include "support/gif_reading.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up later
// as a failed comparison. Binary mode keeps the bytes exactly as they are on disk.
Bytes load(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, and creates it where there is none; its folder must already exist. The
// stream is not checked, so a failed write goes unreported here. On a symbolic link it writes to
// the link's target, which is why rows remove a file before they put a link in its place.
void save(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void save(const fs::path& p, const std::string& s) {
    save(p, Bytes(s.begin(), s.end()));
}

// Reads four bytes, lowest first: 01 02 00 00 gives 513. The top byte is widened to unsigned
// before its shift, so that a value of 0x80 or more does not land in the sign bit of an int. The
// caller must keep at + 3 inside the file.
std::uint32_t get32(const Bytes& f, std::size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}

// Where the directory record of the given index starts. With records 32 bytes apart from byte 24,
// as foreign_archive_test.cpp lays them out, record(2) is 88. A record opens with the offset of
// its item's stream (bytes 0 to 3) and then the length field (bytes 4 to 7).
std::size_t record(std::size_t index) {
    return DIRECTORY_START + RECORD_SPACING * index;
}

// Changes a file of the folder in place.
void patch(const fs::path& file, const std::function<void(Bytes&)>& change) {
    // The change works on a copy in memory and the file is then written anew, so it may also alter
    // the length. It indexes without bounds checks, so the file must exist and be long enough for
    // it.
    Bytes b = load(file);
    change(b);
    save(file, b);
}

// The sample issue, built, in a folder of the row's own.
fs::path sample_issue(const fs::path& dir) {
    // A copy, because rows damage these files, while the built issue is shared by all rows and is
    // what some of them compare with.
    const fs::path out = dir / "issue";
    fs::create_directories(out);
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        fs::copy_file(built_magazine_dir() / name, out / name);
    return out;
}

// A starter issue's source folder (korvex-pack new).
fs::path starter_source(const fs::path& dir) {
    const fs::path src = dir / "src";
    // EXPECT and not ASSERT, since ASSERT can return only from a void function. A failure here is
    // counted against the row, but the row still goes on to its command.
    EXPECT_EQ(run_tool("", "korvex-pack", "new " + quoted(src)).status, 0);
    return src;
}

// Begins with a space so that it can be joined straight onto a quoted path. The inner quotes keep
// the three keys one argument when the shell splits the line.
const std::string KEYS = " --keys '2 Esc Esc'";

// One case of the table. Nothing in it runs until the test body takes the row: make first, then
// the tool with the arguments make returned, then the comparisons, and check last.
struct Row {
    // Also the end of the scratch folder's name and of the test's own name, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    // Makes the input in the row's folder; returns the command's arguments.
    std::function<std::string(const fs::path& dir)> make;
    const char* tool;
    int status;
    // The empty string is the stricter case: standard error must then be empty, not merely lack
    // some text. It must not be null, since the test builds a std::string from it.
    const char* says; // a part of standard error ("" for none at all)
    // Optional. A row that ends after says leaves it empty, and the test then skips it.
    std::function<void(const fs::path& dir, const Ran& ran)> check = {};
};

const Row ROWS[] = {
    // A foreign writer's length field that sets the bits of items 254 and
    // 255 without the sign: nothing more is opened.
    {"foreign_bits_without_the_sign",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         patch(issue / "korvex1.dat", [](Bytes& f) {
             // Byte 7 of a record is the top byte of its length field, so 0x03 sets bits 24 and 25
             // of the length. The fill then covers bytes 8 to 31, the rest of the record, so that
             // no sign is left there.
             f[record(2) + 7] = 0x03;
             std::fill_n(f.begin() + record(2) + 8, 24, std::uint8_t{0x55});
         });
         return "--headless -C " + quoted(issue) + KEYS;
     },
     "korvex", 0, ""},

    // The issue's own items cannot be replaced by an article.
    {"article_200",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(src / "articles" / "200.txt", std::string("Not the backdrop\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "200.txt: item 200 is the backdrop picture",
     [](const fs::path& d, const Ran&) { EXPECT_FALSE(fs::exists(d / "out" / "korvex1.dat")); }},
    {"article_202",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(src / "articles" / "202.txt", std::string("Not the sheet\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "item 202 is the graphics sheet"},
    {"article_254",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(src / "articles" / "254.txt", std::string("Not the menu\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "item 254 is the menu pages"},
    {"article_255",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(src / "articles" / "255.txt", std::string("Not the closing screen\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "item 255 is the closing screen"},
    {"article_no_row_can_open",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(src / "articles" / "300.txt", std::string("Out of reach\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "no menu row can open item 300"},

    // Whole-issue writes.
    {"a_folder_in_the_place_of_korvex3",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         EXPECT_EQ(
             run_tool("", "korvex-pack", "build " + quoted(src) + " " + quoted(d / "out")).status,
             0);
         // The first build's korvex1.dat is kept aside as old1 and a copy put back in its place,
         // so that the check can tell whether the failing second build touched it.
         fs::rename(d / "out" / "korvex1.dat", d / "old1");
         fs::copy_file(d / "old1", d / "out" / "korvex1.dat");
         fs::remove(d / "out" / "korvex3.dat");
         // A file cannot be renamed over a folder, so the third archive cannot be put in place.
         // The build has to refuse without having replaced the first.
         fs::create_directory(d / "out" / "korvex3.dat");
         save(src / "articles" / "001.txt", std::string("Changed\n"));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "korvex3.dat: is a folder",
     [](const fs::path& d, const Ran&) {
         EXPECT_EQ(load(d / "out" / "korvex1.dat"), load(d / "old1")) << "korvex1.dat replaced";
         // Temporary files have names that start with a dot, such as .korvex1.dat.partial, so any
         // such name still here was left behind by the refused build.
         for (const auto& e : fs::directory_iterator(d / "out"))
             EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
     }},
    {"a_planted_link_at_the_temporary_name",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         fs::create_directories(d / "out");
         save(d / "victim", std::string("someone else's file"));
         // If the build opened this name and followed the link, the archive's bytes would land in
         // victim. The build must still succeed, and mention the leftover on standard error.
         fs::create_symlink(d / "victim", d / "out" / ".korvex1.dat.partial");
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 0, "temporary files of a write cut short",
     [](const fs::path& d, const Ran&) {
         EXPECT_EQ(load(d / "victim"), Bytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's',
                                              'e', '\'', 's', ' ', 'f', 'i', 'l', 'e'}));
         EXPECT_EQ(run_tool("", "korvex-pack", "verify " + quoted(d / "out")).status, 0);
     }},

    // Verify fails what it used to pass.
    {"verify_a_count_of_0_and_a_changed_article",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         patch(issue / "korvex2.dat", [](Bytes& f) {
             // Bytes 20 and 21 of the header hold the record count, low byte first. Both faults
             // must be reported: a checker that trusted the count of 0 would look at no record and
             // miss the changed article, which the row's check asks for.
             f[20] = f[21] = 0;
             f[get32(f, record(3)) + 20] ^= 0x01;
         });
         return "verify " + quoted(issue);
     },
     "korvex-pack", 1, "korvex2.dat: the header changed: it counts 0 records",
     [](const fs::path&, const Ran& r) { EXPECT_TRUE(r.said("item 3: its bytes changed")); }},
    {"verify_upper_case_names",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         for (const char* n : {"1", "2", "3"})
             fs::rename(issue / ("korvex" + std::string(n) + ".dat"),
                        issue / ("KORVEX" + std::string(n) + ".DAT"));
         // XOR with 1 changes the byte whatever its value, so the damage is certain. The expected
         // message still gives the archive's name in lower case.
         patch(issue / "KORVEX2.DAT", [](Bytes& f) { f[get32(f, record(3)) + 20] ^= 0x01; });
         return "verify " + quoted(issue);
     },
     "korvex-pack", 1, "korvex2.dat: item 3: its bytes changed"},
    {"verify_the_count_low_byte_zeroed",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         // The high byte stays, so the count read is f[21] * 256. The expected text stops before
         // the number for that reason.
         patch(issue / "korvex2.dat", [](Bytes& f) { f[20] = 0; });
         return "verify " + quoted(issue);
     },
     "korvex-pack", 1, "korvex2.dat: the header changed: it counts"},
    {"verify_a_count_of_65535_is_one_line",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         // 0xFFFF is 65535 records, far more than the file has. The check wants a single line, not
         // one for each record that is not there.
         patch(issue / "korvex1.dat", [](Bytes& f) { f[20] = f[21] = 0xFF; });
         return "verify " + quoted(issue);
     },
     "korvex-pack", 1, "korvex1.dat: the header changed: it counts 65535 records",
     [](const fs::path&, const Ran& r) { EXPECT_EQ(r.lines.size(), 1u) << r.err; }},
    {"verify_the_shared_empty_stream",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         // Record 1 of korvex1.dat is item 201, as the expected message shows. The offset into the
         // stream is only 1 because an empty item's stream is very short.
         patch(issue / "korvex1.dat", [](Bytes& f) { f[get32(f, record(1)) + 1] ^= 0x01; });
         return "verify " + quoted(issue);
     },
     "korvex-pack", 1, "korvex1.dat: item 201: its bytes changed"},
    {"menu_row_opens_the_closing_screen",
     [](const fs::path& d) {
         Warnings warnings;
         auto issue = read_issue_source(fs::path(KORVEX_SOURCE_DIR) / "magazine", warnings);
         EXPECT_TRUE(issue.ok());
         // A reference, so the edit below goes into the issue that pack_issue takes. The issue is
         // packed and written through the library, so korvex-pack's build command plays no part
         // and the reader itself has to notice the row.
         Bytes& pages = issue->items[MENU_ITEM];
         const std::size_t first = pages[1030];
         pages[first * MENU_ROW_BYTES + 48] = 255;
         auto archives = pack_issue(issue->items);
         EXPECT_TRUE(archives.ok());
         EXPECT_TRUE(write_issue(d / "issue", *archives).ok());
         return "--headless -C " + quoted(d / "issue") + KEYS;
     },
     "korvex", 5, "opens item 255, which is not an article; the built-in menu stands"},

    // Sources: only regular files, within limits, within the folder.
    {"contents_is_a_fifo",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         fs::remove(src / "contents.txt");
         // Opening a FIFO for reading waits until something opens it for writing, and nothing here
         // does. The tool must look at the file's type first or it hangs until the time limit.
         EXPECT_EQ(::mkfifo((src / "contents.txt").c_str(), 0644), 0);
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "contents.txt: not a regular file"},
    {"closing_is_dev_zero",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         fs::remove(src / "closing.txt");
         // Reading /dev/zero never reaches an end. The command allows links that lead outside, so
         // the refusal has to come from the file's type and not from where the link points.
         fs::create_symlink("/dev/zero", src / "closing.txt");
         return "build --allow-outside " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "closing.txt: not a regular file"},
    {"article_too_large",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         // 2 << 20 is 2097152 bytes, twice the limit of 1048576. The bytes are not valid UTF-8
         // either, so the row also shows that the size is what gets reported.
         save(src / "articles" / "001.txt", Bytes(2u << 20, 0xFF));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "001.txt: 2097152 bytes; the article may take at most 1048576"},
    {"article_not_utf8_is_a_few_lines",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         // Below the size limit, so the text is decoded, and each 0xFF is a fault of its own. Ten
         // are shown and 500000 - 10 = 499990 are summed up in one more line, which makes the 11
         // lines checked.
         save(src / "articles" / "001.txt", Bytes(500'000, 0xFF));
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "001.txt: 499990 more character faults (the first 10 are shown)",
     [](const fs::path&, const Ran& r) { EXPECT_EQ(r.lines.size(), 11u); }},
    {"control_characters_escaped",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         // Escape, "]0;", a text and BEL is the sequence that sets a terminal's title. Printed raw
         // in a message, it would act on the terminal of whoever runs the build.
         std::ofstream(src / "contents.txt", std::ios::app) << "\x1B]0;owned\x07\n";
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "\\x1B]0;owned\\x07",
     [](const fs::path&, const Ran& r) {
         EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
         EXPECT_EQ(r.err.find('\x07'), std::string::npos);
     }},
    {"article_links_outside",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(d / "private.txt", std::string("Not for publishing\n"));
         fs::remove(src / "articles" / "001.txt");
         // The target lies beside src and not in it, so the link leaves the source folder although
         // its own name is a proper article name.
         fs::create_symlink(d / "private.txt", src / "articles" / "001.txt");
         return "build " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 1, "outside the source folder; build --allow-outside reads it"},
    {"article_links_outside_when_asked",
     [](const fs::path& d) {
         const fs::path src = starter_source(d);
         save(d / "private.txt", std::string("Meant for publishing\n"));
         fs::remove(src / "articles" / "001.txt");
         fs::create_symlink(d / "private.txt", src / "articles" / "001.txt");
         return "build --allow-outside " + quoted(src) + " " + quoted(d / "out");
     },
     "korvex-pack", 0, ""},
    {"list_a_fifo",
     [](const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "korvex2.dat").c_str(), 0644), 0);
         return "list " + quoted(d / "korvex2.dat");
     },
     "korvex-pack", 1, "korvex2.dat: not a regular file"},

    // Outputs.
    {"record_names_an_archive",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         return "--headless -C " + quoted(issue) + KEYS + " --record " +
                quoted(issue / "korvex1.dat");
     },
     "korvex", 2, "names korvex1.dat, an archive file of the issue",
     [](const fs::path& d, const Ran&) {
         // The refusal must come before the output file is opened, since opening it for writing
         // would already have emptied the archive. Comparing with the built issue shows that not a
         // byte changed.
         EXPECT_EQ(load(d / "issue" / "korvex1.dat"), load(built_magazine_dir() / "korvex1.dat"));
     }},
    {"trace_names_an_archive",
     [](const fs::path& d) {
         const fs::path issue = sample_issue(d);
         return "--headless -C " + quoted(issue) + KEYS + " --trace " +
                quoted(issue / "korvex3.dat");
     },
     "korvex", 2, "--trace"},
    {"shots_that_cannot_be_written",
     [](const fs::path& d) {
         // A folder with the picture's name makes the write fail even for a user whom file
         // permissions would not stop.
         fs::create_directories(d / "shots" / "0001.png");
         return "--headless -C " + quoted(built_magazine_dir()) + KEYS + " --shots " +
                quoted(d / "shots");
     },
     "korvex", 1, "0001.png"},
    {"text_shots_that_cannot_be_written",
     [](const fs::path& d) {
         fs::create_directories(d / "text" / "0002.txt");
         return "--headless -C " + quoted(built_magazine_dir()) + KEYS + " --text-shots " +
                quoted(d / "text");
     },
     "korvex", 1, "0002.txt"},
    {"closed_standard_output",
     [](const fs::path& d) {
         // The shell starts the tool with descriptor 1 closed. The next file opened takes the
         // lowest free number, so the GIF could become descriptor 1 and receive whatever is
         // printed to standard output.
         return "--headless -C " + quoted(built_magazine_dir()) + KEYS + " --record " +
                quoted(d / "run.gif") + " >&-";
     },
     "korvex", 0, "",
     [](const fs::path& d, const Ran&) {
         const PlayedGif gif = play_gif(d / "run.gif");
         EXPECT_TRUE(gif.error.empty()) << gif.error;
         const Bytes b = load(d / "run.gif");
         EXPECT_EQ(
             std::search(b.begin(), b.end(), std::begin("Checking"), std::end("Checking") - 1),
             b.end())
             << "the hardware report went into the GIF";
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace. Without
// it a failing row would be printed as a dump of its bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class Faults : public testing::TestWithParam<Row> {};

TEST_P(Faults, GiveTheResultTheyMustNow) {
    const Row& row = GetParam();
    // Must come before make, because sample_issue copies from that folder.
    if (built_magazine_dir().empty()) GTEST_SKIP() << "the sample issue is not built";
    const fs::path dir = scratch_dir(std::string("fault-") + row.name);
    const std::string args = row.make(dir);
    // A hang fails the row instead of the suite.
    const Ran r = run_tool("timeout 60", row.tool, args);
    // EXPECT lets the later comparisons run too, so one failing row shows all that differs. A run
    // stopped by timeout ends with status 124, which no row expects.
    EXPECT_EQ(r.status, row.status) << r.err;
    if (std::string(row.says).empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_TRUE(r.said(row.says)) << r.err;
    // Calling an empty std::function throws, hence the test. The check runs even when the status
    // was wrong, so it cannot take for granted that the output files exist.
    if (row.check) row.check(dir, r);
}

// Names each test after its row instead of its index, so adding a row in the middle does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Rows, Faults, testing::ValuesIn(ROWS),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace korvex::test
