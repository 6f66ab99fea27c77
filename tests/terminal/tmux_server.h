// SPDX-License-Identifier: MIT
// A tmux server of its own for the tests that drive korvex in a real
// terminal: one session, "k", of a given size, running a shell command.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace korvex::test {

// What `command` (run by sh) prints on standard output.
inline std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline bool have_tmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// `s` as one word of sh.
inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class TmuxServer {
  public:
    TmuxServer(int width, int height, const std::string& command) {
        static int counter = 0;
        socket_ = "korvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        tmux("new-session -d -s k -x " + std::to_string(width) + " -y " + std::to_string(height) +
             " " + shell_quote(command));
    }
    ~TmuxServer() { tmux("kill-server"); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    std::string tmux(const std::string& args) const {
        return run_command("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
    }
    std::string capture(bool escapes = false) const {
        return tmux(std::string("capture-pane -p -t k") + (escapes ? " -e" : ""));
    }
    void keys(const std::string& names) const { tmux("send-keys -t k " + names); }

    // Waits up to 20 seconds for the pane to show `text`.
    bool shows(const std::string& text) const {
        using namespace std::chrono_literals;
        for (int i = 0; i < 200; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

  private:
    std::string socket_;
};

} // namespace korvex::test
