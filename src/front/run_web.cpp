// SPDX-License-Identifier: MIT
// The reader's entry in the browser. The page may put archive files in
// memory with korvex_add_file before a run; any other file the reader opens
// is asked of the page, which has it on its way (the run waits for it
// there). korvex_run runs the magazine, korvex_open from the keys that reach
// a position (asynchronously: they return a promise that settles when the
// page stops the run); after the closing screen a key starts the issue
// again at the prompt. korvex_position serves the page's address. Checking
// a position, its keys and find are the finder's (find_web.cpp), a module of
// their own that the first frame does not wait for.
#include "app/program.h"
#include "backends/web/browser_page.h"
#include "front/position.h"
#include "front/position_host.h"
#include "front/web_view.h"
#include "state/context.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    issue_files().arrived.files[name].assign(bytes, bytes + length);
}

// Runs until the page stops the run; -1 then.
EMSCRIPTEN_KEEPALIVE int korvex_run() {
    while (run_from({})) {
    }
    return -1;
}

// As korvex_run, from the keys (four hex digits each: scan code, character)
// that the finder's korvex_keys gives for a position; reading again starts
// at the prompt.
EMSCRIPTEN_KEEPALIVE int korvex_open(const char* keys) {
    std::vector<korvex::KeyStroke> script;
    const std::string_view hex = keys ? keys : "";
    const auto digit = [&](std::size_t i) {
        const char c = hex[i];
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4)
        script.push_back({static_cast<std::uint8_t>(digit(i) << 4 | digit(i + 1)),
                          static_cast<std::uint8_t>(digit(i + 2) << 4 | digit(i + 3))});
    if (!run_from(std::move(script))) return -1;
    return korvex_run();
}

// The position of the last key wait ("" before the first one).
EMSCRIPTEN_KEEPALIVE const char* korvex_position() {
    return position_text().c_str();
}
}
