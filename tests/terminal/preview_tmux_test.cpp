// SPDX-License-Identifier: MIT
// korvex-pack preview --terminal in a real terminal (tmux, on a server of
// its own): the reader follows every save at the page it stands on, a
// broken save leaves the screen as it was, the next good one replaces it.
#include "support/harness.h"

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

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void save(const fs::path& file, const std::string& text) {
    {
        std::ofstream out(file.string() + ".new", std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(file.string() + ".new", file);
}

class Pane {
  public:
    explicit Pane(const std::string& command)
        : socket_("korvex-preview-" + std::to_string(::getpid())) {
        tmux("new-session -d -s k -x 80 -y 25 '" + command + "; sleep 30'");
    }
    ~Pane() { tmux("kill-server"); }
    std::string tmux(const std::string& args) const {
        return run("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
    }
    // Waits up to 20 seconds for the pane to show `text`.
    bool shows(const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
            if (tmux("capture-pane -p -t k").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

  private:
    std::string socket_;
};

TEST(PreviewInTheTerminal, FollowsEverySaveWhereTheReaderStands) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    const fs::path dir = scratch_dir("preview-terminal");
    const fs::path src = dir / "issue";
    ASSERT_TRUE(write_starter_issue(src).ok());
    std::string text = "Page one\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    save(src / "articles" / "001.txt", text + "the end\n");

    const fs::path err = dir / "err.txt";
    const Pane pane("'" + (fs::path(KORVEX_BINARY_DIR) / "korvex-pack").string() + "' preview '" +
                    src.string() + "' --terminal --open 1:2 2>'" + err.string() + "'");
    ASSERT_TRUE(pane.shows("the end")) << pane.tmux("capture-pane -p -t k") << read_file(err);

    save(src / "articles" / "001.txt", text + "the new end\n");
    ASSERT_TRUE(pane.shows("the new end")) << pane.tmux("capture-pane -p -t k") << read_file(err);

    // The reader turns back to page 1; the next save shows page 1.
    pane.tmux("send-keys -t k Up");
    ASSERT_TRUE(pane.shows("Page one"));
    std::this_thread::sleep_for(300ms); // the position is written at the key wait
    save(src / "articles" / "001.txt", "Page ONE\n" + text.substr(9) + "the new end\n");
    ASSERT_TRUE(pane.shows("Page ONE")) << pane.tmux("capture-pane -p -t k") << read_file(err);

    // A broken save: the faults go to standard error, the screen stays.
    save(src / "articles" / "001.txt", "Page \u20AC\n");
    for (int i = 0; i < 200 && read_file(err).find("last good build") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(read_file(err).find("001.txt:1:6: U+20AC"), std::string::npos) << read_file(err);
    EXPECT_TRUE(pane.shows("Page ONE"));

    save(src / "articles" / "001.txt", "Page mended\n");
    EXPECT_TRUE(pane.shows("Page mended")) << pane.tmux("capture-pane -p -t k") << read_file(err);
}

} // namespace
} // namespace korvex::test
