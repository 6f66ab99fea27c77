// SPDX-License-Identifier: MIT
// The magazine's code page both ways over arbitrary bytes.
//
// Input: a byte that picks the direction, then the text. UTF-8 text either
// converts, and then converts back to the same bytes through the code
// page's characters, or is refused with "FILE:LINE:COLUMN: ..." on one
// line. Code-page bytes that all have a character convert to UTF-8 that
// converts back to them (8Dh, drawn as Í, coming back as 8Ch).
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "util/codepage.h"

#include <string_view>

namespace korvex::fuzz {

int codepage_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    const auto rest = in.rest();
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

    if (mode & 1) {
        const int line = 1 + (mode >> 1), column = 1 + (mode >> 4);
        const auto bytes = encode_code_page(text, "article.txt", line, column);
        if (!bytes) {
            check_message(bytes.message(), "article.txt:");
            return 0;
        }
        KORVEX_FUZZ_CHECK(bytes->size() <= rest.size(), "more bytes than the text had");
        const std::string back = decode_code_page(*bytes);
        const auto again = encode_code_page(back, "article.txt");
        KORVEX_FUZZ_CHECK(again.ok() && *again == *bytes,
                          "the bytes do not come back through UTF-8");
        return 0;
    }
    Bytes expect(rest.begin(), rest.end());
    for (auto& b : expect) {
        if (!from_code_page(b)) return 0; // U+FFFD has no place
        if (b == 0x8D) b = 0x8C;
    }
    const std::string utf8 = decode_code_page(rest);
    const auto bytes = encode_code_page(utf8, "article.txt");
    KORVEX_FUZZ_CHECK(bytes.ok(), "decoded text does not encode: " + bytes.message());
    KORVEX_FUZZ_CHECK(*bytes == expect, "the bytes do not come back through UTF-8");
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::codepage_one(data, size);
}
#endif
