// SPDX-License-Identifier: MIT
// The one context of a run: every piece of the magazine's static state, with
// its initial value, and the platform it runs on. Built fresh for each run.
#pragma once

#include "platform/platform.h"
#include "state/archive.h"
#include "state/display.h"
#include "state/hwreport.h"
#include "state/menu.h"
#include "state/reader.h"
#include "state/textmode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

struct Context {
    explicit Context(Platform& platform) : pc(platform) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Platform& pc;

    std::uint8_t detail_level = 0; // 0 until the prompt is answered, then 1-3
    WorkBuffers buffers;
    TextCursor cursor;
    MenuState menu;
    StripState strip;
    ViewerState viewer;
    PaletteState palette;
    InputBuffer input;
    LoaderState loader;
    HardwareFlags hardware;
    ClosingScreenState closing; // the issue's own closing screen, if it has one

    // Faults met during the run (a damaged item, say), one line each. The
    // magazine goes on as it can; the run's exit status tells of them.
    std::vector<std::string> faults;
    std::function<void(const std::string&)> on_fault;

    void report_fault(std::string message) {
        if (on_fault) on_fault(message);
        faults.push_back(std::move(message));
    }
};

} // namespace korvex
