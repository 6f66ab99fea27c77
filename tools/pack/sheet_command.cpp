// SPDX-License-Identifier: MIT
// korvex-pack sheet encode IN.png OUT | decode ITEM OUT.png
//
// The graphics sheet (item 202) between a 640x600 two-colour PNG and its
// packed item. The picture's rule is sheet_codec.h's: the lighter colour
// gives the set bits.
#include "archive/decrunch.h"
#include "authoring/crunch.h"
#include "authoring/sheet_codec.h"
#include "display/buffers.h"
#include "image/png.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace korvex::pack {

namespace {

Status encode_sheet(const std::string& in, const std::string& out) {
    auto image = read_png(in);
    if (!image) return image.status();
    auto bitmap = image_to_sheet(*image, in);
    if (!bitmap) return bitmap.status();
    return write_file(out, crunch(*bitmap));
}

Status decode_sheet(const std::string& item, const std::string& out) {
    auto bytes = read_file(item);
    if (!bytes) return bytes.status();
    // One byte more than a sheet, so that a longer item is told apart.
    auto bitmap = decrunch_bytes(*bytes, SHEET_BYTES + 1);
    if (!bitmap) return Status::failure(item + ": " + bitmap.message());
    if (bitmap->size() != SHEET_BYTES)
        return Status::failure(item + ": unpacks to " + std::to_string(bitmap->size()) +
                               " bytes; a graphics sheet has 48000");
    return write_indexed_png(out, sheet_to_image(*bitmap));
}

void add_sheet(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "sheet", "Convert the graphics sheet (strips and markers) between PNG and its packed item");
    cmd->require_subcommand(1);
    auto paths = std::make_shared<std::pair<std::string, std::string>>();

    auto* enc = cmd->add_subcommand(
        "encode", "Pack a 640x600 two-colour PNG into the sheet item (the lighter colour is set)");
    enc->add_option("IN", paths->first, "the PNG to pack")->required();
    enc->add_option("OUT", paths->second, "the packed item to write")->required();
    enc->callback([paths] { set_exit_code(report(encode_sheet(paths->first, paths->second))); });

    auto* dec = cmd->add_subcommand("decode",
                                    "Turn a packed sheet item into a PNG, set bits white on black");
    dec->add_option("ITEM", paths->first, "the packed item to read")->required();
    dec->add_option("OUT", paths->second, "the PNG to write")->required();
    dec->callback([paths] { set_exit_code(report(decode_sheet(paths->first, paths->second))); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_sheet);
