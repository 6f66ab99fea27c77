// SPDX-License-Identifier: MIT
// An issue named on korvex-pack's command line: its folder, or its zip file
// (zip/issue_zip.h) unpacked into a temporary folder that lives as long as
// the command does. The commands then read the folder as they always have.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>

namespace korvex::pack {

class IssueInput {
  public:
    // A folder is taken as it is (the command checks it); a file must be a
    // sound issue zip, else the zip's one-line refusal.
    static Result<IssueInput> open(const std::string& path);

    IssueInput(IssueInput&& other) noexcept;
    IssueInput& operator=(IssueInput&&) = delete;
    ~IssueInput();

    // The folder to read.
    const std::filesystem::path& dir() const { return dir_; }
    bool from_zip() const { return !temporary_.empty(); }

  private:
    IssueInput() = default;
    std::filesystem::path dir_;
    std::filesystem::path temporary_; // removed with the input
};

} // namespace korvex::pack
