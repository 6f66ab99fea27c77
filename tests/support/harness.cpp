// SPDX-License-Identifier: MIT
// The test harness: a headless PC and Context over files in memory or a
// folder, golden PNG comparison.
#include "support/harness.h"

#include "display/font.h"
#include "image/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace korvex::test {

// Sets up what a test runs on: a key script becomes the host's input, files come from memory or a
// folder, and the emulated PC's state is read back as an image or as trace events. Images can then
// be held against stored PNGs, and the path helpers keep scratch files under the build tree. A
// script that does not parse marks the test as failed but yields no keys, so the test still runs
// on.
std::vector<KeyStroke> keys(std::string_view script) {
    auto parsed = parse_key_script(script);
    if (!parsed) ADD_FAILURE() << parsed.message();
    return parsed ? *parsed : std::vector<KeyStroke>{};
}

// Members are initialised in the order the struct declares them: the PC is built on the store and
// the host, the Context on the PC. Reordering them in the header would hand over objects not yet
// built.
Machine::Machine(std::string_view script, HardwareConfig hardware)
    : store(std::make_unique<MemoryStore>()), host(test::keys(script)), pc(host, *store, hardware),
      k(pc) {}

Machine::Machine(const std::filesystem::path& dir, std::string_view script, HardwareConfig hardware)
    : store(std::make_unique<DirectoryStore>(dir)), host(test::keys(script)),
      pc(host, *store, hardware), k(pc) {}

RgbaImage Machine::screen() const {
    RgbaImage image;
    render_screen(pc.vga(), FONT, pc.frame(), image);
    return image;
}

std::vector<TraceEvent> Machine::events(Service s) const {
    std::vector<TraceEvent> out;
    for (const auto& e : pc.trace().events)
        if (e.service == s) out.push_back(e);
    return out;
}

void expect_golden(const RgbaImage& image, const std::string& name) {
    const std::filesystem::path golden =
        std::filesystem::path(KORVEX_SOURCE_DIR) / "tests" / "golden" / name;
    const char* update = std::getenv("KORVEX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        const Status s = write_png(golden, image);
        EXPECT_TRUE(s.ok()) << s.message();
        return;
    }
    auto expected = read_png(golden);
    ASSERT_TRUE(expected.ok()) << expected.message()
                               << " (run with KORVEX_UPDATE_GOLDEN=1 to create it)";
    // The sizes count too: a 2x3 and a 3x2 image can hold the same bytes.
    const bool same = expected->width == image.width && expected->height == image.height &&
                      expected->pixels == image.pixels;
    if (!same) {
        auto actual = golden;
        actual.replace_extension(".actual.png");
        (void)write_png(actual, image);
        ADD_FAILURE() << "screen differs from " << golden << "; actual image written to " << actual;
    }
}

std::filesystem::path built_magazine_dir() {
    const auto dir = std::filesystem::path(KORVEX_BINARY_DIR) / "magazine";
    return std::filesystem::exists(dir / "korvex1.dat") ? dir : std::filesystem::path{};
}

std::filesystem::path scratch_dir(const std::string& name) {
    // One tree per test process: CTest runs the tests of a suite in parallel.
    const auto dir = std::filesystem::path(KORVEX_BINARY_DIR) / "test-scratch" /
                     std::to_string(static_cast<long>(::getpid())) / name;
    // Process numbers are reused, so an earlier run may have left files under this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void save_as_an_editor_does(const std::filesystem::path& file, const std::string& text) {
    const std::string beside = file.string() + ".new";
    // The unnamed stream closes when this statement ends, so the text is written out before the
    // rename.
    std::ofstream(beside, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(beside, file);
}

} // namespace korvex::test
