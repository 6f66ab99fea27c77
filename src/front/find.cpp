// SPDX-License-Identifier: MIT
// Find over the issue's articles: each text folded once (case and accents,
// byte for byte through a table of the code page), then each word searched
// in it and its hits counted to the pages they fall on.
#include "front/find.h"

#include "util/codepage.h"
#include "util/fold.h"
#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvex {

namespace {

// The letter a character folds to: lower case, accents dropped (Latin-1
// and the Hungarian letters of the code page); 0 for a character that
// separates words in the context (controls).
char32_t fold(char32_t c) {
    return util::fold_letter_case(c);
}

// Byte to folded byte: an accented letter becomes its ASCII letter, an
// upper-case one its lower case; tab, CR and LF become spaces.
const std::array<std::uint8_t, 256>& fold_table() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = static_cast<std::uint8_t>(b);
            if (b == 0x09 || b == 0x0A || b == 0x0D) {
                t[b] = ' ';
                continue;
            }
            const auto c = from_code_page(static_cast<std::uint8_t>(b));
            if (!c) continue;
            const char32_t f = fold(*c);
            if (f < 0x80) {
                t[b] = static_cast<std::uint8_t>(f);
            } else if (const auto back = to_code_page(f)) {
                t[b] = *back;
            }
        }
        return t;
    }();
    return table;
}

// A word of the query as folded code-page bytes; nothing when a character
// has no place in the code page (it cannot be in any text).
std::optional<std::string> fold_word(std::string_view word) {
    std::string out;
    std::size_t i = 0;
    while (i < word.size()) {
        const Utf8Char u = decode_utf8_at(word, i);
        if (u.length == 0) return std::nullopt;
        i += u.length;
        const char32_t f = fold(u.c);
        if (f < 0x80) {
            out += static_cast<char>(f);
            continue;
        }
        const auto b = to_code_page(f);
        if (!b) return std::nullopt;
        out += static_cast<char>(fold_table()[*b]);
    }
    return out;
}

// The text of the page [begin, end) around the hit at `at`.
std::string context_at(const std::vector<std::uint8_t>& text, std::size_t begin, std::size_t end,
                       std::size_t at, std::size_t length) {
    constexpr std::size_t AROUND = 30;
    std::size_t from = at > begin + AROUND ? at - AROUND : begin;
    std::size_t to = std::min(end, at + length + AROUND);
    // Whole words at the edges.
    while (from > begin && from < at && text[from - 1] != ' ' && text[from - 1] != '\n') ++from;
    while (to < end && to > at + length && text[to] != ' ' && text[to] != '\r') --to;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = from; i < to; ++i) {
        const std::uint8_t b = text[i];
        const bool blank = b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20;
        if (blank) {
            if (!bytes.empty() && bytes.back() != 0x20) bytes.push_back(0x20);
        } else if (b != 0x00 && b != 0x7F && b != 0xFF) {
            bytes.push_back(b);
        }
    }
    while (!bytes.empty() && bytes.back() == 0x20) bytes.pop_back();
    return decode_code_page(bytes);
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A folded byte that is part of a word: a letter or digit, or a character
// of the code page above ASCII but its box drawing and shading.
bool in_word(std::uint8_t b) {
    if (b < 0x80) return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    return b < 0xB0 || b > 0xDF;
}

} // namespace

std::vector<FindHit> find_words(IssueMap& issue, std::string_view words) {
    std::vector<std::string> folded;
    std::size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && (words[i] == ' ' || words[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < words.size() && words[j] != ' ' && words[j] != '\t') ++j;
        if (j > i) {
            const auto w = fold_word(words.substr(i, j - i));
            if (!w) return {};
            folded.push_back(*w);
        }
        i = j;
    }
    if (folded.empty()) return {};

    const auto& table = fold_table();
    std::vector<FindHit> hits;
    std::string text;
    for (const auto& [page_index, row] : issue.article_rows()) {
        const int item = issue.row_item(page_index, row);
        const IssueMap::Article& a = issue.article(item);
        text.resize(a.text.size());
        for (std::size_t n = 0; n < a.text.size(); ++n)
            text[n] = static_cast<char>(table[a.text[n]]);
        const std::size_t pages = a.page_starts.size();
        const auto page_end = [&](std::size_t p) {
            return p + 1 < pages ? std::min<std::size_t>(a.page_starts[p + 1], text.size())
                                 : text.size();
        };
        // For each page, where the first word first stands on it; the page
        // counts when every word stands on it.
        std::vector<std::size_t> first(pages, std::string::npos);
        std::vector<int> found(pages, 0);
        for (std::size_t w = 0; w < folded.size(); ++w) {
            std::size_t p = 0;
            for (std::size_t at = text.find(folded[w]); at != std::string::npos;
                 at = text.find(folded[w], at + 1)) {
                const std::size_t offset = at;
                // Words match at the start of a word of the text.
                if (offset > 0 && in_word(static_cast<std::uint8_t>(text[offset - 1]))) continue;
                while (p + 1 < pages && offset >= page_end(p)) ++p;
                // A word that runs over the end of its page counts on neither.
                if (offset + folded[w].size() <= page_end(p) && found[p] == static_cast<int>(w)) {
                    found[p] = static_cast<int>(w) + 1;
                    if (w == 0) first[p] = offset;
                }
            }
        }
        for (std::size_t p = 0; p < pages; ++p) {
            if (found[p] != static_cast<int>(folded.size())) continue;
            Position pos;
            pos.kind = Position::Kind::Article;
            pos.level = DEFAULT_LEVEL;
            pos.item = item;
            pos.page = static_cast<int>(p) + 1;
            hits.push_back(
                {pos, issue.row_title(page_index, row),
                 context_at(a.text, a.page_starts[p], page_end(p), first[p], folded[0].size())});
        }
    }
    return hits;
}

int run_find(FileStore& files, std::string_view words) {
    IssueMap issue(files);
    const auto hits = find_words(issue, words);
    for (const FindHit& h : hits)
        std::printf("%s\t%s\t%s\n", to_string(h.position).c_str(), h.title.c_str(),
                    h.context.c_str());
    return hits.empty() ? 1 : 0;
}

std::string hits_as_json_lines(const std::vector<FindHit>& hits) {
    std::string out;
    for (const FindHit& h : hits) {
        out += "{\"position\":";
        json_string(out, to_string(h.position));
        out += ",\"title\":";
        json_string(out, h.title);
        out += ",\"context\":";
        json_string(out, h.context);
        out += "}\n";
    }
    return out;
}

} // namespace korvex
