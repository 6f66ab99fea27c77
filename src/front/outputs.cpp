// SPDX-License-Identifier: MIT
// Outputs that would overwrite the issue (front/outputs.h).
#include "front/outputs.h"

#include "platform/pc.h"
#include "zip/issue_zip.h"

#include <system_error>
#include <utility>

namespace korvex {

// Compares each file the run would write with the issue's own files and returns a failure naming
// the option on the first match, else an empty Status. An issue that is a zip is compared as one
// file first; the archive names are looked up in options.dir after that. An option that is not set
// is passed over.
Status check_outputs(const RunOptions& options) {
    const std::pair<const char*, const std::optional<std::filesystem::path>*> outputs[] = {
        {"--record", &options.record_file},
        {"--trace", &options.trace_file},
        {"--screenshot", &options.screenshot},
        {"--text", &options.text_file},
    };
    // An issue's zip is the issue's one file.
    if (is_issue_zip(options.dir))
        for (const auto& [option, path] : outputs) {
            // With ec, an output that does not exist yet compares unequal and passes, and nothing
            // is thrown for it.
            std::error_code ec;
            if (*path && std::filesystem::equivalent(**path, options.dir, ec))
                return Status::failure(std::string(option) + " " + (*path)->string() +
                                       " names the issue's zip; it would be overwritten, so the "
                                       "run does not start");
        }
    for (const char* archive : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) {
        const auto found = DirectoryStore::find(options.dir, archive);
        // Only archives that are there can be overwritten; the others are not compared.
        if (!found) continue;
        for (const auto& [option, path] : outputs) {
            std::error_code ec;
            if (*path && std::filesystem::equivalent(**path, *found, ec))
                return Status::failure(std::string(option) + " " + (*path)->string() + " names " +
                                       found->filename().string() +
                                       ", an archive file of the issue; it would be "
                                       "overwritten, so the run does not start");
        }
    }
    return {};
}

} // namespace korvex
