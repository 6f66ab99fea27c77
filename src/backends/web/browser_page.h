// SPDX-License-Identifier: MIT
// The Page of a real browser: the page script's object behind
// Module.korvexPage (web/korvex-page.js), reached through Emscripten's
// JavaScript imports. Built only for the browser.
#pragma once

#include "backends/web/web_host.h"

namespace korvex::web {

class BrowserPage final : public Page {
  public:
    std::uint64_t now_ns() override;
    void sleep(std::optional<std::uint64_t> ns) override;
    std::optional<KeyEvent> take_event() override;
    bool stop_requested() override;
    bool painted() override;
    void present(const RgbaImage& image, std::uint32_t border) override;
    void key_wait(int index, std::string_view text, int bar_row) override;
};

} // namespace korvex::web
