// SPDX-License-Identifier: MIT
// The reader's entry in the browser: the page puts the issue's three archive
// files in memory with korvex_add_file, then runs the magazine with
// korvex_run (asynchronously: it returns a promise that settles when the
// page stops the run, after the closing screen has stood).
#include "app/program.h"
#include "backends/web/browser_page.h"
#include "state/context.h"

#include <emscripten.h>

#include <string>

namespace {

korvex::MemoryStore& issue_files() {
    static korvex::MemoryStore store;
    return store;
}

// clang-format off
EM_JS(void, korvex_js_fault, (const char* message), {
    console.warn("korvex: " + UTF8ToString(message));
});
// clang-format on

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvex_add_file(const char* name, const unsigned char* bytes,
                                          unsigned length) {
    issue_files().files[name].assign(bytes, bytes + length);
}

// The run's end: 0 for the magazine's own exit, 4 when Ctrl-C broke off the
// detail prompt, 5 when an item could not be loaded whole, -1 when the page
// stopped the run.
EMSCRIPTEN_KEEPALIVE int korvex_run() {
    using namespace korvex;
    web::BrowserPage page;
    web::WebHost host(page);
    EmulatedPc pc(host, issue_files());
    Context k(pc);
    k.on_fault = [](const std::string& m) { korvex_js_fault(m.c_str()); };
    const RunOutcome outcome = run_magazine(k);
    if (outcome.reason == EndReason::Closed) return -1;
    host.hold_final_screen(pc);
    if (outcome.reason == EndReason::Break) return 4;
    return k.faults.empty() ? outcome.code : 5;
}
}
