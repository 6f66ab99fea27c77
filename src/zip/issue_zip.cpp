// SPDX-License-Identifier: MIT
// Issue zips through libarchive: read into memory with the refusals of
// issue_zip.h, and written from an issue's folder.
#include "zip/issue_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Moves an issue between a zip on disk, an IssueZip in memory and a folder of files. Reading walks
// the zip once, front to back, gathering the wanted entries in a map; whether the set is complete
// and shares one folder is judged only after the last entry, as entries may come in any order.
// Writing goes straight from folder to zip without an IssueZip. Failures come back as one line of
// text, and the libarchive handles are freed by their unique_ptr on whichever path a function
// leaves.
constexpr const char* ARCHIVES[] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
constexpr const char* INFO_FILE = "korvex.nfo";

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 7Fh can be, so each goes
    // through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares exactly against lower-case names, so the caller has to pass the name through lower
// first.
bool is_issue_name(const std::string& lower_name) {
    return lower_name == INFO_FILE || std::any_of(std::begin(ARCHIVES), std::end(ARCHIVES),
                                                  [&](const char* a) { return lower_name == a; });
}

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
// Freeing a handle that is still open also closes it, but the result is lost here; write_issue_zip
// therefore closes explicitly on success.
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string error_of(archive* a) {
    // The text belongs to the handle and may be null; returning a string copies it before the
    // handle is freed.
    const char* e = archive_error_string(a);
    return e ? e : "unknown error";
}

// An entry's name split at its slashes (a DOS tool may have written
// backslashes); nothing when it climbs out of the zip's folder.
std::optional<std::vector<std::string>> name_parts(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt; // a drive letter
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end so that the last part is closed by the same branch as the others:
    // "Issue\KORVEX1.DAT" gives "Issue" and "KORVEX1.DAT", and "./a//b/" gives "a" and "b".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            // No ".." is resolved: "a/../b" is refused although it would stay inside.
            if (part == "..") return std::nullopt;
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    // Can be empty, as for "./", so callers test for that before taking the last part.
    return parts;
}

struct Found {
    std::string entry;  // the entry's name as the zip has it
    std::string folder; // its folder, lower case
    std::vector<std::uint8_t> bytes;
};

} // namespace

bool is_issue_zip(const fs::path& path) {
    // With the error code, a path that is missing or cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

Result<IssueZip> read_issue_zip(const fs::path& zip) {
    const std::string where = zip.string();
    std::unique_ptr<archive, ReadCloser> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), zip.c_str(), 1 << 16) != ARCHIVE_OK)
        return Error{where + ": cannot be read as a zip: " + error_of(a.get())};

    std::map<std::string, Found> found; // by lower-case file name
    std::string last;                   // the last entry read, for a fault between entries
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // After a warning the entry is still usable; any other code ends the read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return Error{where + ": " + (last.empty() ? "" : "after " + last + ": ") +
                         "not a zip or damaged: " + error_of(a.get())};
        const char* raw = archive_entry_pathname(entry);
        // libarchive gives null for a name it cannot convert to the current locale. If the UTF-8
        // form is null too, the name becomes empty and name_parts refuses it.
        if (!raw) raw = archive_entry_pathname_utf8(entry);
        const std::string name = raw ? raw : "";
        last = name;
        // Checked before the entry is filtered, so one climbing name refuses the whole zip, even
        // on an entry that would be skipped.
        const auto parts = name_parts(name);
        if (!parts) return Error{where + ": " + name + ": the name climbs out of the zip's folder"};
        if (archive_entry_filetype(entry) == AE_IFDIR || parts->empty()) continue;

        const std::string file = lower(parts->back());
        // A link or other special entry is skipped even under an issue file's name.
        if (!is_issue_name(file) || archive_entry_filetype(entry) != AE_IFREG) {
            archive_read_data_skip(a.get());
            continue;
        }
        std::string folder;
        // Leaves out the last part: "Disk/Issue7/KORVEX1.DAT" gives "disk/issue7/", and a name at
        // the top gives "".
        for (std::size_t i = 0; i + 1 < parts->size(); ++i) folder += lower((*parts)[i]) + "/";
        // The key holds no folder, so "a/korvex1.dat" and "b/KORVEX1.DAT" clash. The info file is
        // held to the same rule.
        if (const auto twice = found.find(file); twice != found.end())
            return Error{where + ": " + name + ": " + file + " a second time (the first is " +
                         twice->second.entry + ")"};
        // A zip may leave the size unset or declare it wrongly, so this is only the early refusal;
        // the loop below counts the real bytes.
        if (archive_entry_size_is_set(entry) &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > MAX_ENTRY_BYTES)
            return Error{where + ": " + name + ": declared as " +
                         std::to_string(archive_entry_size(entry)) +
                         " bytes, more than an issue's file can be"};
        Found f{name, folder, {}};
        std::uint8_t chunk[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), chunk, sizeof chunk);
            if (n == 0) break;
            // libarchive's warning codes are negative as well, so a warning that passes for a
            // header refuses the entry here.
            if (n < 0) return Error{where + ": " + name + ": damaged: " + error_of(a.get())};
            // Tested before the chunk is added, so the buffer stays within 33,554,432 bytes; a
            // file of exactly that size passes.
            if (f.bytes.size() + static_cast<std::size_t>(n) > MAX_ENTRY_BYTES)
                return Error{where + ": " + name + ": unpacks to more than " +
                             std::to_string(MAX_ENTRY_BYTES) +
                             " bytes, more than an issue's file can be"};
            f.bytes.insert(f.bytes.end(), chunk, chunk + n);
        }
        found.emplace(file, std::move(f));
    }

    IssueZip issue;
    const Found* first = nullptr;
    for (const char* archive_name : ARCHIVES) {
        const auto it = found.find(archive_name);
        if (it == found.end())
            return Error{where + ": holds no " + std::string(archive_name) +
                         " (an issue's zip holds korvex1.dat, korvex2.dat and korvex3.dat, at "
                         "its top or in one folder)"};
        if (!first) first = &it->second;
        // Both folders are in lower case, so "Issue/" and "ISSUE/" count as one.
        if (it->second.folder != first->folder)
            return Error{where + ": " + it->second.entry + ": not in the folder of " +
                         first->entry + " (an issue's archives are in one folder)"};
    }
    issue.folder = first->folder;
    // An info file outside the archives' folder is dropped without an error. Only the bytes are
    // moved out, so the folder compared here stays intact.
    for (auto& [file, f] : found)
        if (f.folder == issue.folder) issue.files.emplace(file, std::move(f.bytes));
    return issue;
}

Status extract_issue_zip(const IssueZip& issue, const fs::path& dir) {
    std::error_code ec;
    // The error code is not examined; if the folder could not be made, opening the first file
    // fails and is reported below.
    fs::create_directories(dir, ec);
    for (const auto& [name, bytes] : issue.files) {
        const fs::path to = dir / name;
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes out buffered bytes before the test, which also catches a failed open or
        // write. Files written earlier stay in place.
        if (!out.flush()) return Status::failure(to.string() + ": cannot be written");
    }
    return {};
}

Status write_issue_zip(const fs::path& dir, const fs::path& zip) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Status::failure(dir.string() + ": not a folder");
    // All sources are found before the zip is opened, so a missing archive leaves an existing zip
    // untouched.
    std::vector<std::pair<fs::path, std::string>> files; // from, name in the zip
    for (const char* name : ARCHIVES) {
        const auto path = DirectoryStore::find(dir, name);
        if (!path || !fs::is_regular_file(*path, ec))
            return Status::failure((dir / name).string() +
                                   ": missing; an issue folder holds korvex1.dat, korvex2.dat "
                                   "and korvex3.dat (korvex-pack build makes them)");
        files.emplace_back(*path, name);
    }
    if (const auto nfo = DirectoryStore::find(dir, INFO_FILE); nfo && fs::is_regular_file(*nfo, ec))
        files.emplace_back(*nfo, "KORVEX.NFO");

    std::unique_ptr<archive, WriteCloser> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_zip_set_compression_deflate(a.get());
    if (archive_write_open_filename(a.get(), zip.c_str()) != ARCHIVE_OK)
        return Status::failure(zip.string() + ": cannot be written: " + error_of(a.get()));
    for (const auto& [from, name] : files) {
        std::ifstream in(from, std::ios::binary);
        // Read whole because the entry's size goes into its header, ahead of the data.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (in.bad()) return Status::failure(from.string() + ": cannot be read");
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                                   archive_entry_free);
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
        // A fixed time: the same issue makes the same zip.
        archive_entry_set_mtime(e.get(), 820454400, 0); // 1996-01-01
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.data(), bytes.size()) !=
                static_cast<la_ssize_t>(bytes.size()))
            return Status::failure(zip.string() + ": " + name +
                                   ": cannot be written: " + error_of(a.get()));
    }
    // Closing writes the zip's central directory, without which it is incomplete, so success is
    // reported only after this.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return Status::failure(zip.string() + ": cannot be written: " + error_of(a.get()));
    return {};
}

} // namespace korvex
