// SPDX-License-Identifier: MIT
// korvex-pack screen encode SRC OUT | decode STREAM OUT.txt | show IN OUT.png
//
// Text screens in the crunched format: encoded from a readable screen source
// (the format is described in src/textmode/screen_codec.h), decoded back
// into one, or shown as the reader would show them.
#include "authoring/screen_image.h"
#include "formats/screen_source.h"
#include "image/png.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvex::Result;
using korvex::Status;
namespace screen = korvex::screen;
using korvex::pack::fail;
using korvex::pack::read_text_file;
using korvex::pack::write_file;

// Encodes screen sources into crunched streams, decodes streams into sources, and draws either as
// a PNG. The three subcommands fill this one struct, and the callback of the one chosen passes it
// to its run function. Encode and show share encode_file for reading a source, while decode and
// show --crunched take the stream's bytes as they are. Every run function returns its status, with
// `fail` supplying it on an error.
struct Options {
    std::string in, out;
    // Stays empty unless --length is given, which leaves the length to the source or the encoder;
    // a plain number could not tell "not given" from 0.
    std::optional<std::size_t> length;
    // Kept wider than the 16 bits the codec takes, so that the range checks see the number as
    // typed.
    unsigned offset = 0;
    bool crunched = false;
};

// Converts each char to its unsigned value, so a byte 0xC9 becomes 201 even where char is signed.
std::vector<std::uint8_t> as_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The source at `path`, encoded as it asks.
Result<std::vector<std::uint8_t>> encode_file(const std::string& path,
                                              std::optional<std::size_t> length,
                                              std::uint16_t* offset = nullptr) {
    using R = Result<std::vector<std::uint8_t>>;
    const auto text = read_text_file(path);
    if (!text) return R::failure(text.message());
    const auto source = screen::parse_screen_source(*text, path);
    if (!source) return R::failure(source.message());
    // Written only once the source has parsed; on a read or parse failure the caller's value is
    // untouched.
    if (offset) *offset = source->offset;
    return screen::encode_screen(*source, path, length);
}

int run_encode(const Options& o) {
    const auto stream = encode_file(o.in, o.length);
    // The output is opened only after the whole source has encoded, so a faulty source does not
    // cost the user an earlier stream.
    if (!stream) return fail(stream.message());
    // Built from a range, not a C string, so zero bytes in the stream are kept.
    const std::string bytes(stream->begin(), stream->end());
    if (const Status s = write_file(o.out, bytes); !s) return fail(s.message());
    std::cout << o.out << ": " << bytes.size() << " bytes\n";
    return 0;
}

int run_decode(const Options& o) {
    // A cell takes two bytes, so only even offsets start one, and 80 x 25 cells make 4000 bytes.
    // 160 is the first cell of the second row and 3998 the last cell of the screen; 161 and 4000
    // are refused. The check must precede the cast to 16 bits below.
    if (o.offset >= screen::SCREEN_BYTES || o.offset % 2)
        return fail("--offset must be even and below 4000");
    const auto bytes = read_text_file(o.in);
    if (!bytes) return fail(bytes.message());
    const auto source =
        screen::stream_to_source(as_bytes(*bytes), static_cast<std::uint16_t>(o.offset), o.in);
    if (!source) return fail(source.message());
    if (const Status s = write_file(o.out, *source); !s) return fail(s.message());
    return 0;
}

// Brings either kind of input to the same two things, a stream and the offset of its first cell,
// and draws them with one call.
int run_show(const Options& o) {
    std::vector<std::uint8_t> stream;
    // The cast may cut a large number, but this value is used only if the crunched branch accepts
    // the full one: 65538 would become 2 here, and the check on `o.offset` still refuses it. For a
    // source it is replaced by the source's own offset.
    std::uint16_t offset = static_cast<std::uint16_t>(o.offset);
    if (o.crunched) {
        if (o.offset >= screen::SCREEN_BYTES || o.offset % 2)
            return fail("--offset must be even and below 4000");
        const auto bytes = read_text_file(o.in);
        if (!bytes) return fail(bytes.message());
        // Exactly 65535 bytes still pass; the size is tested before the bytes are copied and
        // drawn.
        if (bytes->size() > 65535) return fail(o.in + ": longer than 65535 bytes");
        stream = as_bytes(*bytes);
    } else {
        // The offset comes back from the source, so --offset has no effect without --crunched.
        // Show has no --length, hence the empty length.
        auto encoded = encode_file(o.in, std::nullopt, &offset);
        if (!encoded) return fail(encoded.message());
        stream = std::move(*encoded);
    }
    if (const Status s =
            korvex::write_indexed_png(o.out, korvex::crunched_screen_image(stream, offset));
        !s)
        return fail(s.message());
    return 0;
}

void add_screen(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("screen", "Encode, decode and show text screens in the crunched format");
    cmd->require_subcommand(1);
    // One struct serves all three subcommands because exactly one runs; the callbacks' copies of
    // the pointer keep it alive through parsing.
    auto o = std::make_shared<Options>();

    auto* enc = cmd->add_subcommand(
        "encode", "Encode a screen source into a crunched stream, checked by decoding it back");
    enc->add_option("SRC", o->in, "the screen source (UTF-8 text)")->required();
    enc->add_option("OUT", o->out, "the crunched stream to write")->required();
    // CLI11 assigns the optional only when the option appears, which is how run_encode can pass it
    // on unchanged.
    enc->add_option("--length", o->length,
                    "the exact length in bytes (default: the source's 'length', else the "
                    "shortest)");
    enc->callback([o] { korvex::pack::set_exit_code(run_encode(*o)); });

    auto* dec = cmd->add_subcommand("decode", "Turn a crunched stream into a screen source");
    dec->add_option("STREAM", o->in, "the crunched stream")->required();
    dec->add_option("OUT", o->out, "the screen source to write")->required();
    dec->add_option("--offset", o->offset, "byte offset on the screen of the first cell (0)");
    dec->callback([o] { korvex::pack::set_exit_code(run_decode(*o)); });

    auto* show = cmd->add_subcommand("show", "Render a screen source (or, with --crunched, a "
                                             "crunched stream) to a 640x400 PNG");
    show->add_option("IN", o->in, "the screen source, or the stream with --crunched")->required();
    show->add_option("OUT", o->out, "the PNG to write")->required();
    show->add_flag("--crunched", o->crunched, "IN is a crunched stream");
    show->add_option("--offset", o->offset, "with --crunched: the offset of the first cell (0)");
    show->callback([o] { korvex::pack::set_exit_code(run_show(*o)); });
}

} // namespace

KORVEX_PACK_COMMAND(add_screen);
