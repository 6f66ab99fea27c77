// SPDX-License-Identifier: MIT
// The reader's command-line scripts over arbitrary text: key scripts
// (--keys, --keys-file) and hardware lists (--hardware).
//
// Input: a byte that picks the parser, then the text. A script is refused
// in one line or gives keys, each of which its name (key_name) gives back
// (a printable character's name at most its character);
// a hardware list is refused in one line (when it has no line break of its
// own) or gives a configuration.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "platform/hardware.h"
#include "platform/keys.h"

#include <string_view>

namespace korvex::fuzz {

int key_script_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    const auto rest = in.rest();
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

    if (mode & 1) {
        const auto config = parse_hardware_list(text);
        // The refusal quotes the item it refuses, line breaks and all: a
        // list on the command line has none.
        if (!config && text.find_first_of("\r\n") == std::string_view::npos)
            KORVEX_FUZZ_CHECK(!config.message().empty() &&
                                  config.message().find('\n') == std::string::npos,
                              "the refusal is not one line: " + config.message());
        return 0;
    }
    const auto keys = parse_key_script(text);
    if (!keys) {
        KORVEX_FUZZ_CHECK(!keys.message().empty() && keys.message().find('\n') == std::string::npos,
                          "the refusal is not one line: " + keys.message());
        return 0;
    }
    KeyStroke last{0xFF, 0xFF};
    for (const KeyStroke& k : *keys) {
        if (k == last) continue; // repeats
        last = k;
        const std::string name = key_name(k);
        const auto back = key_by_name(name);
        // A printable character is named by itself, whatever its scan code,
        // and only letters and digits read back as keys.
        if (name.size() == 1) {
            KORVEX_FUZZ_CHECK(!back || back->ascii == k.ascii,
                              "the name '" + name + "' gives another key");
            continue;
        }
        KORVEX_FUZZ_CHECK(back && *back == k, "the name '" + name + "' does not give its key back");
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::key_script_one(data, size);
}
#endif
