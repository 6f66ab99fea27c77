// SPDX-License-Identifier: MIT
// An issue as one zip file, as issues are passed around: the three archive
// files (and KORVEX.NFO, when there is one) at the zip's top or in one folder
// of it, their names matched as DOS matches them, without regard to case.
//
// read_issue_zip reads the zip through libarchive and keeps the issue's
// entries in memory; every other entry is skipped unread. It refuses, with
// one line that names the zip and the entry:
//   - a zip that libarchive cannot read, or an entry whose data is damaged
//     (bad CRC, cut short);
//   - a name that climbs out of the zip's folder (an absolute name, or a
//     ".." part);
//   - an archive file held twice (in two folders, or twice in one);
//   - an entry of the issue larger than MAX_ENTRY_BYTES, by its declared
//     size or by what its data turns out to hold (a zip bomb);
//   - a zip that lacks one of the three archive files, or holds them in
//     more than one folder.
// The reader library knows nothing of zips: a ZipStore is a MemoryStore
// filled from one, over which the reader runs as over a folder.
#pragma once

#include "platform/pc.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvex {

// No archive file of an issue comes near this; anything larger is refused
// before it is unpacked.
inline constexpr std::uint64_t MAX_ENTRY_BYTES = std::uint64_t{32} << 20;

struct IssueZip {
    // Lower-case names ("korvex1.dat", ..., "korvex.nfo") to their bytes.
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::string folder; // the folder in the zip that holds them; "" at its top
};

// Whether path names a file that is to be read as a zip: a regular file
// (an issue's folder is a directory).
bool is_issue_zip(const std::filesystem::path& path);

Result<IssueZip> read_issue_zip(const std::filesystem::path& zip);

// Writes the issue of folder dir as a zip: its three archive files at the
// top under their lower-case names, and KORVEX.NFO when the folder has one.
// The message names the missing file or the failed write.
Status write_issue_zip(const std::filesystem::path& dir, const std::filesystem::path& zip);

// Writes the entries of an issue zip into folder dir (made if missing) under
// their lower-case names.
Status extract_issue_zip(const IssueZip& issue, const std::filesystem::path& dir);

// The files of an issue zip as the reader's magazine folder.
class ZipStore : public MemoryStore {
  public:
    explicit ZipStore(IssueZip issue) { files = std::move(issue.files); }
};

} // namespace korvex
