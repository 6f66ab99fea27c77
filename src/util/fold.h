// SPDX-License-Identifier: MIT
// Folding a character for search: upper case to lower, the accented letters
// of the code pages (Latin-1 and the Hungarian ones) to their plain letter.
// The reader's find and the shelf's search index fold alike, so a word found
// in one is found in the other.
#pragma once

namespace korvex::util {

constexpr char32_t fold_letter_case(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    constexpr struct {
        const char32_t* from;
        char to;
    } GROUPS[] = {
        {U"àáâãäåÀÁÂÃÄÅæÆ", 'a'}, {U"çÇ", 'c'},  {U"èéêëÈÉÊË", 'e'},
        {U"ìíîïÌÍÎÏ", 'i'},       {U"ñÑ", 'n'},  {U"òóôõöőøÒÓÔÕÖŐØ", 'o'},
        {U"ùúûüűÙÚÛÜŰ", 'u'},     {U"ýÿÝ", 'y'},
    };
    for (const auto& g : GROUPS)
        for (const char32_t* p = g.from; *p; ++p)
            if (*p == c) return static_cast<char32_t>(g.to);
    return c;
}

} // namespace korvex::util
