// SPDX-License-Identifier: MIT
// Building an issue: from its editable source folder to the three archive
// files that the reader loads.
//
// The source folder:
//
//   contents.txt       the menu pages (formats/contents.h for the format)
//   articles/NNN.txt   one article for every item id that the contents names,
//                      NNN being the id in three digits (007.txt, 152.txt)
//   art/backdrop.png   the backdrop picture, item 200: 640x400 in the start
//                      palette's sixteen colours (authoring/picture_codec.h);
//                      the placement rules of authoring/art_rules.h and the
//                      packed size's budget are warnings
//   art/sheet.png      the graphics sheet, item 202: 640x600 in two colours
//                      (authoring/sheet_codec.h)
//   closing.txt        the closing screen, item 255: a screen source drawn
//                      from offset 0 (formats/screen_source.h); without it,
//                      a warning, and the issue gets a closing screen of its
//                      own (own_closing_source)
//
// The contents' 1 to 8 laid-out pages become item 254, the menu the reader
// shows in place of its built-in one.
//
// Other files of the folder are not read. In articles/ every entry must be
// an article named NNN.txt, except hidden files (a name starting with '.',
// such as an editor's swap file), which are passed over. NNN is an id that a
// menu row can open: 0 to 253, but not 200 or 202 (254 and 255 are the
// issue's own items, and no row opens them). Every file read must be a
// regular file within the folder (a link out of it is refused unless
// SourceOptions::allow_outside), of at most the sizes below.
//
// An article is UTF-8 text and becomes, in the archive:
//   - put in Unicode's composed form (NFC), then the magazine's code page,
//     character for character (util/codepage.h); a character without a
//     place is an error "FILE:LINE:COLUMN: ...", the first few of every
//     article reported in one run, then a line that counts the rest, or
//     its stand-in where the font has one and the options ask for it; a
//     UTF-8 byte-order mark at the very start is dropped;
//   - every line end, LF or CR LF, becomes CR LF; a carriage return anywhere
//     else is an error;
//   - the text's end as it stands: a final line end stays a final CR LF, and
//     a text without one ends with its last character (the reader knows the
//     text's length and needs no line end there);
//   - at most 65,535 bytes after conversion (the reader's text offsets are
//     16 bits): a longer article is an error, and so is an empty one (the
//     reader would show a blank page; verify refuses it too).
// A line wider than the screen gets a warning "FILE:LINE: warning: ...". The
// width is counted as the reader lays a line out: one column a character,
// five a tab. Over 80 columns the reader wraps the line and drops the
// character at the wrap; at exactly 80 it draws the line end as a glyph at
// the start of the next row.
//
// The archives (docs/archive-format.md, authoring/archive_file.h):
// korvex1.dat holds items 200, 202, 254 and 255 (and any article of ids 201
// or 203-253), korvex2.dat ids 0-99
// and korvex3.dat ids 100-199, each item's record at the index its id gives.
// A file's directory runs from index 0 to its highest item; an index below
// that without an item gets the empty item: a packed stream that is only the
// end mark (or, at the stored item's index, a stored item of no bytes), so
// that every record of the directory loads, as nothing. The loader reads
// nothing else of the file, so the rest is ours: the 24 bytes before the
// directory hold the signature and the count, the 24 after each record its
// checksums, and a record's length field the item's bytes in the file (for
// the stored item, as the loader wants, its length; the sheet's top byte
// says whether items 254 and 255 are there). The data follows the directory
// in index order.
//
// The build is deterministic (items in id order, nothing of the clock or
// the host in the bytes) and all-or-nothing: every input is read and
// converted before anything is written, and the three archives are written
// into the output folder as a whole (authoring/whole_write.h).
#pragma once

#include "archive/loader.h"
#include "authoring/crunch.h"
#include "authoring/source_text.h"
#include "formats/contents.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

inline constexpr std::size_t ARTICLE_MAX_BYTES = 65'535;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int ARTICLE_TAB_COLUMNS = 5; // a tab moves the reader's column this far

// Lines of warning, each "FILE:LINE: warning: message" (or "FILE: warning: ...").
using Warnings = std::vector<std::string>;

inline constexpr int MENU_ROWS_PER_PAGE = 21; // rows of an article page in the reader

// How the sources are converted.
struct SourceOptions {
    // Put the stand-in the font shows (' for ’ ‘ ‚, - for – and —, ... for
    // …, " for „, x for ×) in place of each such character, quotes in pairs,
    // with one warning for the file, instead of an error for each; in every
    // text source alike.
    bool replace_characters = false;
    // Put each backdrop pixel that is off the start palette on its nearest
    // colour, with one warning, instead of failing.
    bool snap_colours = false;
    // How the text sources are encoded: found from their bytes (UTF-8, or
    // code page 437 where that is not UTF-8), or as declared
    // (authoring/source_text.h).
    SourceEncoding encoding = SourceEncoding::Detect;
    // Read source files that are links to files outside the source folder
    // (without it they are refused, so that a build cannot publish a file
    // of the machine it runs on by a link in the folder).
    bool allow_outside = false;
};

// Every source file must be a regular file; a text source (the contents, an
// article, the closing screen) takes at most SOURCE_TEXT_MAX_BYTES, a PNG
// at most SOURCE_ART_MAX_BYTES. Checked before reading.
inline constexpr std::size_t SOURCE_TEXT_MAX_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t SOURCE_ART_MAX_BYTES = std::size_t{64} << 20;
// Of a text source's character faults (an article's, the contents', the
// closing screen's), the first this many are reported, then how many more
// there are (authoring/source_text.h).
inline constexpr std::size_t ARTICLE_FAULTS_SHOWN = SOURCE_FAULTS_SHOWN;

// One article's text in the archive's form (see above). file_name is used in
// messages. The text is first put in Unicode's composed form (NFC). Every
// character fault of the text is reported, one line each
// ("FILE:LINE:COLUMN: ..."), in one message; a character the font lacks but
// can stand in for names the stand-in. A line too wide for the screen warns,
// naming where it stands on the reader's pages and the rows it moves.
Result<std::vector<std::uint8_t>> convert_article(std::string_view utf8, std::string_view file_name,
                                                  Warnings& warnings);
Result<std::vector<std::uint8_t>> convert_article(std::string_view utf8, std::string_view file_name,
                                                  Warnings& warnings, const SourceOptions& options);

// The items of an issue by id: articles converted, pictures encoded.
struct IssueItems {
    Contents contents;
    std::map<ArchiveItemId, std::vector<std::uint8_t>> items;
    std::string bar_start; // describe_bar_start of the contents
};

// Where the reader's bar stands when a run starts, and what it opens:
// "the bar starts on page 0, row 7: item 105, 'How to read this magazine'
// (FILE:LINE)".
std::string describe_bar_start(const Contents& contents, const MenuLayout& layout);

// The closing screen an issue without closing.txt gets: its title, its
// number and "Thank you for reading" in a box (a screen source); the lines,
// and how a message names them.
std::vector<std::string> own_closing_lines(const Contents& contents);
std::string own_closing_source(const Contents& contents);
std::string describe_own_closing(const Contents& contents);

// Reads and converts a whole source folder. Every text source is read by
// one rule (authoring/source_text.h) and every fault of the contents, the
// articles, the closing screen and the art is reported in one run, a line
// each, in one form ("FILE:LINE:COLUMN: message" where a place is named):
// a malformed contents file, an article that does not convert (an empty one
// among them), a closing screen that does not encode, a missing art file or
// one the codecs refuse. Fails at once on a missing contents file, a
// contents id without its article file (naming the id and the contents
// line) and an entry of articles/ that is not NNN.txt. Warns about an
// article that no row opens (it is packed all the same) and a missing
// closing.txt (the issue then gets its own closing screen).
//
// With a memo, a picture whose file is the one read before is not encoded
// again (korvex-pack preview builds on every save).
struct SourceMemo {
    struct Art {
        std::string file; // the PNG's bytes
        std::vector<std::uint8_t> item;
        Warnings warnings;
    };
    std::map<std::string, Art> art; // by path
};
Result<IssueItems> read_issue_source(const std::filesystem::path& src, Warnings& warnings,
                                     const SourceOptions& options = {}, SourceMemo* memo = nullptr);

// One archive file, ready to be written.
struct ArchiveImage {
    std::string name; // korvex1.dat, korvex2.dat or korvex3.dat
    std::vector<std::uint8_t> bytes;
    std::size_t items = 0;    // items of the issue in it (not the empty fill)
    std::size_t unpacked = 0; // their bytes before crunching
    std::size_t packed = 0;   // their bytes in the file (packed, or stored)
};

// The three archives of a set of items, korvex1.dat first, each item in the
// file and at the index that the loader gives its id. Fails when the stored
// item is 65,536 bytes or more (the loader reads 16 bits of its length).
// With a memo, only items not crunched before are crunched.
Result<std::array<ArchiveImage, 3>>
pack_issue(const std::map<ArchiveItemId, std::vector<std::uint8_t>>& items,
           CrunchMemo* memo = nullptr);

// Writes the archives into out (created if needed) as a whole
// (authoring/whole_write.h): after a failure, or a kill and the next build's
// recovery, out holds the three old archives or the three new ones. notes
// gets a line for each recovery of a write cut short.
Status write_issue(const std::filesystem::path& out, const std::array<ArchiveImage, 3>& archives,
                   Warnings* notes = nullptr);

// read_issue_source, pack_issue and write_issue in one; bar_start, when
// given, gets the issue's describe_bar_start.
Result<std::array<ArchiveImage, 3>>
build_issue(const std::filesystem::path& src, const std::filesystem::path& out, Warnings& warnings,
            const SourceOptions& options = {}, std::string* bar_start = nullptr);

// The summary that korvex-pack build prints: a line per archive, then one
// for all three, with the items, their bytes before and after crunching and
// the file's size.
std::string describe_build(const std::array<ArchiveImage, 3>& archives);

} // namespace korvex
