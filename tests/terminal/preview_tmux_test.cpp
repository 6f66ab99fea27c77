// SPDX-License-Identifier: MIT
// korvex-pack preview --terminal in a real terminal (tmux, on a server of
// its own): the reader follows every save at the page it stands on, a
// broken save leaves the screen as it was, the next good one replaces it.
#include "support/harness.h"
#include "terminal/tmux_server.h"

#include "authoring/starter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PreviewInTheTerminal, FollowsEverySaveWhereTheReaderStands) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    const fs::path dir = scratch_dir("preview-terminal");
    const fs::path src = dir / "issue";
    ASSERT_TRUE(write_starter_issue(src).ok());
    std::string text = "Page one\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    save_as_an_editor_does(src / "articles" / "001.txt", text + "the end\n");

    const fs::path err = dir / "err.txt";
    // The pane stays a while after the preview ends, to be read.
    const TmuxServer pane(80, 25,
                          shell_quote((fs::path(KORVEX_BINARY_DIR) / "korvex-pack").string()) +
                              " preview " + shell_quote(src.string()) +
                              " --terminal --open 1:2 2>" + shell_quote(err.string()) +
                              "; sleep 30");
    ASSERT_TRUE(pane.shows("the end")) << pane.capture() << read_file(err);

    save_as_an_editor_does(src / "articles" / "001.txt", text + "the new end\n");
    ASSERT_TRUE(pane.shows("the new end")) << pane.capture() << read_file(err);

    // The reader turns back to page 1; the next save shows page 1.
    pane.keys("Up");
    ASSERT_TRUE(pane.shows("Page one"));
    std::this_thread::sleep_for(300ms); // the position is written at the key wait
    save_as_an_editor_does(src / "articles" / "001.txt",
                           "Page ONE\n" + text.substr(9) + "the new end\n");
    ASSERT_TRUE(pane.shows("Page ONE")) << pane.capture() << read_file(err);

    // A broken save: the faults go to standard error, the screen stays.
    save_as_an_editor_does(src / "articles" / "001.txt", "Page \u20AC\n");
    for (int i = 0; i < 200 && read_file(err).find("last good build") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(read_file(err).find("001.txt:1:6: U+20AC"), std::string::npos) << read_file(err);
    EXPECT_TRUE(pane.shows("Page ONE"));

    save_as_an_editor_does(src / "articles" / "001.txt", "Page mended\n");
    EXPECT_TRUE(pane.shows("Page mended")) << pane.capture() << read_file(err);
}

} // namespace
} // namespace korvex::test
