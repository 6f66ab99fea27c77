// SPDX-License-Identifier: MIT
// Issues as one zip: a table of zips, sound and not, each given to the
// reader (korvex -C), to korvex-pack verify and to korvex-pack shelf. A sound
// zip reads as its folder does, to the pixel; every other one is refused with
// one line that names the zip and the entry, and nothing is run or made.
#include "tools/issue_source.h"

#include "util/crc32.h"
#include "zip/issue_zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/wait.h>

namespace korvex::test {
namespace {

// A zip written byte by byte, stored entries only, so that a test can give
// an entry any name and any declared size.
struct ZipEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> declared; // the size the headers state, when not the data's
};

// Little-endian, as the zip format stores its numbers: the low byte goes first. Bits above the
// sixteenth are dropped silently, so a larger value would be written wrong.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the signature 0x04034b50 goes out as the bytes 50 4B 03 04, which start with
// "PK".
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Builds the zip in one pass. `out` takes each entry's local header and data while `central`
// gathers the matching directory headers; the directory and the end record then go behind the last
// entry. No name or size is checked, so faulty zips can be made too.
std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
    std::vector<std::uint8_t> out, central;
    for (const ZipEntry& e : entries) {
        // Taken before the local header is written: the directory must point at the header's first
        // byte, not at the data.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.data);
        // A declared size changes only what the headers state. The CRC and the bytes written still
        // come from the real data, so the offsets of later entries stay right.
        const std::uint32_t size = e.declared.value_or(static_cast<std::uint32_t>(e.data.size()));
        // Both headers share most of their fields, in the same order. The directory's form adds
        // the maker's version near the front and five fields before the name, among them the
        // offset.
        const auto header = [&](std::vector<std::uint8_t>& h, bool in_central) {
            put32(h, in_central ? 0x02014b50 : 0x04034b50);
            if (in_central) put16(h, 20); // made by
            put16(h, 20);                 // needed to extract
            put16(h, 0);                  // flags
            put16(h, 0);                  // stored
            put16(h, 0);                  // time
            put16(h, 0x2021);             // date
            put32(h, crc);
            // Compressed size, then uncompressed size: equal because the entries are stored.
            put32(h, size);
            put32(h, size);
            put16(h, static_cast<unsigned>(e.name.size()));
            put16(h, 0); // extra
            if (in_central) {
                put16(h, 0); // comment
                put16(h, 0); // disk
                put16(h, 0); // internal attributes
                put32(h, 0); // external attributes
                put32(h, offset);
            }
            h.insert(h.end(), e.name.begin(), e.name.end());
        };
        header(out, false);
        out.insert(out.end(), e.data.begin(), e.data.end());
        header(central, true);
    }
    // Must be read before the directory is appended, since the end record gives the place where
    // the directory starts.
    const std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // The end record: its signature, two disk numbers, the entry count for this disk and in total,
    // the directory's size and offset, and an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_at);
    put16(out, 0);
    return out;
}

const fs::path MAGAZINE = fs::path(KORVEX_BINARY_DIR) / "magazine";

std::vector<std::uint8_t> archive(int n) {
    return read_bytes(MAGAZINE / ("korvex" + std::to_string(n) + ".dat"));
}

// The sample issue's entries: names as `name` makes them from the archive's
// own, and KORVEX.NFO when `nfo`.
std::vector<ZipEntry> sample_entries(const std::function<std::string(std::string)>& name,
                                     bool nfo = false) {
    std::vector<ZipEntry> entries;
    // The order is relied on by the table below: korvex1 to korvex3 sit at indexes 0 to 2, and the
    // last of them is at the back when no information file is asked for.
    for (int n = 1; n <= 3; ++n)
        entries.push_back({name("korvex" + std::to_string(n) + ".dat"), archive(n), {}});
    if (nfo)
        entries.push_back({name("KORVEX.NFO"),
                           read_bytes(fs::path(KORVEX_SOURCE_DIR) / "magazine/KORVEX.NFO"),
                           {}});
    return entries;
}

std::string upper(std::string s) {
    // Through unsigned char, because std::toupper is undefined for a negative char other than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct ZipCase {
    // Also the test's name and part of its scratch folder's name, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    // A function, not the bytes themselves: the table is built when the tests are registered,
    // before a test can skip because the sample issue is absent.
    std::function<std::vector<std::uint8_t>()> bytes;
    // Empty: sound. Else what the refusal says after "ZIP: ".
    std::string refusal;
};

// GoogleTest finds this by argument lookup and prints the row's name as the parameter.
void PrintTo(const ZipCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<ZipCase>& zip_cases() {
    static const std::vector<ZipCase> cases = {
        {"flat", [] { return make_zip(sample_entries([](std::string n) { return n; })); }, ""},
        {"in_a_folder",
         [] { return make_zip(sample_entries([](std::string n) { return "ISSUE7/" + n; })); }, ""},
        {"upper_case_names", [] { return make_zip(sample_entries(upper)); }, ""},
        {"nfo_inside",
         [] { return make_zip(sample_entries([](std::string n) { return "k/" + n; }, true)); }, ""},
        {"missing_archive",
         [] {
             auto e = sample_entries([](std::string n) { return n; });
             e.pop_back();
             return make_zip(e);
         },
         "holds no korvex3.dat"},
        {"the_same_archive_twice",
         [] {
             auto e = sample_entries([](std::string n) { return n; });
             // Differs from the first in folder and in case, yet it must count as the same
             // archive. The refusal wanted is the one for a duplicate, not the one for a second
             // folder.
             e.push_back({"copy/KORVEX2.DAT", archive(2), {}});
             return make_zip(e);
         },
         "copy/KORVEX2.DAT: korvex2.dat a second time (the first is korvex2.dat)"},
        {"a_name_that_climbs_out",
         [] { return make_zip(sample_entries([](std::string n) { return "issue/../../" + n; })); },
         "issue/../../korvex1.dat: the name climbs out of the zip's folder"},
        {"in_two_folders",
         [] {
             auto e = sample_entries([](std::string n) { return "a/" + n; });
             e[2].name = "b/korvex3.dat";
             return make_zip(e);
         },
         "b/korvex3.dat: not in the folder of a/korvex1.dat"},
        {"truncated",
         [] {
             auto z = make_zip(sample_entries([](std::string n) { return n; }));
             // Keeps the first two thirds, so the end record is lost with the tail. The refusal
             // must still name an entry, korvex3.dat, the last one written.
             z.resize(z.size() * 2 / 3);
             return z;
         },
         "korvex3.dat: damaged"},
        {"a_zip_bomb",
         [] {
             auto e = sample_entries([](std::string n) { return n; });
             // 4294967280, sixteen below 2 to the 32nd, and not the all-ones value that zip64
             // keeps as a marker. The data stays the real archive, so only the stated size is out
             // of bounds.
             e[1].declared = 0xFFFFFFF0u;
             return make_zip(e);
         },
         "korvex2.dat: declared as 4294967280 bytes"},
        {"not_a_zip", [] { return archive(1); }, "cannot be read as a zip"},
    };
    return cases;
}

struct Ran {
    int status;
    std::string err;
};

// Runs a shell command with its output discarded and its error text caught in a file. `scratch`
// must exist, or the redirection fails and the command never starts. Each call overwrites the
// file, so the text is read back before returning. Callers put paths in single quotes; a path
// holding one would break the command.
Ran run(const std::string& command, const fs::path& scratch) {
    const fs::path err_file = scratch / "stderr.txt";
    const int status = std::system((command + " >/dev/null 2>'" + err_file.string() + "'").c_str());
    // -1 when there is no normal exit status, which matches none of the statuses the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file(err_file)};
}

class Zips : public testing::TestWithParam<ZipCase> {};

TEST_P(Zips, ReaderVerifyAndShelfAcceptOrRefuseAlike) {
    const fs::path korvex = fs::path(KORVEX_BINARY_DIR) / "korvex";
    const fs::path pack = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    if (!fs::exists(korvex) || !fs::exists(pack) || !fs::exists(MAGAZINE / "korvex1.dat"))
        GTEST_SKIP() << "korvex, korvex-pack or the sample issue has not been built";
    const ZipCase& c = GetParam();
    const fs::path dir = scratch_dir(std::string("zip-") + c.name);
    const fs::path zip = dir / "issue.zip";
    const auto bytes = c.bytes();
    write_text_file(zip, std::string(bytes.begin(), bytes.end()));
    // The reader's message is expected to start with the zip's full path, so the table's rows hold
    // only what follows it.
    const std::string refusal = zip.string() + ": " + c.refusal;

    // Read in-process first: for a refused zip, this message is then the exact text expected from
    // all three commands.
    const auto parsed = read_issue_zip(zip);
    if (c.refusal.empty()) {
        ASSERT_TRUE(parsed.ok()) << parsed.message();
        // Looked up in lower case for every sound row, including the one whose entries are in
        // upper case.
        EXPECT_EQ(parsed->files.at("korvex2.dat"), archive(2));
        EXPECT_EQ(parsed->files.count("korvex.nfo"), std::string(c.name) == "nfo_inside" ? 1u : 0u);
    } else {
        ASSERT_FALSE(parsed.ok());
        // rfind from position 0 matches only at the start, so a row may give just the beginning of
        // the message.
        EXPECT_EQ(parsed.message().rfind(refusal, 0), 0u) << parsed.message();
        EXPECT_EQ(parsed.message().find('\n'), std::string::npos);
    }

    // The reader: the same screen as from the folder, or the refusal and status 2.
    const std::string keys = " --headless --keys '2 Down Enter Esc Esc' --screenshot ";
    const Ran read = run("'" + korvex.string() + "' -C '" + zip.string() + "'" + keys + "'" +
                             (dir / "zip.png").string() + "'",
                         dir);
    if (c.refusal.empty()) {
        EXPECT_EQ(read.status, 0) << read.err;
        const Ran folder = run("'" + korvex.string() + "' -C '" + MAGAZINE.string() + "'" + keys +
                                   "'" + (dir / "folder.png").string() + "'",
                               dir);
        // Without a good run from the folder there is no picture to compare with, so the test
        // stops here.
        ASSERT_EQ(folder.status, 0) << folder.err;
        // Compares the PNG files byte for byte, which also needs the same encoding from both runs.
        EXPECT_EQ(read_bytes(dir / "zip.png"), read_bytes(dir / "folder.png"));
    } else {
        // The reader refuses with 2, korvex-pack with 1 further down.
        EXPECT_EQ(read.status, 2);
        EXPECT_EQ(read.err, "korvex: " + parsed.message() + "\n");
    }

    const Ran verify = run("'" + pack.string() + "' verify '" + zip.string() + "'", dir);
    // The shelf, over a stand-in of the reader's page.
    for (const char* f : {"index.html", "korvex-page.js", "korvex-web.js", "korvex-web.wasm"})
        write_text_file(dir / "page" / f, f);
    const Ran shelf =
        run("'" + pack.string() + "' shelf '" + (dir / "shelf").string() + "' '" + zip.string() +
                "' --no-search --web '" + (dir / "page").string() + "'",
            dir);
    if (c.refusal.empty()) {
        EXPECT_EQ(verify.status, 0) << verify.err;
        EXPECT_EQ(shelf.status, 0) << shelf.err;
        EXPECT_TRUE(fs::exists(dir / "shelf" / "issue" / "cover.png"));
    } else {
        EXPECT_EQ(verify.status, 1);
        EXPECT_EQ(verify.err, "korvex-pack: " + parsed.message() + "\n");
        EXPECT_EQ(shelf.status, 1);
        EXPECT_EQ(shelf.err, "korvex-pack: " + parsed.message() + "\n");
        // A refused zip must leave no folder for its issue on the shelf.
        EXPECT_FALSE(fs::exists(dir / "shelf" / "issue"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Zips, testing::ValuesIn(zip_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ZipCommand, WritesTheArchivesAndTheInformationFileThatReadBackAsTheFolder) {
    const fs::path pack = fs::path(KORVEX_BINARY_DIR) / "korvex-pack";
    if (!fs::exists(pack) || !fs::exists(MAGAZINE / "korvex1.dat"))
        GTEST_SKIP() << "korvex-pack or the sample issue has not been built";
    const fs::path dir = scratch_dir("zip-command");
    // Upper-case names and an information file, as a DOS folder has them.
    fs::create_directories(dir / "issue");
    for (int n = 1; n <= 3; ++n)
        fs::copy_file(MAGAZINE / ("korvex" + std::to_string(n) + ".dat"),
                      dir / "issue" / ("KORVEX" + std::to_string(n) + ".DAT"));
    write_text_file(dir / "issue" / "korvex.nfo", "about this issue\r\n");
    const Ran made = run("'" + pack.string() + "' zip '" + (dir / "issue").string() + "' '" +
                             (dir / "out.zip").string() + "'",
                         dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const auto back = read_issue_zip(dir / "out.zip");
    ASSERT_TRUE(back.ok()) << back.message();
    // The archives were zipped from the folder's top level, so no folder name is expected in front
    // of them.
    EXPECT_EQ(back->folder, "");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(back->files.at("korvex" + std::to_string(n) + ".dat"), archive(n));
    const std::string nfo = "about this issue\r\n";
    EXPECT_EQ(back->files.at("korvex.nfo"), std::vector<std::uint8_t>(nfo.begin(), nfo.end()));

    // korvex ZIP, as korvex DIR: the same as -C.
    const fs::path korvex = fs::path(KORVEX_BINARY_DIR) / "korvex";
    const Ran positional = run("'" + korvex.string() + "' --headless '" +
                                   (dir / "out.zip").string() + "' --keys '2 Esc'",
                               dir);
    EXPECT_EQ(positional.status, 0) << positional.err;

    // Done only after the good zip was made and read. The name is the upper-case one given by the
    // copy above, while the error is expected to use the lower-case one.
    fs::remove(dir / "issue" / "KORVEX3.DAT");
    const Ran missing = run("'" + pack.string() + "' zip '" + (dir / "issue").string() + "' '" +
                                (dir / "bad.zip").string() + "'",
                            dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("korvex3.dat: missing"), std::string::npos) << missing.err;
}

} // namespace
} // namespace korvex::test
