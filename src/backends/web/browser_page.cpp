// SPDX-License-Identifier: MIT
// BrowserPage: the host's calls as JavaScript on the page script's object.
// Sleeping is the one asynchronous call: it awaits a promise that the page
// resolves on a key event or a stop, or a timer; ASYNCIFY suspends the
// program around it, so the browser's event loop runs meanwhile.
#include "backends/web/browser_page.h"

#include <emscripten.h>

#include <cmath>
#include <string>

namespace {

// clang-format off
EM_JS(double, korvex_js_now_ms, (), {
    return performance.now();
});

EM_ASYNC_JS(void, korvex_js_sleep, (double ms), {
    await Module.korvexPage.sleep(ms);
});

// The oldest key event: its flags (bit 0 down, 1 Shift, 2 Ctrl, 3 Alt,
// 4 NumLock, 5 CapsLock) and its code written to `code`, or -1 for none.
EM_JS(int, korvex_js_take_event, (char* code, int capacity), {
    const e = Module.korvexPage.takeEvent();
    if (!e) return -1;
    stringToUTF8(e.code, code, capacity);
    return e.flags;
});

EM_JS(int, korvex_js_stop_requested, (), {
    return Module.korvexPage.stopRequested() ? 1 : 0;
});

EM_JS(int, korvex_js_painted, (), {
    return Module.korvexPage.painted() ? 1 : 0;
});

EM_JS(void, korvex_js_present, (const unsigned char* pixels, int width, int height, unsigned border), {
    Module.korvexPage.present(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height,
                              border >>> 0);
});

EM_JS(void, korvex_js_key_wait, (int index, const char* json, int length), {
    Module.korvexPage.keyWait(index, JSON.parse(UTF8ToString(json, length)));
});

EM_JS(void, korvex_js_blink_phase, (int index, const unsigned char* pixels, int width, int height), {
    Module.korvexPage.blinkPhase(index, HEAPU8.subarray(pixels, pixels + width * height * 4), width,
                                 height);
});

EM_JS(void, korvex_js_blink, (int count, double first_ms, double period_ms), {
    Module.korvexPage.blink(count, first_ms, period_ms);
});

// The length of the archive file `name` once the page has it, or -1 when
// it cannot be had.
EM_ASYNC_JS(int, korvex_js_await_file, (const char* name), {
    return await Module.korvexPage.awaitFile(UTF8ToString(name));
});

EM_JS(void, korvex_js_copy_file, (const char* name, unsigned char* dst), {
    HEAPU8.set(Module.korvexPage.fileBytes(UTF8ToString(name)), dst);
});
// clang-format on

} // namespace

namespace korvex::web {

std::uint64_t BrowserPage::now_ns() {
    return static_cast<std::uint64_t>(std::llround(korvex_js_now_ms() * 1e6));
}

void BrowserPage::sleep(std::optional<std::uint64_t> ns) {
    korvex_js_sleep(ns ? static_cast<double>(*ns) / 1e6 : -1.0);
}

std::optional<KeyEvent> BrowserPage::take_event() {
    char code[32];
    const int flags = korvex_js_take_event(code, sizeof code);
    if (flags < 0) return std::nullopt;
    KeyEvent e;
    e.code = code;
    e.down = (flags & 1) != 0;
    e.shift = {(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0,
               (flags & 32) != 0};
    return e;
}

bool BrowserPage::stop_requested() {
    return korvex_js_stop_requested() != 0;
}

bool BrowserPage::painted() {
    return korvex_js_painted() != 0;
}

void BrowserPage::present(const RgbaImage& image, std::uint32_t border) {
    korvex_js_present(image.pixels.data(), image.width, image.height, border);
}

void BrowserPage::key_wait(int index, const ScreenInfo& screen) {
    const std::string json = to_json(screen);
    korvex_js_key_wait(index, json.data(), static_cast<int>(json.size()));
}

void BrowserPage::blink(const std::vector<RgbaImage>& phases, std::uint64_t first_ns,
                        std::uint64_t period_ns) {
    for (std::size_t i = 0; i < phases.size(); ++i)
        korvex_js_blink_phase(static_cast<int>(i), phases[i].pixels.data(), phases[i].width,
                              phases[i].height);
    korvex_js_blink(static_cast<int>(phases.size()), static_cast<double>(first_ns) / 1e6,
                    static_cast<double>(period_ns) / 1e6);
}

std::unique_ptr<OpenFile> PageStore::open(std::string_view name) {
    if (auto f = arrived.open(name)) return f;
    const std::string n(name);
    const int length = korvex_js_await_file(n.c_str());
    if (length < 0) return nullptr;
    std::vector<std::uint8_t>& bytes = arrived.files[n];
    bytes.resize(static_cast<std::size_t>(length));
    if (length > 0) korvex_js_copy_file(n.c_str(), bytes.data());
    return arrived.open(name);
}

} // namespace korvex::web
