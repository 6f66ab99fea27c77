// SPDX-License-Identifier: MIT
// korvex-pack preview, headless: a copy of the starter opened at an
// article; a save shows the new text at the same page, a broken save shows
// its faults and keeps the old screen, the next good save shows the new one.
#include "issue_source.h"

#include "authoring/starter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::test {
namespace {

using namespace std::chrono_literals;

// Waits up to 20 seconds for the file to satisfy want.
template <class Want> bool wait_for_file(const fs::path& file, Want&& want) {
    for (int i = 0; i < 400; ++i) {
        if (want(read_text_file(file))) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class Running {
  public:
    Running(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
        pid_ = fork();
        if (pid_ == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

  private:
    pid_t pid_ = -1;
};

TEST(Preview, ASaveShowsTheNewTextAtTheSamePageAndABrokenOneKeepsTheOld) {
    const fs::path dir = scratch_dir("preview");
    const fs::path src = dir / "issue";
    ASSERT_TRUE(write_starter_issue(src).ok());
    // Article 1 of two pages, opened at its second.
    std::string text = "Page one\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    save_as_an_editor_does(src / "articles" / "001.txt", text + "the end\n");

    const fs::path screen = dir / "screen.txt", out = dir / "out.txt", err = dir / "err.txt";
    const Running preview({(fs::path(KORVEX_BINARY_DIR) / "korvex-pack").string(), "preview",
                           src.string(), "--headless", "--open", "1:2", "--text", screen.string()},
                          out, err);
    ASSERT_TRUE(wait_for_file(screen, [](const std::string& s) {
        return s.find("the end") != std::string::npos;
    })) << read_text_file(err);
    EXPECT_EQ(read_text_file(screen).find("Page one"), std::string::npos); // page 2, not page 1

    // A good save: the new text, on the same page.
    save_as_an_editor_does(src / "articles" / "001.txt", text + "the new end\n");
    ASSERT_TRUE(wait_for_file(screen, [](const std::string& s) {
        return s.find("the new end") != std::string::npos;
    })) << read_text_file(err);
    EXPECT_EQ(read_text_file(screen).find("Page one"), std::string::npos);

    // A broken save: its fault on standard error, the screen as it was.
    const std::string before = read_text_file(screen);
    save_as_an_editor_does(src / "articles" / "001.txt", text + "the \u20AC end\n");
    ASSERT_TRUE(wait_for_file(err, [](const std::string& s) {
        return s.find("the last good build stays") != std::string::npos;
    }));
    EXPECT_NE(read_text_file(err).find("001.txt:27:5: U+20AC"), std::string::npos)
        << read_text_file(err);
    EXPECT_EQ(read_text_file(screen), before);

    // The next good save replaces it.
    save_as_an_editor_does(src / "articles" / "001.txt", text + "mended\n");
    ASSERT_TRUE(wait_for_file(screen, [](const std::string& s) {
        return s.find("mended") != std::string::npos;
    })) << read_text_file(err);
    // Each good build crunched only the article.
    EXPECT_NE(read_text_file(out).find("(1 item crunched, 6 kept)"), std::string::npos)
        << read_text_file(out);
}

} // namespace
} // namespace korvex::test
