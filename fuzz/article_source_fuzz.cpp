// SPDX-License-Identifier: MIT
// The toolkit's article conversion over arbitrary text (the input is the
// article file).
//
// An article is refused with one line a fault, each naming the file, or
// converted into at most 65,535 bytes in which every line end is CR LF and
// there is no other CR or LF, and which come back to the same bytes through
// UTF-8; every warning is one line naming the file.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "authoring/issue.h"
#include "util/codepage.h"

#include <string_view>

namespace korvex::fuzz {

int article_source_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Warnings warnings;
    const auto bytes = convert_article(text, "007.txt", warnings);
    for (const std::string& w : warnings) check_message(w, "007.txt");
    if (!bytes) {
        // Every character fault of the file, one line each.
        const std::string& m = bytes.message();
        check_message(m.empty() ? m : m.substr(0, m.find('\n')), "007.txt:");
        for (std::size_t at = m.find('\n'); at != std::string::npos; at = m.find('\n', at + 1))
            check_message(m.substr(at + 1, m.find('\n', at + 1) - (at + 1)), "007.txt:");
        return 0;
    }
    const Bytes& b = *bytes;
    KORVEX_FUZZ_CHECK(b.size() <= ARTICLE_MAX_BYTES, "more than 65,535 bytes");
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r')
            KORVEX_FUZZ_CHECK(i + 1 < b.size() && b[i + 1] == '\n', "a CR without its LF");
        if (b[i] == '\n') KORVEX_FUZZ_CHECK(i > 0 && b[i - 1] == '\r', "an LF without its CR");
    }
    const auto again = encode_code_page(decode_code_page(b), "007.txt");
    KORVEX_FUZZ_CHECK(again.ok() && *again == b, "the bytes do not come back through UTF-8");
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::article_source_one(data, size);
}
#endif
