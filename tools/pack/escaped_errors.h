// SPDX-License-Identifier: MIT
// korvex-pack's messages quote file names and the text of source files;
// none of their control characters may reach the terminal as they are (an
// ESC could set the terminal's title or clear it). Every byte written to
// standard error goes through this filter: line ends and tabs pass, any
// other C0 control character and DEL become \xHH, and a C1 control
// character in UTF-8 (U+0080 to U+009F) becomes \u00HH.
#pragma once

#include <string>
#include <string_view>

namespace korvex::pack {

std::string escape_controls(std::string_view text);

// Puts the filter in front of std::cerr for the rest of the run.
void escape_standard_error();

} // namespace korvex::pack
