// SPDX-License-Identifier: MIT
// Damaged issues: each case takes the built sample issue, damages one thing
// in its archive files, and runs it three ways: the reader in this process
// through the harness (opening the damaged item), the korvex binary
// headless, and korvex-pack verify. Each must name the file and the item
// in one line, end with its documented exit status, and touch nothing
// outside its buffers (the asan preset checks that).
#include "support/harness.h"

#include "archive/decrunch.h"
#include "archive/loader.h"
#include "authoring/archive_file.h"
#include "authoring/crunch.h"
#include "authoring/picture_codec.h"
#include "authoring/verify.h"
#include "display/buffers.h"
#include "front/run.h"
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr const char* ARCHIVES[] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};

Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The sample issue's files, and ways to damage them.
struct Issue {
    Files files;

    Bytes& file_of(ArchiveItemId id) { return files.at(archive_file_for(id)); }
    static std::size_t record(ArchiveItemId id) { return 24u + 32u * archive_index_for(id); }
    std::uint32_t offset(ArchiveItemId id) { return get32(file_of(id), record(id)); }
    void set_offset(ArchiveItemId id, std::uint32_t v) { put32(file_of(id), record(id), v); }
    std::uint32_t length(ArchiveItemId id) { return get32(file_of(id), record(id) + 4); }
    void set_length(ArchiveItemId id, std::uint32_t v) { put32(file_of(id), record(id) + 4, v); }
    // Gives the item new data: appended to its file, with its record pointing there.
    void replace(ArchiveItemId id, const Bytes& data) {
        Bytes& f = file_of(id);
        set_offset(id, static_cast<std::uint32_t>(f.size()));
        set_length(id, static_cast<std::uint32_t>(data.size()));
        f.insert(f.end(), data.begin(), data.end());
    }
    // The item's packed stream as it stands in the file, up to its end mark.
    Bytes stream(ArchiveItemId id) {
        const Bytes& f = file_of(id);
        const std::span<const std::uint8_t> rest = std::span(f).subspan(offset(id));
        Bytes scratch(1u << 20);
        const DecrunchReport r = decrunch_into(rest, scratch);
        EXPECT_TRUE(r.ok()) << describe(r);
        return Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(r.consumed));
    }
};

// Ids the tests damage: an article of each archive file, the stored item,
// the backdrop and the sheet.
constexpr ArchiveItemId ARTICLE_2 = 10, ARTICLE_3 = 150;

Bytes packed_text(std::size_t length) {
    Bytes text(length);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = i % 70 == 68   ? '\r'
                  : i % 70 == 69 ? '\n'
                                 : static_cast<std::uint8_t>('a' + i % 23);
    return crunch(text);
}

// A stream of literals without its end mark.
Bytes literals_without_end(std::size_t n) {
    StreamWriter w;
    for (std::size_t i = 0; i < n; ++i) w.literal(static_cast<std::uint8_t>('A' + i % 26));
    Bytes s = w.finish();
    // The end mark is the last code: its byte FFh is the last data byte.
    const auto end = std::find(s.rbegin(), s.rend(), 0xFF);
    s.erase(std::prev(end.base()), s.end());
    return s;
}

Bytes picture_rows(std::size_t rows, bool cross_first_row) {
    Bytes p = {'K', 'V', 'X', 'P'};
    for (std::size_t r = 0; r < rows; ++r) {
        if (r == 0 && cross_first_row) {
            p.push_back(0x7F); // a literal of 128 bytes: 48 past the row's end
            for (int i = 0; i < 128; ++i) p.push_back(static_cast<std::uint8_t>(i));
        } else {
            p.push_back(0xB1); // a repeat of 80
            p.push_back(static_cast<std::uint8_t>(r % 5 == 0 ? 0xFF : 0x00));
        }
    }
    return p;
}

// The keys that open the item from the menu (with detail level 1), then
// leave the article and the magazine; "1 Esc" for the pictures.
std::string keys_to_open(ArchiveItemId id) {
    if (id == BACKDROP_ITEM || id == SHEET_ITEM) return "1 Esc";
    int cursor = 7;
    std::string keys = "1";
    for (int p = 0; p < MENU_PAGE_COUNT; ++p) {
        const std::uint8_t* page = MENU_PAGES.data() + p * MENU_PAGE_BYTES;
        const int first = page[1030] | page[1031] << 8, last = page[1032] | page[1033] << 8;
        cursor = std::clamp(cursor, first, last);
        for (int r = first; r <= last; ++r) {
            if (page[r * MENU_ROW_BYTES + 48] != id) continue;
            keys += r > cursor   ? " Down*" + std::to_string(r - cursor)
                    : r < cursor ? " Up*" + std::to_string(cursor - r)
                                 : "";
            return keys + " Enter Esc Esc";
        }
        keys += " Right";
    }
    ADD_FAILURE() << "no menu row opens item " << id;
    return "1 Esc";
}

struct Ran {
    int status = -1;
    std::vector<std::string> lines; // of stderr
};

Ran run_tool(const std::string& tool, const std::string& args, const std::string& scratch) {
    const fs::path bin = fs::path(KORVEX_BINARY_DIR) / tool;
    const fs::path err = scratch_dir("damaged-stderr-" + scratch) / "stderr.txt";
    const std::string cmd =
        "'" + bin.string() + "' " + args + " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream in(
        std::string(std::istreambuf_iterator<char>(std::ifstream(err).rdbuf()), {}));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

// Every fault line is "PREFIX FILE: item N: ..." for an archive file and an
// item of that file; returns the line about `id`, if there is one.
std::string check_lines(const std::vector<std::string>& lines, const std::string& prefix,
                        ArchiveItemId id) {
    std::string found;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with(prefix)) << line;
        const std::string rest = line.substr(std::min(prefix.size(), line.size()));
        const std::size_t colon = rest.find(": item ");
        EXPECT_NE(colon, std::string::npos) << "names no item: " << line;
        if (colon == std::string::npos) continue;
        const std::string file = rest.substr(0, colon);
        const int item = std::atoi(rest.c_str() + colon + 7);
        EXPECT_EQ(file, archive_file_for(static_cast<ArchiveItemId>(item))) << line;
        if (item == id && found.empty()) found = rest;
    }
    return found;
}

struct DamageCase {
    const char* name;
    ArchiveItemId id;                   // the damaged item
    std::function<void(Issue&)> damage; // on the bytes
    std::string fault;                  // in the reader's line for the item
    std::string verify_fault;           // in korvex-pack verify's line (empty: as the reader's)
    std::function<void(const fs::path&)> on_disk = nullptr; // on the written folder
    int korvex_status = status::DAMAGED;
};

const DamageCase CASES[] = {
    {"missing_archive", ARTICLE_3, [](Issue&) {}, "cannot open the archive file", "",
     [](const fs::path& d) { fs::remove(d / "korvex3.dat"); }, status::USAGE},
    {"archive_is_a_directory", ARTICLE_2, [](Issue&) {}, "cannot open the archive file", "",
     [](const fs::path& d) {
         fs::remove(d / "korvex2.dat");
         fs::create_directory(d / "korvex2.dat");
     },
     status::USAGE},
    {"empty_file", ARTICLE_3, [](Issue& i) { i.files["korvex3.dat"].clear(); },
     "directory record at byte 1624 lies past the end of the file (0 bytes)"},
    {"truncated_header", ARTICLE_2, [](Issue& i) { i.files["korvex2.dat"].resize(20); },
     "directory record at byte 344 lies past the end of the file (20 bytes)"},
    {"record_past_end", ARTICLE_2,
     [](Issue& i) { i.files["korvex2.dat"].resize(Issue::record(ARTICLE_2) + 6); },
     "directory record at byte 344 lies past the end of the file (350 bytes)"},
    {"offset_past_end", ARTICLE_3,
     [](Issue& i) {
         i.set_offset(ARTICLE_3, static_cast<std::uint32_t>(i.file_of(ARTICLE_3).size() + 100));
     },
     "lies past the end of the file"},
    {"offset_at_end", ARTICLE_2,
     [](Issue& i) {
         i.set_offset(ARTICLE_2, static_cast<std::uint32_t>(i.file_of(ARTICLE_2).size()));
     },
     "lies past the end of the file"},
    {"offset_at_4_gib", ARTICLE_2, [](Issue& i) { i.set_offset(ARTICLE_2, 0xFFFF'FFFF); },
     "data offset 4294967295 lies past the end of the file"},
    {"stream_without_end_mark", ARTICLE_3,
     [](Issue& i) { i.replace(ARTICLE_3, literals_without_end(500)); },
     "no end mark before the end of the file"},
    {"stream_cut_short", ARTICLE_2,
     [](Issue& i) {
         Bytes s = i.stream(ARTICLE_2);
         s.resize(s.size() / 2);
         i.replace(ARTICLE_2, s);
     },
     "no end mark before the end of the file"},
    {"distance_before_start", ARTICLE_3,
     [](Issue& i) {
         i.replace(ARTICLE_3, {0x00, 0x00, 0x10, 0xFF});
     },
     "distance 240 reaches before the start"},
    {"match_before_start", ARTICLE_2,
     [](Issue& i) {
         StreamWriter w;
         w.literal('a');
         w.put_bits(0b01, 2); // a match ...
         w.put_byte(0x00);    // ... B = 0
         w.put_bits(0b11, 2); // H = 255: distance 256
         w.put_bits(0b1, 1);  // n = 3
         i.replace(ARTICLE_2, w.finish());
     },
     "distance 256 reaches before the start"},
    {"article_of_65536_bytes", ARTICLE_2,
     [](Issue& i) { i.replace(ARTICLE_2, packed_text(65'536)); },
     "unpacks to more than 65535 bytes", "the article is more than 65,535 bytes"},
    {"article_of_200000_bytes", ARTICLE_3,
     [](Issue& i) { i.replace(ARTICLE_3, packed_text(200'000)); },
     "unpacks to more than 65535 bytes", "the article is more than 65,535 bytes"},
    {"backdrop_larger_than_its_buffer", BACKDROP_ITEM,
     [](Issue& i) { i.replace(BACKDROP_ITEM, packed_text(BACKDROP_BYTES + 1)); },
     "unpacks to more than 129604 bytes", ""},
    {"sheet_larger_than_its_buffer", SHEET_ITEM,
     [](Issue& i) { i.replace(SHEET_ITEM, packed_text(SHEET_BYTES + 10)); },
     "unpacks to more than 48000 bytes", "the graphics sheet is more than 48,000 bytes"},
    {"sheet_too_short", SHEET_ITEM, [](Issue& i) { i.replace(SHEET_ITEM, packed_text(47'000)); },
     "the graphics sheet is 47000 bytes, not 48,000"},
    {"picture_runs_cross_rows", BACKDROP_ITEM,
     [](Issue& i) { i.replace(BACKDROP_ITEM, crunch(picture_rows(1600, true))); },
     "crosses the end of row 0"},
    {"picture_ends_early", BACKDROP_ITEM,
     [](Issue& i) { i.replace(BACKDROP_ITEM, crunch(picture_rows(900, false))); },
     "ends at byte 1804 in row 900 of 1600"},
    {"picture_stream_damaged", BACKDROP_ITEM,
     [](Issue& i) {
         Bytes s = i.stream(BACKDROP_ITEM);
         s.resize(s.size() * 2 / 3);
         i.replace(BACKDROP_ITEM, s);
     },
     "no end mark before the end of the file"},
    {"stored_length_past_end", STORED_ITEM,
     [](Issue& i) {
         i.set_length(STORED_ITEM, static_cast<std::uint32_t>(i.file_of(STORED_ITEM).size() -
                                                              i.offset(STORED_ITEM) + 10));
     },
     "reaches past the end of the file"},
    {"stored_length_of_65536_or_more", STORED_ITEM,
     [](Issue& i) { i.set_length(STORED_ITEM, 0x1'0000 + i.length(STORED_ITEM)); },
     "is 65536 bytes or more; only its low 16 bits were loaded"},
    {"stored_offset_past_end", STORED_ITEM,
     [](Issue& i) {
         i.set_offset(STORED_ITEM, static_cast<std::uint32_t>(i.file_of(STORED_ITEM).size() + 1));
     },
     "lies past the end of the file"},
    {"stored_item_in_a_cut_file", STORED_ITEM,
     [](Issue& i) { i.file_of(STORED_ITEM).resize(i.offset(STORED_ITEM) + 3); },
     "reaches past the end of the file"},
    {"empty_article", ARTICLE_3,
     [](Issue& i) {
         i.replace(ARTICLE_3, {0x00, 0x00, 0xFF});
     },
     "", "the article is empty"},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class Damaged : public testing::TestWithParam<DamageCase> {
  protected:
    void SetUp() override {
        good_ = built_magazine_dir();
        if (good_.empty()) GTEST_SKIP() << "the sample issue has not been built";
    }
    // The damaged issue in a folder of its own.
    fs::path make() {
        const DamageCase& c = GetParam();
        Issue issue;
        for (const char* name : ARCHIVES) issue.files[name] = read_bytes(good_ / name);
        c.damage(issue);
        const fs::path dir = scratch_dir(std::string("damaged-") + c.name);
        for (const auto& [name, bytes] : issue.files) write_bytes(dir / name, bytes);
        if (c.on_disk) c.on_disk(dir);
        return dir;
    }
    fs::path good_;
};

TEST_P(Damaged, TheReaderNamesTheItemAndGoesOn) {
    const DamageCase& c = GetParam();
    Machine m(make(), keys_to_open(c.id));
    const RunOutcome outcome = m.run();
    EXPECT_EQ(outcome.reason, EndReason::Exit) << "the keys did not reach the exit";
    if (c.fault.empty()) {
        // Sound as far as the reader can tell: it shows a blank page.
        EXPECT_TRUE(m.k.faults.empty()) << m.k.faults.front();
        EXPECT_EQ(exit_status(outcome, m.k), status::OK);
        return;
    }
    EXPECT_EQ(exit_status(outcome, m.k), status::DAMAGED);
    const std::string line = check_lines(m.k.faults, "", c.id);
    EXPECT_NE(line.find(c.fault), std::string::npos) << "item " << c.id << ": " << line;
    // A packed article too long for ArticleText is shown in part, a stored
    // item whose record is too long as far as its low 16 bits go; another
    // fault shows a page that says what happened.
    if (c.id != BACKDROP_ITEM && c.id != SHEET_ITEM) {
        const auto& text = m.k.buffers.article_text;
        const std::string shown(text.begin(), text.begin() + m.k.loader.item_end);
        const bool too_long = line.find("unpacks to more than") != std::string::npos;
        const bool in_part = too_long || line.find("low 16 bits") != std::string::npos;
        EXPECT_EQ(shown.find("Item " + std::to_string(c.id) + " cannot be shown.") !=
                      std::string::npos,
                  !in_part)
            << shown.substr(0, 200);
        if (too_long) {
            EXPECT_EQ(m.k.loader.item_end, ARTICLE_BYTES);
        }
    }
}

TEST_P(Damaged, TheKorvexBinaryExitsWithItsStatus) {
    const DamageCase& c = GetParam();
    const fs::path dir = make();
    const Ran r = run_tool(
        "korvex", "--headless -C '" + dir.string() + "' --keys '" + keys_to_open(c.id) + "'",
        c.name);
    if (c.fault.empty()) {
        EXPECT_EQ(r.status, status::OK);
        EXPECT_TRUE(r.lines.empty()) << r.lines.front();
        return;
    }
    EXPECT_EQ(r.status, c.korvex_status);
    if (c.korvex_status == status::USAGE) {
        // The folder is checked before the run: one line that names the file.
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_NE(r.lines[0].find(archive_file_for(c.id)), std::string::npos) << r.lines[0];
        return;
    }
    const std::string line = check_lines(r.lines, "korvex: ", c.id);
    EXPECT_NE(line.find(c.fault), std::string::npos) << "item " << c.id << ": " << line;
}

TEST_P(Damaged, VerifyNamesTheItemAndExitsOne) {
    const DamageCase& c = GetParam();
    const Ran r = run_tool("korvex-pack", "verify '" + make().string() + "'", c.name);
    EXPECT_EQ(r.status, 1);
    const std::string line = check_lines(r.lines, "korvex-pack: ", c.id);
    const std::string& fault = c.verify_fault.empty() ? c.fault : c.verify_fault;
    EXPECT_NE(line.find(fault), std::string::npos) << "item " << c.id << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, Damaged, testing::ValuesIn(CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The good issue, and the longest article the reader can show, pass all three.
TEST(Damaged, TheGoodIssueAndTheLongestArticleAreSound) {
    const fs::path good = built_magazine_dir();
    if (good.empty()) GTEST_SKIP() << "the sample issue has not been built";
    Issue issue;
    for (const char* name : ARCHIVES) issue.files[name] = read_bytes(good / name);
    issue.replace(ARTICLE_2, packed_text(ARTICLE_BYTES));
    seal_archive(issue.file_of(ARTICLE_2)); // a changed item, not a damaged one
    const fs::path dir = scratch_dir("damaged-longest-article");
    for (const auto& [name, bytes] : issue.files) write_bytes(dir / name, bytes);

    Machine m(dir, keys_to_open(ARTICLE_2) + "");
    const RunOutcome outcome = m.run();
    EXPECT_TRUE(m.k.faults.empty()) << m.k.faults.front();
    EXPECT_EQ(exit_status(outcome, m.k), status::OK);
    EXPECT_EQ(m.k.loader.item_end, ARTICLE_BYTES);
    EXPECT_EQ(run_tool("korvex-pack", "verify '" + dir.string() + "'", "longest").status, 0);
    EXPECT_EQ(
        run_tool("korvex",
                 "--headless -C '" + dir.string() + "' --keys '" + keys_to_open(ARTICLE_2) + "'",
                 "longest")
            .status,
        status::OK);
}

} // namespace
} // namespace korvex::test
