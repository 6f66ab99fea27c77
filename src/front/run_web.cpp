// SPDX-License-Identifier: MIT
// The reader's entry in the browser. The page may put archive files in
// memory with korvex_add_file before a run; any other file the reader opens
// is asked of the page, which has it on its way (the run waits for it
// there). korvex_run runs the magazine, korvex_open from a position
// (asynchronously: they return a promise that settles when the page stops
// the run); after the closing screen a key starts the issue again at the
// prompt. korvex_position, korvex_find and korvex_check serve the page's
// address, its search field and its links (docs/positions.md); they read
// only files the page has added.
#include "app/program.h"
#include "backends/web/browser_page.h"
#include "front/find.h"
#include "front/position.h"
#include "front/position_host.h"
#include "front/web_view.h"
#include "state/context.h"

#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

korvex::web::PageStore& issue_files() {
    static korvex::web::PageStore store;
    return store;
}

// Strings handed to the page, valid until the next call that returns one.
std::string& position_text() {
    static std::string text;
    return text;
}
std::string& message_text() {
    static std::string text;
    return text;
}
std::string& found_text() {
    static std::string text;
    return text;
}

// clang-format off
EM_JS(void, korvex_js_fault, (const char* message), {
    Module.korvexPage.fault(UTF8ToString(message));
});

EM_JS(void, korvex_js_run_ended, (int status), {
    Module.korvexPage.runEnded(status);
});

EM_JS(void, korvex_js_run_started, (), {
    Module.korvexPage.runStarted();
});
// clang-format on

// The issue in memory as positions and find see it, made once the files are
// there and again after a file changes.
std::unique_ptr<korvex::IssueMap>& issue_map() {
    static std::unique_ptr<korvex::IssueMap> map;
    return map;
}
korvex::IssueMap& the_issue() {
    if (!issue_map()) issue_map() = std::make_unique<korvex::IssueMap>(issue_files().arrived);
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

// One run from the keys given (on virtual time, unseen), then live. The
// status of the run (0 for the magazine's own exit, 4 when Ctrl-C broke off
// the detail prompt, 5 when an item could not be loaded whole) goes to the
// page as it ends; the result is whether a key at the closing screen asks
// to read again.
bool run_from(std::vector<korvex::KeyStroke> keys) {
    using namespace korvex;
    web::BrowserPage page;
    web::WebHost host(page);
    PositionHost positions(host, std::move(keys));
    position_text().clear();
    positions.on_position([](const Position& p) { position_text() = to_string(p); });
    EmulatedPc pc(positions, issue_files());
    Context k(pc);
    positions.attach(k);
    host.set_describer([&k](const EmulatedPc& on) {
        web::ScreenInfo info = web::describe_screen(on.vga(), web_reader_view(k));
        info.position = position_text();
        return info;
    });
    k.on_fault = [](const std::string& m) { korvex_js_fault(m.c_str()); };
    korvex_js_run_started();
    const RunOutcome outcome = run_magazine(k);
    if (positions.replaying()) host.replayed(pc);
    if (outcome.reason == EndReason::Exit) position_text() = "closing";
    if (outcome.reason == EndReason::Closed) return false;
    korvex_js_run_ended(outcome.reason == EndReason::Break ? 4
                        : k.faults.empty()                 ? outcome.code
                                                           : 5);
    return host.hold_final_screen(pc);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvex_add_file(const char* name, const unsigned char* bytes,
                                          unsigned length) {
    issue_map().reset();
    issue_files().arrived.files[name].assign(bytes, bytes + length);
}

// Runs until the page stops the run; -1 then.
EMSCRIPTEN_KEEPALIVE int korvex_run() {
    while (run_from({})) {
    }
    return -1;
}

// 0 when the issue in memory has the position, 2 when not (korvex_message
// says why).
EMSCRIPTEN_KEEPALIVE int korvex_check(const char* position) {
    return keys_to(position) ? 0 : 2;
}

// As korvex_run, from the position (reading again starts at the prompt);
// 2 at once when it is refused.
EMSCRIPTEN_KEEPALIVE int korvex_open(const char* position) {
    auto keys = keys_to(position);
    if (!keys) return 2;
    if (!run_from(std::move(*keys))) return -1;
    return korvex_run();
}

// The position of the last key wait ("" before the first one).
EMSCRIPTEN_KEEPALIVE const char* korvex_position() {
    return position_text().c_str();
}

// The article pages that hold all the words, as JSON lines.
EMSCRIPTEN_KEEPALIVE const char* korvex_find(const char* words) {
    found_text() = korvex::hits_as_json_lines(korvex::find_words(the_issue(), words ? words : ""));
    return found_text().c_str();
}

// The last refusal line.
EMSCRIPTEN_KEEPALIVE const char* korvex_message() {
    return message_text().c_str();
}
}
