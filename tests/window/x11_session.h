// SPDX-License-Identifier: MIT
// What the window tests need around the korvex binary: child processes,
// an X display (the one in DISPLAY, or an Xvfb of the test's own), keys
// sent with xdotool, and a window closed the way a window manager closes
// it (WM_DELETE_WINDOW).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::test::x11 {

using namespace std::chrono_literals;

// A child process; killed when dropped if it still runs.
class Child {
  public:
    struct Options {
        std::filesystem::path cwd = ".";
        std::vector<std::pair<std::string, std::optional<std::string>>>
            env;                                 // set, or unset if nullopt
        std::filesystem::path out = "/dev/null"; // standard output, unless out_fd >= 0
        std::filesystem::path err = "/dev/null";
        int out_fd = -1;
    };
    Child() = default;
    Child(const std::vector<std::string>& argv, const Options& options);
    Child(Child&& other) noexcept { *this = std::move(other); }
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // The exit status (128 + signal if it was killed), or nothing if it is
    // still running after `timeout`.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    void signal(int sig) const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end (at most 20 s) and returns its exit status.
int run(const std::vector<std::string>& argv, const Child::Options& options = {});

// The display the tests use, started on first use, or why there is none.
struct DisplayInfo {
    std::string name;        // ":N"
    std::string skip_reason; // set when no display can be had
};
const DisplayInfo& test_display();

// The korvex binary of this build, if it was built with its window backend;
// else the reason to skip.
std::filesystem::path korvex_binary();
std::string window_backend_missing();

// The KORVEX window of a process, waiting up to timeout for it to appear.
std::optional<std::string> find_window(pid_t pid, std::chrono::milliseconds timeout = 20s);

// xdotool key names (e.g. "Return", "shift+a", "KP_8"), sent to the window.
bool send_keys(const std::string& window, const std::vector<std::string>& keys, int delay_ms = 40);
bool key_down(const std::string& window, const std::string& key);
bool key_up(const std::string& window, const std::string& key);

// Gives the window the input focus and types through the X server itself
// (XTEST), so that the server's lock states change as the keys say and the
// window sees them as from a real keyboard. Each step is an xdotool command
// and its arguments: {"key", "KP_8"}, {"keydown", "Alt_L"}, ...
bool type_focused(const std::string& window, const std::vector<std::vector<std::string>>& steps,
                  int delay_ms = 40);

// Asks the window to close, as a window manager's close button does.
bool close_window(const std::string& window);

// Sets the X server's NumLock (the lock of modifier Mod2), so that a test
// that types keypad keys starts from the same lock state whatever the tests
// before it left.
bool set_num_lock(bool on);

std::string read_text(const std::filesystem::path& path);

} // namespace korvex::test::x11
