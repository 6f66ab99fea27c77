// SPDX-License-Identifier: MIT
// Putting a set of files into a folder as a whole: after any failure, and
// after a kill once the next write into the folder has recovered, the folder
// holds all the old files or all the new ones, never some of each.
//
// How (every name below is in the folder):
//   1. the folder is locked (flock) against a second writer, and the
//      leftovers of a write that was cut short are recovered (below);
//   2. each new file is written to ".NAME.partial", created exclusively
//      (O_EXCL, never through a symlink), written whole and synced;
//   3. each old NAME is kept as ".NAME.old" (a hard link, else a copy);
//      a NAME that is a folder or other than a file fails the write here,
//      before anything has changed;
//   4. the journal ".korvex-write.journal" says "forward" and which NAMEs
//      were there before; it and the folder are synced;
//   5. each ".NAME.partial" is renamed to NAME; should one fail, the journal
//      says "back" and every NAME put in place is given its old file again;
//   6. the ".NAME.old" files and the journal are removed.
// Recovery: a whole journal that says "forward" puts every ".NAME.partial"
// still there in place; one that says "back" puts every ".NAME.old" back
// (and removes the NAMEs that were not there before); without a journal, or
// with one cut short in its writing (nothing was renamed yet), the
// ".NAME.partial" and ".NAME.old" files are removed. Each step can be taken
// again, so a recovery that is itself killed is recovered next time.
//
// A test hook: with KORVEX_PACK_TEST_FAULT set to "N:kill" or "N:fail", the
// N-th step (counted from 1: every create, write, sync, link, rename and
// removal above) kills the process with SIGKILL or fails as an I/O error
// would; "recovered:kill" kills it right after a recovery; "list" prints each
// step's number and name on standard error. Nothing else reads it.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace korvex {

struct FileToWrite {
    std::string name; // a plain file name in the folder
    std::span<const std::uint8_t> bytes;
};

inline constexpr char WRITE_JOURNAL[] = ".korvex-write.journal";

// Writes the files into dir (which must exist) as a whole. notes gets a line
// for a recovery made on the way ("DIR: a write cut short ... was finished").
// Fails with one line naming the file and the reason; the folder then holds
// its old files.
Status write_files_whole(const std::filesystem::path& dir, std::span<const FileToWrite> files,
                         std::vector<std::string>& notes);

// Recovers the leftovers of a write of these names into dir that was cut
// short, as above; notes gets a line if there was anything to do.
Status recover_files(const std::filesystem::path& dir, std::span<const std::string> names,
                     std::vector<std::string>& notes);

// A write into dir was cut short and is not yet recovered.
bool write_cut_short(const std::filesystem::path& dir);

} // namespace korvex
