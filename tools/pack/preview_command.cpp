// SPDX-License-Identifier: MIT
// korvex-pack preview SRC: builds the issue into a cache folder, opens the
// reader on it, watches the sources and, on every save, builds again and
// shows the new build where the reader stands.
//
//   - The first build opens at --open POS, or at the first page of the
//     article saved last (the newest article file a row opens).
//   - The sources are watched with inotify: SRC, SRC/articles and SRC/art.
//     Hidden files (an editor's swap files, the cache folder) are passed
//     over; saves that come together are taken as one.
//   - A build crunches only what changed since the one before (CrunchMemo).
//   - A build that fails prints its faults and leaves the last good build on
//     the screen; the next good one replaces it.
//   - The reader (korvex, beside korvex-pack or on the PATH) runs in the
//     window or the terminal, started once, with its state folder in the
//     cache. Each good build is written into the cache's other issue folder
//     (the reader never reads a folder that is being written) and handed to
//     the running reader on its reload channel (korvex --reload-fd,
//     front/reload_channel.h): its run starts again on the new build, in the
//     same window or terminal screen, at the place it stands (its article's
//     first page when that page is gone; the newest article, or the start,
//     when the article is). The reader says when and where the new screen
//     is shown, and the preview prints that.
//   - In the terminal the reader has the screen: a good build's lines wait
//     until the reader ends (when standard error is that terminal); a
//     failed build's faults are printed at once, over the screen, which the
//     next good build paints whole again, and once more when the reader ends.
//   - --headless takes no reader window: every good build is shown once,
//     headless, into --text FILE (the screen as text), a line on standard
//     output saying where and how long it took (standard error in the
//     terminal, where the reader has the output). Tests and benchmarks
//     drive the preview so.
//
// The preview ends when the reader ends (Esc in the menu, the window
// closed) or on SIGINT or SIGTERM.
#include "authoring/issue.h"
#include "tools/pack/commands.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::pack {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Front { Window, Terminal, Headless };

struct PreviewOptions {
    std::string src, open, cache, text;
    Front front = Front::Window;
    SourceOptions source;
};

volatile std::sig_atomic_t stop_requested = 0;
void on_stop(int) {
    stop_requested = 1;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// korvex beside this korvex-pack, else the one on the PATH.
std::string reader_program() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(self.parent_path() / "korvex", ec))
        return (self.parent_path() / "korvex").string();
    return "korvex";
}

// What of the reader's output is sent away.
enum class Quiet { Nothing, Output, All };

// The file descriptor the reader's end of the channel has in the reader.
constexpr int CHANNEL_FD = 3;

// Runs the reader; returns its pid, or -1. channel >= 0: the reader's end
// of the reload channel, given to it as CHANNEL_FD.
pid_t spawn(const std::vector<std::string>& args, const fs::path& state, Quiet quiet,
            int channel = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (channel >= 0) {
        if (channel == CHANNEL_FD)
            fcntl(channel, F_SETFD, 0);
        else if (dup2(channel, CHANNEL_FD) < 0)
            _exit(127);
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (quiet != Quiet::Nothing) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            if (quiet == Quiet::All) dup2(null, STDERR_FILENO);
        }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Preview {
  public:
    explicit Preview(const PreviewOptions& o)
        : o_(o), src_(o.src),
          cache_(o.cache.empty() ? fs::path(o.src) / ".preview" : fs::path(o.cache)),
          folders_{cache_ / "issue-a", cache_ / "issue-b"}, issue_(folders_[0]),
          state_(cache_ / "state"), reader_(reader_program()),
          hold_lines_(o.front == Front::Terminal && isatty(STDERR_FILENO)) {}

    int run() {
        std::error_code ec;
        fs::create_directories(state_, ec);
        if (ec) return fail(cache_.string() + ": cannot make the cache folder: " + ec.message());
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0)
            return fail("cannot watch the sources (inotify): " + std::string(std::strerror(errno)));
        for (const fs::path& dir : {src_, src_ / "articles", src_ / "art"})
            if (fs::is_directory(dir, ec))
                inotify_add_watch(watch, dir.c_str(),
                                  IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);

        position_ = o_.open;
        if (!rebuild(Clock::now())) {
            // Nothing good to show yet: wait for the next save.
            std::cerr << "korvex-pack: preview: waiting for a save that builds\n";
        }
        while (!stop_requested) {
            pollfd p{watch, POLLIN, 0};
            const int ready = poll(&p, 1, 100);
            if (reader_ended_) break;
            if (child_ > 0) {
                int status = 0;
                if (waitpid(child_, &status, WNOHANG) == child_) {
                    child_ = -1;
                    break; // the reader ended: so does the preview
                }
            }
            if (ready <= 0) continue;
            const Clock::time_point saved = Clock::now();
            if (!drain(watch)) continue;
            // Saves that come together (an editor writing beside and renaming) are one.
            for (pollfd again{watch, POLLIN, 0}; poll(&again, 1, 30) > 0;) drain(watch);
            rebuild(saved);
        }
        close(watch);
        stop_reader();
        // The terminal is the preview's again: the lines the reader's screen held back.
        for (const std::string& line : held_) std::fputs(line.c_str(), stderr);
        return 0;
    }

  private:
    static int fail(const std::string& message) {
        std::cerr << "korvex-pack: " << message << '\n';
        return 1;
    }

    // Reads the pending events; true when one is about a source.
    static bool drain(int watch) {
        alignas(inotify_event) char buf[8192];
        bool relevant = false;
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (char* at = buf; at < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                const std::string name = e->len ? e->name : "";
                if (!name.empty() && name[0] != '.' && !name.ends_with('~')) relevant = true;
                at += sizeof(inotify_event) + e->len;
            }
        return relevant;
    }

    // The first page of the newest article file that a row opens.
    std::string newest_article(const IssueItems& issue) const {
        std::optional<fs::file_time_type> newest;
        std::string at;
        std::error_code ec;
        for (const ContentsRow* row : article_rows(issue.contents)) {
            char name[16];
            std::snprintf(name, sizeof name, "%03u.txt", row->id);
            const auto t = fs::last_write_time(src_ / "articles" / name, ec);
            if (!ec && (!newest || t > *newest)) {
                newest = t;
                at = std::to_string(row->id) + ":1";
            }
        }
        return at;
    }

    // A line about a good build: on standard error, or held back while the
    // reader has the terminal.
    void say(const std::string& line) {
        if (hold_lines_ && child_ > 0)
            held_.push_back(line);
        else
            std::fputs(line.c_str(), o_.front == Front::Terminal ? stderr : stdout);
    }

    // A failed build's lines: on standard error at once, and, while the
    // reader has the terminal, again once it is given back.
    void failed(const std::string& lines) {
        std::fputs(lines.c_str(), stderr);
        if (hold_lines_ && child_ > 0) held_.push_back(lines);
    }

    bool rebuild(Clock::time_point saved) {
        const Clock::time_point start = Clock::now();
        Warnings warnings;
        auto issue = read_issue_source(src_, warnings, o_.source, &sources_);
        std::string said;
        for (const std::string& w : warnings) said += "korvex-pack: " + w + "\n";
        if (!issue) {
            std::istringstream lines(issue.message());
            for (std::string line; std::getline(lines, line);)
                said += "korvex-pack: " + line + "\n";
            failed(said + "korvex-pack: preview: the build failed; the last good build stays on "
                          "the screen\n");
            return false;
        }
        auto archives = pack_issue(issue->items, &memo_);
        if (!archives) {
            failed(said + "korvex-pack: " + archives.message() + "\n");
            return false;
        }
        const std::size_t crunched = memo_.crunched_count(), kept = memo_.kept_count();
        memo_.keep_only_used();
        const double build_ms = ms_since(start);
        if (position_.empty()) position_ = newest_article(*issue);

        // A running reader reads the folder it has; the new build goes into the other.
        const fs::path folder = child_ > 0 && issue_ == folders_[0] ? folders_[1] : folders_[0];
        if (const Status s = write_issue(folder, *archives); !s) {
            failed(said + "korvex-pack: " + s.message() + "\n");
            return false;
        }
        issue_ = folder;
        bool shown = false;
        if (child_ > 0) {
            shown = reload(newest_article(*issue));
        } else {
            settle_position(*issue);
            shown = show();
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "korvex-pack: preview: built in %.0f ms (%zu item%s crunched, %zu kept), %s "
                      "%s %.0f ms after the save\n",
                      build_ms, crunched, crunched == 1 ? "" : "s", kept,
                      shown ? "shown at" : "could not show",
                      position_.empty() ? "the start" : position_.c_str(), ms_since(saved));
        if (o_.front == Front::Terminal)
            say(said);
        else
            std::fputs(said.c_str(), stderr);
        say(line);
        std::fflush(nullptr);
        return shown;
    }

    // Hands the running reader the new build, and waits until it says
    // where it shows it.
    bool reload(const std::string& fallback) {
        std::string request = "reload\t" + issue_.string();
        if (!fallback.empty()) request += "\t" + fallback;
        request += "\n";
        if (send(channel_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return false;
        return await_shown();
    }

    // Reads the reader's replies until one says that a run has shown its
    // screen (position_ is where). False when the reader could not read the
    // build (it then shows the last one again, and says so), ends, or stays
    // silent.
    bool await_shown() {
        const Clock::time_point start = Clock::now();
        bool failed = false;
        while (ms_since(start) < 20'000 && !stop_requested) {
            for (std::size_t nl; (nl = replies_.find('\n')) != std::string::npos;) {
                const std::string reply = replies_.substr(0, nl);
                replies_.erase(0, nl + 1);
                if (reply.starts_with("shown\t")) {
                    if (!failed) position_ = reply.substr(6);
                    return !failed;
                }
                if (reply.starts_with("failed\t")) {
                    std::cerr << "korvex-pack: preview: the reader could not read the build: "
                              << reply.substr(7) << '\n';
                    failed = true;
                }
            }
            pollfd p{channel_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[512];
                const ssize_t n = read(channel_, buf, sizeof buf);
                if (n <= 0) return false;
                replies_.append(buf, static_cast<std::size_t>(n));
            } else if (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == child_) {
                child_ = -1;
                reader_ended_ = true;
                return false;
            }
        }
        return false;
    }

    // A position the new build has: the one asked for, else the article's
    // first page, else the start.
    void settle_position(const IssueItems& issue) {
        if (position_.empty() || opens(position_)) return;
        const std::size_t colon = position_.rfind(':');
        const std::size_t slash = position_.find('/');
        const std::string item =
            position_.substr(slash == std::string::npos ? 0 : slash + 1,
                             colon == std::string::npos ? std::string::npos : colon - (slash + 1));
        if (colon != std::string::npos && item.find("menu") == std::string::npos &&
            opens(item + ":1")) {
            position_ = item + ":1";
            return;
        }
        position_ = newest_article(issue);
        if (!position_.empty() && !opens(position_)) position_.clear();
    }

    // Whether the reader takes the position on this build (a run on virtual time).
    bool opens(const std::string& position) const {
        const pid_t pid = spawn({reader_, "--headless", "-C", issue_.string(), "--open", position},
                                state_ / "check", Quiet::All);
        return pid > 0 && wait_for(pid) != 2;
    }

    // front: the reader's option for it; the window is its default.
    std::vector<std::string> reader_args(const char* front) const {
        std::vector<std::string> args = {reader_};
        if (front) args.emplace_back(front);
        args.insert(args.end(), {"-C", issue_.string()});
        if (!position_.empty()) args.insert(args.end(), {"--open", position_});
        return args;
    }

    bool show() {
        if (o_.front == Front::Headless) {
            std::vector<std::string> args = reader_args("--headless");
            if (!o_.text.empty()) {
                // Written beside and renamed, so that a reader of the file never sees half.
                args.insert(args.end(), {"--text", o_.text + ".partial"});
            }
            const pid_t pid = spawn(args, state_, Quiet::All);
            const int rc = pid > 0 ? wait_for(pid) : -1;
            std::error_code ec;
            if (!o_.text.empty()) fs::rename(o_.text + ".partial", o_.text, ec);
            return rc == 0 || rc == 3;
        }
        // The reader, started once: each later build reaches it on the channel.
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            std::cerr << "korvex-pack: preview: cannot make the reader's channel: "
                      << std::strerror(errno) << '\n';
            return false;
        }
        std::vector<std::string> args =
            reader_args(o_.front == Front::Window ? nullptr : "--terminal");
        args.insert(args.end(), {"--reload-fd", std::to_string(CHANNEL_FD)});
        // The window's reader prints its hardware report, which the preview has no use for.
        child_ = spawn(args, state_, o_.front == Front::Window ? Quiet::Output : Quiet::Nothing,
                       ends[1]);
        close(ends[1]);
        if (channel_ >= 0) close(channel_);
        channel_ = ends[0];
        replies_.clear();
        return child_ > 0 && await_shown();
    }

    void stop_reader() {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            wait_for(child_);
            child_ = -1;
        }
        if (channel_ >= 0) close(channel_);
        channel_ = -1;
    }

    PreviewOptions o_;
    fs::path src_, cache_;
    fs::path folders_[2];
    fs::path issue_, state_;
    std::string reader_;
    bool hold_lines_;
    std::vector<std::string> held_;
    int channel_ = -1;
    std::string replies_;
    bool reader_ended_ = false;
    CrunchMemo memo_;
    SourceMemo sources_;
    pid_t child_ = -1;
    std::string position_;
};

void add_preview(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "preview", "Build the issue into a cache folder and read it, building again and "
                   "showing the new build where the reader stands on every save");
    auto o = std::make_shared<PreviewOptions>();
    cmd->add_option("SRC", o->src, "the issue's source folder")->required();
    cmd->add_option("--open", o->open,
                    "Open at this position (docs/positions.md), e.g. 101:3 or menu:2:1; by "
                    "default the first page of the article saved last");
    auto* window = cmd->add_flag_callback(
        "--window", [o] { o->front = Front::Window; }, "Read in a window (the default)");
    auto* terminal = cmd->add_flag_callback(
        "--terminal", [o] { o->front = Front::Terminal; }, "Read in this terminal");
    auto* headless = cmd->add_flag_callback(
        "--headless", [o] { o->front = Front::Headless; },
        "Show each build once, headless, into --text FILE (for tests and benchmarks)");
    window->excludes(terminal)->excludes(headless);
    terminal->excludes(headless);
    cmd->add_option("--text", o->text, "With --headless: the screen as text, after each build");
    cmd->add_option("--cache", o->cache, "The cache folder (SRC/.preview by default)");
    cmd->add_flag("--replace-characters", o->source.replace_characters,
                  "As build --replace-characters");
    cmd->callback([o] {
        std::signal(SIGINT, on_stop);
        std::signal(SIGTERM, on_stop);
        set_exit_code(Preview(*o).run());
    });
}

} // namespace

} // namespace korvex::pack

KORVEX_PACK_COMMAND(korvex::pack::add_preview);
