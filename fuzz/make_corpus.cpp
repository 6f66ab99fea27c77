// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets: the inputs of the tests
// (the worked examples, the edge cases, small fixture archives), the two
// stored text screens, the sample issue's contents, art and screen
// sources, and a few key scripts, each in its target's input layout.
//
// Usage: korvex_fuzz_corpus OUT [ISSUE_DIR]
//   writes OUT/<target>/<seed>; the packed backdrop and the sheet's archive
//   come from the built issue in ISSUE_DIR (or find_sample_issue) when
//   there is one.
#include "fuzz_support.h"

#include "archive/decrunch.h"
#include "authoring/crunch.h"
#include "textmode/screens.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using korvex::fuzz::Bytes;

namespace {

// Each group of seeds builds byte strings in the layout its target reads and hands them to seed,
// which writes one file per input under this root. main sets the root first, then loads the issue
// and passes it to the groups that draw on it. Small helpers join parts and write numbers low byte
// first, so most seeds read as a list of fields. Seeds taken from source files are left out when
// the file reads as empty, while the made ones are written on every run.
fs::path g_out;

// Creates the target's directory when needed and replaces a file of the same name, so a second run
// refreshes the corpus, and two seeds of one target need different names.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A file that cannot be opened reads as empty, which source_seeds takes as absent.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, as Input::u16 reads it; bits above the 16th are dropped.
Bytes u16(unsigned v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
// Three bytes, low first, for lengths beyond 16 bits: 70,000 is 11170h and gives 70 11 01.
Bytes u24(std::size_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16)};
}

// Each line starts one letter further on than the last, so neighbours differ though the text stays
// easy to pack. A line takes width + 2 bytes: lines(2, 3) is "abc" and "bcd", each with CR LF.
Bytes lines(int count, std::size_t width) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < width; ++c)
            out.push_back(static_cast<std::uint8_t>('a' + (i + c) % 26));
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// --- decrunch: [capacity] [lead] stream ------------------------------------

void decrunch_seeds() {
    const Bytes cap64k = {6, 0}, cap300 = {4, 0}, cap_big = {7, 0};
    seed("decrunch", "worked-example-1", cat({cap64k, {0x77, 0x04, 0x41, 0x42, 0x43, 0xFD, 0xFF}}));
    seed("decrunch", "worked-example-2",
         cat({cap64k,
              {0x7F, 0xB7, 0x61, 0x62, 0x72, 0x61, 0x63, 0x61, 0x64, 0xF9, 0x20, 0x03, 0x02, 0xF4,
               0xFF}}));
    // The same three bytes that pack_literals gives for empty data.
    seed("decrunch", "end-mark-only", cat({cap300, {0x00, 0x00, 0xFF}}));
    // The first worked example without its last byte, FFh.
    seed("decrunch", "no-end-mark", cat({cap300, {0x77, 0x04, 0x41, 0x42, 0x43, 0xFD}}));
    seed("decrunch", "before-start", cat({cap300, {0x00, 0x00, 0x10, 0xFF}}));
    // One literal and then a copy from one byte back, which overlaps its own output and repeats
    // the letter: 1 + 272 = 273 bytes in all.
    korvex::StreamWriter run;
    run.literal('x');
    run.copy(272, 1);
    seed("decrunch", "distance-1-length-272", cat({cap300, run.finish()}));
    korvex::StreamWriter far;
    // The copies reach back 2304 bytes, so that many literals must come first. The i / 256 term
    // shifts each block of 256, which would otherwise repeat exactly, so a copy from a wrong block
    // shows.
    for (int i = 0; i < 2304; ++i) far.literal(static_cast<std::uint8_t>(i * 7 + i / 256));
    far.copy(2, 2304);
    far.copy(16, 2304);
    seed("decrunch", "far-pair-2304", cat({cap64k, far.finish()}));
    const Bytes article = lines(40, 60);
    seed("decrunch", "text-across-blocks", cat({{6, 0xDD}, korvex::crunch(article)}));
    // Longer than 65,535 bytes, so 16-bit counts wrap. The bytes repeat every 251 places, which
    // packs well, and the pattern changes every 4000 bytes.
    Bytes big(70'000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i % 251 ^ i / 4000);
    seed("decrunch", "past-64k", cat({cap_big, korvex::crunch(big)}));
    seed("decrunch", "output-full", cat({{3, 0}, korvex::crunch(article)}));
}

// --- load_item: [id] [id] [dests] [missing] [len1:3] [len2:3] f1 f2 f3 ------

Bytes load_input(unsigned id1, unsigned id2, std::uint8_t dests, std::uint8_t missing,
                 const Bytes& f1, const Bytes& f2, const Bytes& f3) {
    // The first two lengths come from the files themselves, so the target splits them where they
    // were joined. The third file has no length because it takes the rest.
    return cat({u16(id1), u16(id2), {dests, missing}, u24(f1.size()), u24(f2.size()), f1, f2, f3});
}

void load_item_seeds(const std::map<std::string, Bytes>& issue) {
    using korvex::fuzz::archive_file;
    using korvex::fuzz::pack_literals;
    // Indexes left out, such as 1 here, still get a slot, filled with zeros. In the second archive
    // index 32 goes in as plain text, while its neighbours are packed.
    const Bytes k1 =
        archive_file({{0, pack_literals(text("backdrop"))}, {2, pack_literals(text("sheet"))}});
    const Bytes k2 = archive_file({{0, pack_literals(text("first article\r\n"))},
                                   {1, korvex::crunch(lines(30, 70))},
                                   {32, text("stored, as it stands\r\n")}});
    const Bytes k3 =
        archive_file({{0, pack_literals(text("item 100"))}, {99, pack_literals(text("item 199"))}});
    seed("load_item", "fixture-articles", load_input(1, 32, 0x00, 0, k1, k2, k3));
    seed("load_item", "fixture-ranges", load_input(100, 199, 0x00, 0, k1, k2, k3));
    // The destination byte holds one pick per load, the low half for the first: 21h takes entry 1
    // of DESTINATIONS, BACKDROP_BYTES, and then entry 2, SHEET_BYTES.
    seed("load_item", "fixture-graphics", load_input(200, 202, 0x21, 0, k1, k2, k3));
    // Bit 1 of the missing byte is set, which leaves korvex2.dat out; 33h gives both loads 100
    // bytes.
    seed("load_item", "fixture-missing", load_input(0, 132, 0x33, 2, k1, k2, k3));
    // 43h gives the first load 100 bytes and the second a single byte, against items of 2160 and
    // 22 bytes.
    seed("load_item", "fixture-small-destination", load_input(1, 32, 0x43, 0, k1, k2, k3));
    Bytes cut = k2;
    // The last item is 22 bytes long, so cutting 30 removes it whole along with the final 8 bytes
    // of the packed item before it. The directory is left as it was, so the record of item 32 now
    // points past the end.
    cut.resize(cut.size() - 30);
    seed("load_item", "fixture-cut", load_input(1, 32, 0x00, 0, k1, cut, k3));
    if (const auto f = issue.find("korvex1.dat"); f != issue.end())
        seed("load_item", "sample-graphics", load_input(200, 202, 0x21, 0, f->second, {}, {}));
}

// --- decode_picture: the item ------------------------------------------------

void decode_picture_seeds(const std::map<std::string, Bytes>& issue) {
    // After the four header bytes each row is two bytes, and every third row, from row 0 on, holds
    // FFh.
    Bytes flat = {'K', 'V', 'X', 'P'};
    for (int row = 0; row < 1600; ++row) {
        flat.push_back(0xB1);
        flat.push_back(static_cast<std::uint8_t>(row % 3 == 0 ? 0xFF : 0x00));
    }
    seed("decode_picture", "one-repeat-a-row", flat);
    Bytes literal = {'K', 'V', 'X', 'P'};
    for (int row = 0; row < 1600; ++row) {
        literal.push_back(0x4F);
        for (int x = 0; x < 80; ++x) literal.push_back(static_cast<std::uint8_t>(row * 3 + x));
    }
    // A row is 81 bytes, the lead byte and 80 more, so this keeps the header and 40 whole rows,
    // 3244 bytes, and ends exactly between two rows.
    literal.resize(4 + 81 * 40);
    seed("decode_picture", "literal-rows-cut-short", literal);
    seed("decode_picture", "crossing-runs", {0, 0, 0, 0, 0x7F, 1, 2, 3, 0x80, 0xAA, 0x00, 0x55});
    if (const auto f = issue.find("korvex1.dat"); f != issue.end()) {
        const Bytes& k1 = f->second;
        // The offset of item 0 fills bytes 24 to 27, so 28 bytes must be there to read it. This
        // also turns away the empty entry that main makes for a file it could not read.
        if (k1.size() >= 28) {
            // The top byte is widened to unsigned before its shift, since 80h or more would
            // otherwise reach the sign bit of an int.
            const std::uint32_t at =
                k1[24] | k1[25] << 8 | k1[26] << 16 | static_cast<std::uint32_t>(k1[27]) << 24;
            if (at < k1.size()) {
                const auto packed =
                    korvex::decrunch_bytes(std::span(k1).subspan(at), korvex::BACKDROP_BYTES);
                // The target takes the unpacked item, so the backdrop is unpacked here, and a
                // stream that fails to unpack gives no seed.
                if (packed) seed("decode_picture", "sample-backdrop", *packed);
            }
        }
    }
}

// --- draw_crunched_screen: [offset] [length] stream ------------------------

void screen_seeds() {
    // The fields stand in the order draw_crunched_screen_one reads them: offset, length, stream.
    const auto screen = [](const korvex::CrunchedScreen& s) {
        return cat({u16(s.offset), u16(s.length), Bytes(s.bytes.begin(), s.bytes.end())});
    };
    seed("draw_crunched_screen", "detail-screen", screen(korvex::DETAIL_SCREEN));
    seed("draw_crunched_screen", "closing-screen", screen(korvex::CLOSING_SCREEN));
    seed("draw_crunched_screen", "runs",
         cat({u16(20), u16(9), {0x0E, 0x14, 0x19, 0xFF, 0x1A, 0x04, 0xB0, 0x1B, 0x41}}));
    seed("draw_crunched_screen", "new-lines", cat({u16(20), u16(3), {0x18, 0x18, 0x41}}));
    // The length is 2 but three bytes follow, so the stream ends before the 41h.
    seed("draw_crunched_screen", "cut-in-a-run", cat({u16(480), u16(2), {0x19, 0x03, 0x41}}));
    // The page is 80 * 25 * 2 = 4000 bytes, so offset 3990 leaves room for just five cells.
    seed("draw_crunched_screen", "past-the-page",
         cat({u16(3990), u16(6), {0x0F, 0x19, 0xFF, 0x1A, 0xFF, 0x42}}));
}

// --- article: [flags] [id] [length:3] [keys] keys... [cut:2] text ------------

Bytes article_input(std::uint8_t flags, std::uint8_t id, std::size_t length, const Bytes& keys,
                    unsigned cut, const Bytes& pattern) {
    // The key count is one byte, so at most 255 keys fit. The length is stated apart from the
    // pattern and may exceed it: "past-64k" asks for 70,000 over a pattern of 7,200 bytes.
    return cat({{flags, id},
                u24(length),
                {static_cast<std::uint8_t>(keys.size())},
                keys,
                u16(cut),
                pattern});
}

void article_seeds() {
    const std::uint8_t D = 0, U = 1, E = 2, OTHER = 5;
    const Bytes hello = text("Hello\r\nWorld\r\n");
    seed("article", "short", article_input(1, 7, hello.size(), {D, U, E, D, E}, 0, hello));
    const Bytes page = lines(21, 40);
    seed("article", "exactly-21-lines",
         article_input(1, 7, page.size(), {D, U, D, D, U, E}, 0, page));
    // One line five characters over 80, one of exactly 80, then a line that opens with a tab.
    const Bytes wide = cat({Bytes(85, 'w'), text("\r\n"), Bytes(80, 'x'), text("\r\n\tTab\r\n")});
    seed("article", "wide-lines", article_input(0, 40, wide.size(), {D, D, U, OTHER, E}, 0, wide));
    // The tab stands in column 76 counted from 0, four short of an 80-column edge.
    Bytes tab(76, 't');
    tab.push_back('\t');
    tab.push_back('s');
    seed("article", "tab-at-76", article_input(2, 9, tab.size(), {E}, 0, tab));
    const Bytes many = lines(100, 70);
    seed("article", "past-64k",
         article_input(1, 150, 70'000, {D, D, D, D, D, U, U, E, D, U, E}, 0, many));
    // The largest length 16 bits can hold, next to the 70,000 above that cannot fit.
    seed("article", "exactly-64k", article_input(1, 150, 65'535, {D, D, U, E}, 0, many));
    seed("article", "stored", article_input(5, 0, many.size(), {D, D, U, U, E}, 0, many));
    seed("article", "empty", article_input(1, 3, 0, {D, U, E}, 0, {}));
    // The text ends on a CR with no LF after it.
    seed("article", "lone-cr", article_input(1, 3, 3, {D, U, E}, 0, text("ab\r")));
    seed("article", "cut-file", article_input(9, 3, many.size(), {D, E}, 500, many));
}

// --- the rest ----------------------------------------------------------------

void source_seeds(const fs::path& src) {
    seed("crunch", "worked-example-1", text("ABCABCABC"));
    seed("crunch", "worked-example-2", text("abracadabra abracadabra"));
    seed("crunch", "lines", lines(30, 50));
    Bytes run(600, 'z');
    seed("crunch", "long-run", run);

    const Bytes contents = read_file(src / "magazine" / "contents.txt");
    if (!contents.empty()) seed("contents", "sample", contents);
    std::string small;
    // The page number drives every field: page 3 gets strip 24 and items 30 and 31. Strips run
    // from 0 to 48, and page 7 comes back to 0.
    for (int p = 0; p < 8; ++p)
        small += "page " + std::to_string(p) + " strip " + std::to_string(8 * (p % 7)) +
                 "\nheading Section " + std::to_string(p) + "\n" + std::to_string(p * 10) +
                 " A title\nblank\n" + std::to_string(p * 10 + 1) + " Another title\n";
    seed("contents", "eight-small-pages", text(small));

    for (const char* name : {"000.txt", "010.txt", "100.txt"}) {
        const Bytes article = read_file(src / "magazine" / "articles" / name);
        if (article.empty()) continue;
        // At most the first 3000 bytes are kept, to hold the seeds small. The cut counts bytes,
        // not characters, so it may fall inside a UTF-8 sequence.
        Bytes head(article.begin(),
                   article.begin() +
                       static_cast<std::ptrdiff_t>(std::min<std::size_t>(article.size(), 3000)));
        // Only this target's layout has a leading byte; the next two take the text as it is.
        seed("codepage", std::string("utf8-") + name, cat({{1}, head}));
        seed("article_source", name, head);
        seed("crunch", std::string("article-") + name, head);
    }
    seed("codepage", "utf8-accents",
         cat({{1}, text("Árvíztűrő tükörfúrógép “idézet” ⬆ ♩ ✓\r\n\tő Ő ű Ű\n")}));
    // The literal is broken after the byte order mark because a hex escape takes in every hex
    // digit that follows, and the f of "first" is one.
    seed("article_source", "line-ends",
         text("\xEF\xBB\xBF"
              "first\r\nsecond\n\tthird\r\n\n"));
    // Lines of 80 and 81 characters, one on each side of the 80-column limit.
    seed("article_source", "wide",
         cat({Bytes(80, 'w'), text("\n"), Bytes(81, 'x'), text("\nend")}));
    seed("article_source", "lone-cr", text("a\rb\n"));
    // The leading 0 stands where the UTF-8 seeds have a 1. The loop starts at 1 and skips three
    // values, so 252 different bytes follow.
    Bytes all = {0};
    for (int b = 1; b < 256; ++b)
        if (b != 6 && b != 7 && b != 0x7F) all.push_back(static_cast<std::uint8_t>(b));
    seed("codepage", "every-byte", all);

    for (const char* name : {"detail.txt"}) {
        const Bytes s = read_file(src / "src" / "data" / "screens" / name);
        if (!s.empty()) seed("screen_source", name, s);
    }
    const Bytes closing = read_file(src / "magazine" / "closing.txt");
    if (!closing.empty()) seed("screen_source", "closing.txt", closing);
    // The colour rows lie under the character rows place for place: F, 1 and 2 belong to A, B and
    // C, the dots to the blanks between, and the 3 to the x.
    seed("screen_source", "small",
         text("offset 160\nnewlines-after 2\n[characters]\nAB  C\n\n x\n[colours]\nF1..2\n\n "
              "3\n[end]\n"));

    // A leading 0 goes ahead of a real file's bytes; the made seeds below start with an odd number
    // instead.
    for (const char* name : {"backdrop.png", "sheet.png"}) {
        const Bytes png = read_file(src / "magazine" / "art" / name);
        if (!png.empty()) seed("png", std::string("file-") + name, cat({{0}, png}));
    }
    seed("png", "made-backdrop", {1, 0, 0, 1, 2, 3, 4, 4, 4, 8, 8, 15});
    seed("png", "made-sheet", {3, 0, 0, 0, 2, 2, 0, 2});
    seed("png", "made-small", {5, 15, 7, 0, 1, 2, 3, 0xFF});
    seed("png", "made-other-colours",
         {9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 0});

    seed("sheet", "black-white", {255, 255, 255, 0, 0, 0, 255, 0xF0, 0x0F, 0xAA});
    seed("sheet", "grey-on-blue", {128, 128, 128, 0, 0, 255, 255, 0x81, 0x00, 0x3C});
    seed("sheet", "one-colour", {200, 200, 200, 0, 0, 0, 255, 0xFF});
}

void command_line_seeds(const std::map<std::string, Bytes>& issue) {
    // Bit 0 of the first byte picks the parser: 0 for a key script, 1 for a hardware list.
    seed("key_script", "keys",
         cat({{0}, text("2 Down*5 Enter Esc, Right Left*2 # the menu\nEsc")}));
    seed("key_script", "raw-and-keypad",
         cat({{0}, text("key:4D:36 KP8 kp* F12 ctrl-c Space a Z 0")}));
    seed("key_script", "hardware", cat({{1}, text("sb=220,gus=240,mouse=1,display=07,cpu=286")}));
    seed("key_script", "hardware-none", cat({{1}, text("sb=none,gus=0,cpu=8086")}));

    using korvex::fuzz::archive_file;
    using korvex::fuzz::pack_literals;
    // Index 32 is the highest, so the directory has 33 slots and the data starts at 24 + 32 * 33 =
    // 1080. The slots between the items are zero.
    seed("read_directory", "unsigned-fixture",
         cat({{2},
              archive_file({{0, pack_literals(text("first"))},
                            {3, korvex::crunch(lines(20, 60))},
                            {32, text("stored\r\n")}})}));
    for (const char* name : {"korvex1.dat"})
        if (const auto f = issue.find(name); f != issue.end())
            seed("read_directory", std::string("sample-") + name, cat({{0}, f->second}));
}

// The bases are low byte first, so 20h 02h is 220h. Seeds with one card matter most, as the target
// checks where a card is found only when the other is absent.
void hwreport_seeds() {
    // display, processor, flags (mouse, SB, GUS), SB base, GUS base.
    seed("hwreport", "everything", {0x08, 2, 7, 0x20, 0x02, 0x40, 0x02});
    seed("hwreport", "nothing", {0x07, 1, 0, 0, 0, 0, 0});
    seed("hwreport", "gus-alone", {0x08, 0, 4, 0, 0, 0x60, 0x02});
    seed("hwreport", "sb-elsewhere", {0x08, 2, 2, 0x40, 0x02, 0, 0});
}

void reader_seeds() {
    // Indexes into the reader target's key table.
    const std::uint8_t DOWN = 0, UP = 2, RIGHT = 4, LEFT = 6, ENTER = 7, ESC = 9, L1 = 10, L2 = 11,
                       L3 = 12, PGDN = 13, KP8 = 14, CTRL_C = 15;
    seed("reader", "level-2-esc", {L2, ESC});
    seed("reader", "level-1-article",
         {L1, DOWN, ENTER, DOWN, UP, ESC, RIGHT, ENTER, DOWN, ESC, LEFT, ESC});
    seed("reader", "level-3-pages",
         {L3, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, LEFT, ENTER, DOWN, DOWN, KP8,
          ESC, ESC});
    // Twenty steps down before the first Enter, then two up before the second.
    seed("reader", "bar-to-the-bottom",
         {L2,   DOWN, DOWN, DOWN, DOWN, DOWN, DOWN,  DOWN, DOWN, DOWN, DOWN,
          DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN,  DOWN, DOWN, DOWN, ENTER,
          PGDN, DOWN, UP,   ESC,  UP,   UP,   ENTER, ESC,  ESC});
    seed("reader", "prompt-keys", {RIGHT, ENTER, 0xF0, 0x1E, 'a', CTRL_C});
    // Enter and Esc on the first page, then seven times Right, Enter, Esc, which makes eight
    // pages; the last Esc is one more than the articles need.
    seed("reader", "every-page",
         {L1,    ENTER, ESC,   RIGHT, ENTER, ESC,   RIGHT, ENTER, ESC,   RIGHT, ENTER, ESC, RIGHT,
          ENTER, ESC,   RIGHT, ENTER, ESC,   RIGHT, ENTER, ESC,   RIGHT, ENTER, ESC,   ESC});
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: korvex_fuzz_corpus OUT [ISSUE_DIR]\n");
        return 2;
    }
    // Must come before the first seed call, which builds its path from it.
    g_out = argv[1];
    std::map<std::string, Bytes> issue;
    if (argc == 3) {
        for (const char* name : korvex::fuzz::ARCHIVE_NAMES)
            issue[name] = read_file(fs::path(argv[2]) / name);
    } else {
        // When no built issue is found the map is empty, and the seeds drawn from it are skipped
        // while the others are still written.
        issue = korvex::fuzz::find_sample_issue();
    }
    decrunch_seeds();
    load_item_seeds(issue);
    decode_picture_seeds(issue);
    screen_seeds();
    article_seeds();
    source_seeds(KORVEX_SOURCE_DIR_FOR_FUZZ);
    command_line_seeds(issue);
    hwreport_seeds();
    reader_seeds();
    return 0;
}
