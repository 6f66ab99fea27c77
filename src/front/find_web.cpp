// SPDX-License-Identifier: MIT
// The browser's finder: a module of its own beside the reader, loaded by the
// page only when it is needed (a position in the address, a search), which
// reads the whole issue without running it. The page adds the archive files
// with korvex_add_file; korvex_check refuses a position the issue lacks,
// korvex_keys gives the keys that reach it (for the reader's korvex_open),
// korvex_find the article pages that hold some words (docs/positions.md).
#include "front/find.h"
#include "front/position.h"

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

korvex::MemoryStore& issue_files() {
    static korvex::MemoryStore store;
    return store;
}

// Strings handed to the page, valid until the next call that returns one.
std::string& message_text() {
    static std::string text;
    return text;
}
std::string& answer_text() {
    static std::string text;
    return text;
}

// The issue in memory, made once the files are there and again after a
// file changes.
std::unique_ptr<korvex::IssueMap>& issue_map() {
    static std::unique_ptr<korvex::IssueMap> map;
    return map;
}
korvex::IssueMap& the_issue() {
    if (!issue_map()) issue_map() = std::make_unique<korvex::IssueMap>(issue_files());
    return *issue_map();
}

// The keys that reach the position, or nothing (with the refusal line
// kept for korvex_message) when the issue in memory lacks it.
std::optional<std::vector<korvex::KeyStroke>> keys_to(const char* text) {
    using namespace korvex;
    auto position = parse_position(text ? text : "");
    if (!position) {
        message_text() = position.message();
        return std::nullopt;
    }
    IssueMap& issue = the_issue();
    if (const Status s = issue.check(*position); !s) {
        message_text() = s.message();
        return std::nullopt;
    }
    return issue.script(*position);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvex_add_file(const char* name, const unsigned char* bytes,
                                          unsigned length) {
    issue_map().reset();
    issue_files().files[name].assign(bytes, bytes + length);
}

// 0 when the issue in memory has the position, 2 when not (korvex_message
// says why).
EMSCRIPTEN_KEEPALIVE int korvex_check(const char* position) {
    return keys_to(position) ? 0 : 2;
}

// The keys that reach the position from the start, four hex digits each
// (scan code, character), for the reader's korvex_open; "" when it is
// refused (korvex_message says why).
EMSCRIPTEN_KEEPALIVE const char* korvex_keys(const char* position) {
    answer_text().clear();
    if (auto keys = keys_to(position)) {
        for (const korvex::KeyStroke& k : *keys) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "%02x%02x", k.scan, k.ascii);
            answer_text() += hex;
        }
    }
    return answer_text().c_str();
}

// The article pages that hold all the words, as JSON lines.
EMSCRIPTEN_KEEPALIVE const char* korvex_find(const char* words) {
    answer_text() = korvex::hits_as_json_lines(korvex::find_words(the_issue(), words ? words : ""));
    return answer_text().c_str();
}

// The last refusal line.
EMSCRIPTEN_KEEPALIVE const char* korvex_message() {
    return message_text().c_str();
}
}
