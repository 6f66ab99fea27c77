// SPDX-License-Identifier: MIT
// korvex-pack import FILE OUT: an ANSI or code page 437 text screen (.ANS,
// .ASC, .NFO) as a closing screen's source (formats/text_art.h).
#include "formats/screen_source.h"
#include "formats/text_art.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

// The cursor stands on this row once the reader ends, and DOS prints there.
constexpr int CURSOR_ROW = 20;

// Turns the text screen at `in` into a screen source at `out`, and refuses before anything is
// written if the result would not encode. The art is read and turned into source text; that text
// is parsed and encoded as a trial, and only then saved. Each failure prints one line and returns
// 1, so until the write the steps leave an existing `out` as it was.
int run_import(const std::string& in, const std::string& out) {
    const auto bytes = read_text_file(in);
    if (!bytes) {
        std::cerr << "korvex-pack: " << bytes.message() << '\n';
        return 1;
    }
    const auto art = read_text_art(*bytes, in);
    if (!art) {
        std::cerr << "korvex-pack: " << art.message() << '\n';
        return 1;
    }
    const std::string source = text_art_source(*art, in);
    // What the build would make of it, checked now.
    const auto parsed = screen::parse_screen_source(source, out);
    // A parse failure is wrapped in an Error of the stream's type, so the one check below reports
    // both a source that does not parse and one that does not encode.
    const auto stream = parsed ? screen::encode_screen(*parsed, out)
                               : Result<std::vector<std::uint8_t>>(Error{parsed.message()});
    if (!stream) {
        std::cerr << "korvex-pack: " << stream.message() << '\n';
        return 1;
    }
    // The readable source is what gets saved; the encoded stream serves only as the check and for
    // the byte count printed at the end.
    if (const Status s = write_file(out, source); !s) {
        std::cerr << "korvex-pack: " << s.message() << '\n';
        return 1;
    }
    const auto rows = static_cast<int>(art->rows.size());
    // From here on the file is written, so the warnings do not change the exit status of 0. The
    // record is optional and must be tested before its width is read.
    if (art->sauce && art->sauce->width > TEXT_ART_COLUMNS)
        std::cerr << "korvex-pack: " << in << ": warning: its SAUCE record says "
                  << art->sauce->width << " columns; the screen has 80, and longer rows go on in "
                  << "the row under them\n";
    // Rows count from 0: art of 20 rows ends on row 19 and passes, while 21 rows take rows 0-20
    // and reach the cursor's row.
    if (rows > CURSOR_ROW)
        std::cerr << "korvex-pack: " << in << ": warning: the art takes rows 0-" << rows - 1
                  << "; the reader leaves the cursor on row 20, where DOS prints over it\n";
    std::cout << "korvex-pack: " << out << ": " << rows << " row" << (rows == 1 ? "" : "s")
              << " of " << in << (art->sauce ? " (its SAUCE record dropped)" : "") << ", "
              << stream->size() << " bytes as the closing screen\n";
    return 0;
}

void add_import(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "import", "Turn an ANSI or code page 437 text screen (.ANS, .ASC, .NFO) into a closing "
                  "screen's source, such as closing.txt");
    // CLI11 keeps references to these two strings and fills them while parsing, after this
    // function has returned. The callback's copy of the shared pointer keeps them alive until
    // then.
    auto paths = std::make_shared<std::pair<std::string, std::string>>();
    cmd->add_option("FILE", paths->first, "the text screen")->required();
    cmd->add_option("OUT", paths->second, "the screen source to write (closing.txt)")->required();
    // A callback returns nothing, so the status goes through set_exit_code, and main returns it
    // once parsing is over.
    cmd->callback([paths] { set_exit_code(run_import(paths->first, paths->second)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_import);
