// SPDX-License-Identifier: MIT
// Whole-file reads and writes for the toolkit's commands. Messages name the
// file: "PATH: cannot be read".
#pragma once

#include "util/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::pack {

Result<std::vector<std::uint8_t>> read_file(const std::string& path);
Result<std::string> read_text_file(const std::string& path);
Status write_file(const std::string& path, std::span<const std::uint8_t> bytes);
Status write_file(const std::string& path, std::string_view bytes);

} // namespace korvex::pack
