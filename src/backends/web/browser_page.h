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
    void key_wait(int index, const ScreenInfo& screen) override;
    void blink(const std::vector<RgbaImage>& phases, std::uint64_t first_ns,
               std::uint64_t period_ns) override;
};

// The archive files as the page has them: those that have come, and
// those still on their way, which open() awaits (the run waits there as on
// a slow disk). A file the page could not get does not open.
class PageStore final : public FileStore {
  public:
    std::unique_ptr<OpenFile> open(std::string_view name) override;
    MemoryStore arrived;
};

} // namespace korvex::web
