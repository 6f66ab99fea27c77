// SPDX-License-Identifier: MIT
// An issue's folder or its zip, for the commands that read an issue.
#include "tools/pack/issue_input.h"

#include "zip/issue_zip.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace korvex::pack {

// Gives the commands one folder to read, whether the path named a folder or a zip, and cleans up
// what it unpacked. `temporary_` decides ownership: it is set only for a folder made here, so the
// destructor leaves a folder the user named alone. Moving an input hands that ownership on.
Result<IssueInput> IssueInput::open(const std::string& path) {
    IssueInput input;
    if (!is_issue_zip(path)) {
        input.dir_ = path;
        return input;
    }
    auto issue = read_issue_zip(path);
    if (!issue) return Error{issue.message()};
    std::error_code ec;
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "korvex-zip.XXXXXX").string();
    if (ec || !mkdtemp(pattern.data()))
        return Error{path + ": no temporary folder to unpack it into"};
    // Set before unpacking: if the extraction fails halfway, the return destroys `input`, and its
    // destructor removes the partly filled folder.
    input.temporary_ = pattern;
    input.dir_ = pattern;
    if (const Status s = extract_issue_zip(*issue, input.dir_); !s) return Error{s.message()};
    return input;
}

IssueInput::IssueInput(IssueInput&& other) noexcept
    : dir_(std::move(other.dir_)), temporary_(std::move(other.temporary_)) {
    // A moved-from path has an unspecified value. Without the clear, the old object's destructor
    // could delete the folder the new one still reads.
    other.temporary_.clear();
}

IssueInput::~IssueInput() {
    if (temporary_.empty()) return;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor; the folder
    // then stays behind without a message.
    std::filesystem::remove_all(temporary_, ec);
}

} // namespace korvex::pack
