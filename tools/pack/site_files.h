// SPDX-License-Identifier: MIT
// What the site and shelf commands share: where the reader's page is, and an
// issue folder's three archive files under the names the page asks for.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvex::pack {

inline constexpr const char* SITE_ARCHIVES[] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
inline constexpr const char* PAGE_FILES[] = {"index.html", "korvex-page.js", "korvex-web.js",
                                             "korvex-web.wasm"};
// The page's own scripts beside them where the web build has them: zips in
// the picker, and the search of a shelf.
inline constexpr const char* PAGE_EXTRAS[] = {"korvex-zip.js", "korvex-shelf.js"};
// Those of them that a site's page names and korvex-pack site hashes: the
// zip reader and the finder, which the page loads when search or a position
// needs it.
inline constexpr const char* PAGE_OPTIONAL[] = {"korvex-zip.js", "korvex-find.js",
                                                "korvex-find.wasm"};

// The folder of the reader's page: --web, else beside an installed
// korvex-pack (share/korvex/web), else the web build made with this build
// (its web/ folder), else the web build of this source tree (build/web);
// else a message that names them and says how to build it.
Result<std::filesystem::path> find_page_dir(const std::string& web);

// The three archive files of an issue folder, matched in any case, in
// archive order; else "DIR/korvexN.dat: missing; ...".
Result<std::vector<std::filesystem::path>> find_archives(const std::filesystem::path& issue);

// Copies each file to its place; the first that fails is named.
Status
copy_files(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& copies);

} // namespace korvex::pack
