// SPDX-License-Identifier: MIT
// korvex-pack build SRC OUT: the three archive files of an issue from its
// source folder (authoring/issue.h says what the folder holds).
#include "authoring/issue.h"
#include "tools/pack/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace korvex::pack {

namespace {

// Returns the exit code itself: 0 when the archives were built, 1 for any fault.
int run_build(const std::string& src, const std::string& out, const SourceOptions& options) {
    std::error_code ec;
    // The error_code forms keep a bad path from throwing. The exists test only picks the message:
    // something that is there but is no folder, or nothing there.
    if (!std::filesystem::is_directory(src, ec)) {
        std::cerr << "korvex-pack: " << src
                  << (std::filesystem::exists(src, ec)
                          ? ": not a folder; build takes the issue's source folder"
                          : ": the folder is missing (korvex-pack new makes a starter issue)")
                  << '\n';
        return 1;
    }
    Warnings warnings;
    std::string bar_start;
    auto archives = build_issue(src, out, warnings, options, &bar_start);
    // Printed before the result is looked at, so a failed build shows its warnings too. Warnings
    // alone leave the exit code at 0.
    for (const std::string& w : warnings) std::cerr << "korvex-pack: " << w << '\n';
    if (!archives) {
        // One line a fault: the articles' character faults come all at once.
        const std::string& m = archives.message();
        // For "a\nb" (size 3) the first pass prints "a" and moves to 2; the second finds no
        // newline, takes 3 as the end, prints "b" and moves to 4, which ends the loop. With <= an
        // empty message still prints one line with the prefix.
        for (std::size_t at = 0; at <= m.size();) {
            const std::size_t nl = std::min(m.find('\n', at), m.size());
            std::cerr << "korvex-pack: " << m.substr(at, nl - at) << '\n';
            at = nl + 1;
        }
        return 1;
    }
    std::cout << describe_build(*archives) << bar_start << '\n';
    return 0;
}

void add_build(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "build", "Build an issue's three archive files from its source folder (contents.txt, "
                 "articles/NNN.txt, art/backdrop.png, art/sheet.png)");
    // Both objects are shared because CLI11 writes into them during parsing, when add_build has
    // long returned.
    auto paths = std::make_shared<std::pair<std::string, std::string>>();
    auto options = std::make_shared<SourceOptions>();
    cmd->add_flag("--replace-characters", options->replace_characters,
                  "Put the stand-in the font can show in place of each character it lacks "
                  "(' for \u2019 \u2018 \u201A, - for \u2013 \u2014, ... for \u2026, \" for "
                  "\u201E, x for \u00D7), in the articles, the contents and the closing screen; "
                  "quotes in pairs");
    // The transformer turns the typed name into its SourceEncoding value, in any letter case, and
    // rejects other names while parsing. Without the option, options->encoding keeps the default
    // from SourceOptions.
    cmd->add_option("--encoding", options->encoding,
                    "How the text sources are encoded: utf-8 or cp437 (found from the bytes when "
                    "not given: code page 437 where a file is not UTF-8)")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, SourceEncoding>{{"utf-8", SourceEncoding::Utf8},
                                                  {"cp437", SourceEncoding::Cp437}},
            CLI::ignore_case));
    cmd->add_flag("--snap-colours", options->snap_colours,
                  "Put each backdrop pixel off the start palette on its nearest colour");
    cmd->add_flag("--allow-outside", options->allow_outside,
                  "Read source files that are links to files outside the source folder");
    cmd->add_option("SRC", paths->first, "the issue's source folder")->required();
    cmd->add_option("OUT", paths->second,
                    "the folder to write korvex1.dat, korvex2.dat and "
                    "korvex3.dat into (made if needed)")
        ->required();
    // Capturing the pointers by value keeps the option targets alive until the command runs.
    cmd->callback(
        [paths, options] { set_exit_code(run_build(paths->first, paths->second, *options)); });
}

} // namespace

} // namespace korvex::pack

// Stands outside the namespace, so the function needs its qualified name.
KORVEX_PACK_COMMAND(korvex::pack::add_build);
