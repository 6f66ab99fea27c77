// SPDX-License-Identifier: MIT
// korvex-pack strip SRC: draws each named section's strip into the issue's
// graphics sheet (authoring/strips.h), from the contents file's section
// names, in the built-in font or a font file.
#include "authoring/lettering.h"
#include "authoring/sheet_codec.h"
#include "authoring/source_text.h"
#include "authoring/strips.h"
#include "formats/contents.h"
#include "image/png.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

struct StripOptions {
    std::string src, font, out;
    // Kept when --capital-height is not given; a given value must lie in 8 to 50.
    int capital_height = 27;
};

// Contents, names, sheet and font are all read and checked before anything is drawn, and the sheet
// is written last, so a failure in an earlier step leaves the sheet on disk as it was.
int run_strip(const StripOptions& o) {
    namespace fs = std::filesystem;
    const fs::path contents_path = fs::path(o.src) / "contents.txt";
    const auto bytes = read_text_file(contents_path.string());
    if (!bytes) return fail(bytes.message());
    std::vector<std::string> faults;
    const SourceText text = read_source_text(*bytes, contents_path.string(), SourceKind::Contents,
                                             SourceEncoding::Detect, true, faults);
    // Every fault is printed before giving up, so that one run shows them all; the result of fail
    // is dropped here, hence the plain 1 below.
    for (const std::string& f : faults) fail(f);
    if (!faults.empty()) return 1;
    const auto contents = parse_contents(text.text, contents_path.string());
    if (!contents) return fail(contents.message());
    const auto named = strip_names(*contents);
    if (!named) return fail(named.message());
    const auto& names = *named;
    // An empty entry is a slot without a name. std::all_of is also true of an empty list, so that
    // ends here too.
    if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }))
        return fail(contents_path.string() +
                    ": no page names its section; write 'page N strip S NAME' to name one");

    const fs::path sheet_path = fs::path(o.src) / "art" / "sheet.png";
    const auto image = read_png(sheet_path);
    if (!image) return fail(image.message());
    // The strips are drawn into the sheet as it stands, so art/sheet.png must already exist and
    // convert.
    auto sheet = image_to_sheet(*image, sheet_path.string());
    if (!sheet) return fail(sheet.message());

    StripStyle style;
    style.capital_height = o.capital_height;
    // Owns the font for the rest of the function: style.font is only a raw pointer to it, so this
    // must not move into the block below, or draw_strips would read a destroyed font.
    std::unique_ptr<lettering::FontFile> font;
    if (!o.font.empty()) {
        auto opened = lettering::FontFile::open(o.font);
        if (!opened) return fail(opened.message());
        font = std::move(*opened);
        style.font = font.get();
    }
    if (const Status s = draw_strips(*sheet, names, style); !s)
        return fail(sheet_path.string() + ": " + s.message());
    // Without --out the source's own sheet is replaced, and the next run starts from the one
    // written here.
    const std::string out = o.out.empty() ? sheet_path.string() : o.out;
    if (const Status s = write_png(out, sheet_to_image(*sheet)); !s) return fail(s.message());
    // The slot's place in the list times 8 is the number shown: the third slot, index 2, prints as
    // strip 16.
    for (std::size_t slot = 0; slot < names.size(); ++slot)
        if (!names[slot].empty())
            std::cout << "korvex-pack: " << out << ": strip " << slot * 8 << ": " << names[slot]
                      << '\n';
    return 0;
}

void add_strip(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "strip", "Draw each section's strip into art/sheet.png from the section names of "
                 "contents.txt ('page N strip S NAME'), turned and framed as the strips are");
    // The options are bound to these fields by reference and filled in after add_strip has
    // returned; the callback's copy of the shared pointer keeps them alive until then.
    auto o = std::make_shared<StripOptions>();
    cmd->add_option("SRC", o->src, "the issue's source folder")->required();
    cmd->add_option("--font", o->font,
                    "A TrueType or OpenType font file for the names (the built-in font when not "
                    "given)");
    cmd->add_option("--capital-height", o->capital_height,
                    "The height of a font file's capitals in pixels (27 when not given)")
        ->check(CLI::Range(8, 50));
    cmd->add_option("--out", o->out, "Write the sheet here instead of over art/sheet.png");
    cmd->callback([o] { set_exit_code(run_strip(*o)); });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_strip);
