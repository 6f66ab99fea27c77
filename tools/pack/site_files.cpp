// SPDX-License-Identifier: MIT
// The reader's page and an issue's archives, found and copied for a site.
#include "tools/pack/site_files.h"

#include "tools/pack/files.h"

#include <cctype>
#include <optional>
#include <system_error>

namespace korvex::pack {

namespace {

namespace fs = std::filesystem;

// The entry of dir named `name` in any case.
std::optional<fs::path> find_in(const fs::path& dir, const std::string& name) {
    // The exact spelling is tried first, so where a folder holds both korvex1.dat and KORVEX1.DAT,
    // the lower-case file wins whatever order the folder lists them in.
    std::error_code ec;
    if (fs::is_regular_file(dir / name, ec)) return dir / name;
    // With an error code in place of exceptions, a folder that cannot be read ends the loop, and
    // the caller gets nullopt as for a missing file.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Only the entry is lowered, so `name` must come in lower case, as SITE_ARCHIVES has it.
        // The cast is needed because std::tolower is undefined for negative char values.
        for (char& c : entry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry == name && fs::is_regular_file(it->path(), ec)) return it->path();
    }
    return std::nullopt;
}

bool has_page(const fs::path& dir) {
    std::error_code ec;
    for (const char* f : PAGE_FILES)
        if (!fs::is_regular_file(dir / f, ec)) return false;
    return true;
}

} // namespace

Result<fs::path> find_page_dir(const std::string& given) {
    std::vector<fs::path> dirs;
    if (!given.empty()) {
        // A given folder is the only candidate: if it lacks a page file, the call fails rather
        // than fall back to another page.
        dirs.emplace_back(given);
    } else {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // Two steps up from the program: /usr/bin/korvex-pack gives /usr/share/korvex/web. Where
        // the link cannot be read, this place is left out.
        if (!ec) dirs.push_back(exe.parent_path().parent_path() / "share" / "korvex" / "web");
#ifdef KORVEX_BUILD_WEB_SITE_DIR
        dirs.emplace_back(KORVEX_BUILD_WEB_SITE_DIR);
#endif
#ifdef KORVEX_WEB_SITE_DIR
        dirs.emplace_back(KORVEX_WEB_SITE_DIR);
#endif
    }
    for (const fs::path& d : dirs)
        if (has_page(d)) return d;
    std::string places;
    // Three places read "A, B or C", two read "A or B".
    for (std::size_t i = 0; i < dirs.size(); ++i)
        places += (i == 0 ? "" : i + 1 == dirs.size() ? " or " : ", ") + dirs[i].string();
    return Error{"the reader's page (index.html, korvex-page.js, korvex-web.js, "
                 "korvex-web.wasm) is not in " +
                 (places.empty() ? std::string("any known folder") : places) +
                 "; build it with `cmake --preset web && cmake --build --preset web` in the "
                 "source tree, or name its folder with --web"};
}

Result<std::vector<fs::path>> find_archives(const fs::path& issue) {
    std::vector<fs::path> archives;
    for (const char* name : SITE_ARCHIVES) {
        const auto found = find_in(issue, name);
        if (!found)
            return Error{(issue / name).string() +
                         ": missing; an issue folder holds korvex1.dat, korvex2.dat and "
                         "korvex3.dat (korvex-pack build makes them)"};
        // Pushed in SITE_ARCHIVES order under the spelling on disk; run_site pairs entry i with
        // SITE_ARCHIVES[i] for the published name.
        archives.push_back(*found);
    }
    return archives;
}

Status copy_files(const std::vector<std::pair<fs::path, fs::path>>& copies) {
    // Stops at the first failure; the files already written stay.
    for (const auto& [from, to] : copies) {
        const auto bytes = read_file(from.string());
        if (!bytes) return bytes.status();
        if (Status s = write_file(to.string(), *bytes); !s) return s;
    }
    return {};
}

} // namespace korvex::pack
