// SPDX-License-Identifier: MIT
// The reader's entry in the browser: the page may put archive files in
// memory with korvex_add_file before korvex_run; any other file the reader
// opens is asked of the page, which has it on its way (the run waits for
// it there). korvex_run runs the magazine asynchronously: it returns a
// promise that settles when the page stops the run. After the closing
// screen a key starts the issue again at the prompt.
#include "app/program.h"
#include "backends/web/browser_page.h"
#include "front/web_view.h"
#include "state/context.h"

#include <emscripten.h>

#include <string>

namespace {

korvex::web::PageStore& issue_files() {
    static korvex::web::PageStore store;
    return store;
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

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvex_add_file(const char* name, const unsigned char* bytes,
                                          unsigned length) {
    issue_files().arrived.files[name].assign(bytes, bytes + length);
}

// The run's end: -1 when the page stopped it. The status of each run
// (0 for the magazine's own exit, 4 when Ctrl-C broke off the detail
// prompt, 5 when an item could not be loaded whole) goes to the page as it
// ends.
EMSCRIPTEN_KEEPALIVE int korvex_run() {
    using namespace korvex;
    for (;;) {
        web::BrowserPage page;
        web::WebHost host(page);
        EmulatedPc pc(host, issue_files());
        Context k(pc);
        host.set_describer([&k](const EmulatedPc& on) {
            return web::describe_screen(on.vga(), web_reader_view(k));
        });
        k.on_fault = [](const std::string& m) { korvex_js_fault(m.c_str()); };
        korvex_js_run_started();
        const RunOutcome outcome = run_magazine(k);
        if (outcome.reason == EndReason::Closed) return -1;
        const int status = outcome.reason == EndReason::Break ? 4
                           : k.faults.empty()                 ? outcome.code
                                                              : 5;
        korvex_js_run_ended(status);
        if (!host.hold_final_screen(pc)) return -1;
    }
}
}
