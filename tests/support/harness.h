// SPDX-License-Identifier: MIT
// Test harness: the reader on the headless backend, and the PC it runs on.
#pragma once

#include "app/program.h"
#include "backends/headless/headless.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/render.h"
#include "state/context.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

// A PC with a fresh Context, files held in memory (or a directory) and keys
// from a script or a hook.
struct Machine {
    explicit Machine(std::string_view keys = "", HardwareConfig hardware = {});
    Machine(const std::filesystem::path& dir, std::string_view keys, HardwareConfig hardware = {});

    std::unique_ptr<FileStore> store;
    headless::HeadlessHost host;
    EmulatedPc pc;
    Context k;

    MemoryStore& memory() { return static_cast<MemoryStore&>(*store); }
    const VgaState& vga() const { return pc.vga(); }
    // Runs the whole program until it ends.
    RunOutcome run() { return run_magazine(k); }
    // The screen as a monitor would show it now.
    RgbaImage screen() const;
    // Trace events of one kind, in order.
    std::vector<TraceEvent> events(Service s) const;
};

std::vector<KeyStroke> keys(std::string_view script);

// Compares an image with tests/golden/NAME. With KORVEX_UPDATE_GOLDEN=1 in
// the environment the golden file is rewritten instead; on a mismatch the
// actual image is written beside it as NAME with ".actual.png".
void expect_golden(const RgbaImage& image, const std::string& name);

// The built sample issue, if the build made it (empty path otherwise).
std::filesystem::path built_magazine_dir();

// A fresh empty directory under the build tree for one test (one tree per
// test process).
std::filesystem::path scratch_dir(const std::string& name);

// Writes `text` to `file` as an editor saves it: beside, then renamed over
// (one change for a watcher, never a file half written).
void save_as_an_editor_does(const std::filesystem::path& file, const std::string& text);

} // namespace korvex::test
