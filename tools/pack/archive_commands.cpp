// SPDX-License-Identifier: MIT
// korvex-pack crunch IN OUT | decrunch IN OUT | list ARCHIVE | extract DIR ID OUT
//
// Raw packed streams, and the items of archive files: listed from the
// directory, or extracted exactly as the reader loads them.
#include "archive/decrunch.h"
#include "archive/loader.h"
#include "authoring/archive_file.h"
#include "authoring/crunch.h"
#include "backends/headless/headless.h"
#include "display/buffers.h"
#include "platform/pc.h"
#include "state/context.h"
#include "tools/pack/commands.h"
#include "tools/pack/escaped_errors.h"
#include "tools/pack/files.h"
#include "tools/pack/issue_input.h"
#include "zip/issue_zip.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace korvex::pack {

namespace {

// Reads the whole input into memory and packs it there. The line with the two sizes comes after
// the write has succeeded, so seeing it means OUT was written.
Status run_crunch(const std::string& in, const std::string& out) {
    auto data = read_file(in);
    if (!data) return data.status();
    const std::vector<std::uint8_t> stream = crunch(*data);
    if (Status s = write_file(out, stream); !s) return s;
    std::cout << in << ": " << data->size() << " bytes packed into " << stream.size() << '\n';
    return {};
}

// max_out bounds what the stream may unpack to, so a small damaged input cannot ask for endless
// output. OUT is written only once the whole stream has unpacked; an error from the unpacking gets
// the input's path put in front.
Status run_decrunch(const std::string& in, const std::string& out, std::size_t max_out) {
    auto stream = read_file(in);
    if (!stream) return stream.status();
    auto data = decrunch_bytes(*stream, max_out);
    if (!data) return Status::failure(in + ": " + data.message());
    return write_file(out, *data);
}

// Declared ahead because run_list uses it both for a plain archive file and for each file of a
// zip.
Status run_list_one(const std::string& path, int number, const std::string& shown);

// A zip starts with a local header (or, empty, with its end record).
// Only a regular file is opened to look (a FIFO would block the open).
bool starts_as_zip(const std::string& path) {
    // With an error_code the check does not throw on a missing or unreadable path. It gives false,
    // and run_list goes on to open the path as a plain archive file, which is where the failure
    // gets reported.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char b[4] = {};
    in.read(b, sizeof b);
    // A file shorter than four bytes fails the gcount test and counts as no zip.
    return in.gcount() == 4 && b[0] == 'P' && b[1] == 'K' &&
           ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// An archive file, or each of the three in an issue's zip.
Status run_list(const std::string& path, int number) {
    if (!starts_as_zip(path)) return run_list_one(path, number, path);
    const auto input = IssueInput::open(path);
    if (!input) return input.status();
    // Inside a zip the loop supplies each file's number, so --number has no effect here. The first
    // file that fails ends the listing.
    for (int n = 1; n <= 3; ++n) {
        const std::string name = archive_name(n);
        if (n > 1) std::printf("\n");
        if (Status s = run_list_one((input->dir() / name).string(), n, path + ": " + name); !s)
            return s;
    }
    return {};
}

// path is what gets opened and shown is what messages call it; they differ for a zip, where path
// lies under input->dir(). A number of 0 means the user gave none.
Status run_list_one(const std::string& path, int number, const std::string& shown) {
    // Read where needed, never whole: an archive can be gigabytes.
    auto file = FileSource::open(path);
    if (!file) return file.status();
    // A number from --number wins over the name. Names are compared in lower case, so KORVEX2.DAT
    // gives 2; a name that matches none leaves 0 for read_directory to deal with.
    if (number == 0 && (*file)->size() > 0) {
        // Without our signature, the file's name tells its number.
        std::string name = std::filesystem::path(path).filename().string();
        // tolower is defined only for EOF and unsigned char values, and a plain char above 0x7F
        // may be negative, hence the cast.
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (int n = 1; n <= 3; ++n)
            if (name == archive_name(n)) number = n;
    }
    auto dir = read_directory(**file, number);
    if (!dir) return Status::failure(shown + ": " + dir.message());

    std::printf("%s: archive file %d (%s), %zu records\n", escape_controls(shown).c_str(),
                dir->file_number, archive_name(dir->file_number), dir->entries.size());
    std::printf("%5s %5s %10s %10s %10s  %s\n", "index", "id", "offset", "packed", "unpacked",
                "kind");
    // Points into dir->entries, which stays unchanged until the function returns. A faulty record
    // does not stop the loop: every record is printed, and the first fault then decides the
    // result.
    const DirectoryEntry* first_fault = nullptr;
    for (const DirectoryEntry& e : dir->entries) {
        std::printf("%5u %5u %10u %10zu %10zu  %s%s%s\n", e.index, e.id, e.offset, e.packed,
                    e.unpacked, e.stored ? "stored" : "packed", e.fault.empty() ? "" : "  ",
                    e.fault.c_str());
        if (!e.fault.empty() && !first_fault) first_fault = &e;
    }
    if (first_fault)
        return Status::failure(shown + ": item " + std::to_string(first_fault->id) + ": " +
                               first_fault->fault);
    return {};
}

// The reader's buffer for an item: the pictures' own, else ArticleText.
std::size_t destination_for(ArchiveItemId id) {
    // The id is not checked against the archive here. One that no archive holds gets the article
    // size, and the load finds out.
    return id == BACKDROP_ITEM ? BACKDROP_BYTES : id == SHEET_ITEM ? SHEET_BYTES : ARTICLE_BYTES;
}

// Gets the item through load_item, the reader's own loader, run on an emulated machine over the
// issue's folder. Messages are built on given, the path the user typed, since dir may be another
// folder when a zip was given.
Status run_extract(const std::string& given, unsigned id, const std::string& out) {
    const auto input = IssueInput::open(given);
    if (!input) return input.status();
    const std::string dir = input->dir().string();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return Status::failure(dir + ": is not a folder");
    // The order matters: pc is built from host and store, and k from pc, so they are also
    // destroyed in the reverse order.
    DirectoryStore store(dir);
    headless::HeadlessHost host;
    EmulatedPc pc(host, store);
    Context k(pc);
    // Has the full size of the reader's buffer during the load and is cut to k.loader.loaded
    // afterwards, so OUT holds no unused tail.
    std::vector<std::uint8_t> buffer(destination_for(static_cast<ArchiveItemId>(id)));
    const Status loaded = load_item(k, static_cast<ArchiveItemId>(id), buffer);
    // What the reader would have, even after a fault; the fault still fails the command.
    buffer.resize(k.loader.loaded);
    // These three faults leave OUT unwritten. After any other fault the bytes that did load are
    // written first, and if that write fails, its error is returned instead of the load's.
    if (k.loader.fault != LoadFault::MissingFile && k.loader.fault != LoadFault::RecordPastEnd &&
        k.loader.fault != LoadFault::OffsetPastEnd)
        if (Status s = write_file(out, buffer); !s) return s;
    if (k.loader.fault == LoadFault::RecordPastEnd)
        return Status::failure((std::filesystem::path(given) / loaded.message()).string() +
                               ": the archive holds no such item");
    if (!loaded) return Status::failure((std::filesystem::path(given) / loaded.message()).string());
    return {};
}

// An item id as given on the command line: a number 0 to 65535.
std::optional<unsigned> parse_item_id(const std::string& text) {
    // At most five digits reach stoul, so it can neither throw nor overflow. Testing for digits
    // also refuses "-1", "+5" and " 7", which stoul itself would take. Leading zeros count towards
    // the length: "00042" is 42, but "000042" is refused.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long v = std::stoul(text);
    // Five digits go up to 99999, so the range still needs its own test: 65535 passes, 65536 does
    // not.
    if (v > 65535) return std::nullopt;
    return static_cast<unsigned>(v);
}

void add_archive_commands(CLI::App& app) {
    struct Options {
        std::string in, out, dir;
        // 64 << 20 is 67108864 bytes, the 64 MiB the help text names.
        std::size_t max_out = std::size_t{64} << 20;
        // 0 stands for "not given"; the range check on --number keeps a user from entering it.
        int number = 0;
        std::string id;
    };
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. Each callback holds a copy of the shared pointer, which keeps them alive. The
    // subcommands share the one object, so IN and ARCHIVE both land in o->in.
    auto o = std::make_shared<Options>();

    auto* c = app.add_subcommand("crunch", "Pack any file into a packed stream, the smallest the "
                                           "stream format allows");
    c->add_option("IN", o->in, "the file to pack")->required();
    c->add_option("OUT", o->out, "the packed stream to write")->required();
    c->callback([o] { set_exit_code(report(run_crunch(o->in, o->out))); });

    auto* d = app.add_subcommand("decrunch", "Unpack a packed stream");
    d->add_option("IN", o->in, "the packed stream")->required();
    d->add_option("OUT", o->out, "the file to write")->required();
    d->add_option("--max", o->max_out, "the most bytes the stream may unpack to (64 MiB)");
    d->callback([o] { set_exit_code(report(run_decrunch(o->in, o->out, o->max_out))); });

    auto* l = app.add_subcommand("list", "List the items of an archive file: index, id, offset, "
                                         "packed and unpacked size, stored or packed");
    l->add_option("ARCHIVE", o->in,
                  "the archive file (korvex1.dat, korvex2.dat or korvex3.dat), or an issue's zip "
                  "(its three files)")
        ->required();
    l->add_option("--number", o->number,
                  "the file's number (1, 2 or 3), when neither its header nor its name tells it")
        ->check(CLI::Range(1, 3));
    l->callback([o] { set_exit_code(report(run_list(o->in, o->number))); });

    auto* x =
        app.add_subcommand("extract", "Write one item exactly as the reader loads it into its "
                                      "buffer (failing, after writing what loaded, on a fault)");
    x->add_option("DIR", o->dir, "the folder with the archive files, or the issue's zip")
        ->required();
    // Taken as text so that parse_item_id decides what a valid id is and the callback can word the
    // error.
    x->add_option("ID", o->id, "the item's id (0-65535)")->required();
    x->add_option("OUT", o->out, "the file to write")->required();
    x->callback([o] {
        const auto id = parse_item_id(o->id);
        if (!id) {
            // The 1 that report returns is dropped on purpose: a malformed id is a bad command
            // line, which exits with 2.
            report(Status::failure("extract: '" + o->id +
                                   "' is not an item id (a number, 0 to 65535)"));
            set_exit_code(2);
            return;
        }
        set_exit_code(report(run_extract(o->dir, *id, o->out)));
    });
}
KORVEX_PACK_COMMAND(add_archive_commands);

} // namespace

} // namespace korvex::pack
