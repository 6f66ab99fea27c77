// SPDX-License-Identifier: MIT
// korvex-pack picture encode IN.png OUT | decode ITEM OUT.png
#include "authoring/picture_codec.h"
#include "tools/pack/commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace {

// Adds the picture command with its two directions, encode from PNG to packed item and decode
// back. Each callback hands the two paths to the codec, and what `report` makes of the outcome
// becomes the exit status.
void add_picture(CLI::App& app) {
    auto* cmd = app.add_subcommand("picture",
                                   "Convert the backdrop picture between PNG and its packed item");
    // A bare `korvex-pack picture` is therefore a parse error and ends with status 2.
    cmd->require_subcommand(1);

    // Both directions can share one pair, first for the input and second for the output, because a
    // run takes exactly one of them. The callbacks hold the pair alive until the parser has filled
    // it.
    auto paths = std::make_shared<std::pair<std::string, std::string>>();

    auto* enc = cmd->add_subcommand(
        "encode",
        "Pack a 640x400 PNG in the start palette's sixteen colours into the picture item");
    enc->add_option("IN", paths->first, "the PNG to pack")->required();
    enc->add_option("OUT", paths->second, "the packed item to write")->required();
    enc->callback([paths] {
        korvex::pack::set_exit_code(
            korvex::pack::report(korvex::encode_picture_file(paths->first, paths->second)));
    });

    auto* dec = cmd->add_subcommand(
        "decode", "Turn a packed picture item back into a PNG, in the start palette");
    dec->add_option("ITEM", paths->first, "the packed item to read")->required();
    dec->add_option("OUT", paths->second, "the PNG to write")->required();
    dec->callback([paths] {
        korvex::pack::set_exit_code(
            korvex::pack::report(korvex::decode_picture_file(paths->first, paths->second)));
    });
}

} // namespace

// Needs no qualifier: the unnamed namespace here lies at the top level of the file, not inside
// korvex::pack.
KORVEX_PACK_COMMAND(add_picture);
