// SPDX-License-Identifier: MIT
// The preview's channel into a running reader: requests read on a thread,
// replies written whole.
#include "front/reload_channel.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvex {

namespace {

// Lets a preview tell a running reader to load an issue, one tab-separated line per request. The
// thread started by the constructor reads fd_, keeps the newest request under mutex_ and calls
// wake_; take_reload collects it with take, opens the issue and leaves the folder and the opening
// keys in options. Answers go back through shown and failed on the same descriptor. Empty fields
// between tabs are kept here, so a field's index does not shift.
std::vector<std::string> split_tabs(std::string_view line) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        parts.emplace_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) return parts;
        at = tab + 1;
    }
}

} // namespace

std::optional<ReloadRequest> parse_reload_line(std::string_view line) {
    // A line ended by CR LF arrives with its CR, which would otherwise become part of the last
    // field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> parts = split_tabs(line);
    if (parts.size() < 2 || parts[0] != "reload" || parts[1].empty()) return std::nullopt;
    ReloadRequest r;
    r.dir = parts[1];
    for (std::size_t i = 2; i < parts.size(); ++i)
        if (!parts[i].empty()) r.positions.push_back(std::move(parts[i]));
    return r;
}

ReloadChannel::ReloadChannel(int fd, std::function<void()> wake) : fd_(fd), wake_(std::move(wake)) {
    // The pipe ends a poll that waits without limit. It is made before the thread starts, because
    // read_lines looks at stop_ at once.
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    reader_ = std::thread([this] { read_lines(); });
}

ReloadChannel::~ReloadChannel() {
    if (stop_[1] >= 0) {
        const char byte = 0;
        // The byte brings read_lines out of poll, so that the join can return; the pipe is closed
        // only after that. fd_ is not closed here.
        [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
    }
    if (reader_.joinable()) reader_.join();
    for (const int fd : stop_)
        if (fd >= 0) close(fd);
}

void ReloadChannel::read_lines() {
    std::string pending;
    char buf[4096];
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        const int n = poll(p, stop_[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p[1].revents & POLLIN)) return;
        const ssize_t got = read(fd_, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return; // the preview has gone: the run simply goes on
        // A read may stop inside a line or hold several; pending keeps the unfinished tail until
        // its newline comes.
        pending.append(buf, static_cast<std::size_t>(got));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            auto request = parse_reload_line(std::string_view(pending).substr(0, nl));
            pending.erase(0, nl + 1);
            if (!request) continue;
            {
                // A request not yet taken is replaced by the newer one. The lock is let go before
                // wake_, so a wake_ that calls take does not block on itself.
                const std::lock_guard lock(mutex_);
                request_ = std::move(request);
                pending_ = true;
            }
            if (wake_) wake_();
        }
    }
}

std::optional<ReloadRequest> ReloadChannel::take() {
    const std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(request_, std::nullopt);
}

void ReloadChannel::reply(const std::string& line) {
    for (std::size_t done = 0; done < line.size();) {
        // send may take only part of the line, so the loop goes on from done. If the other end is
        // gone, the reply is dropped without an error.
        const ssize_t n = send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) {
            // A pipe (tests): SIGPIPE is the run's, taken as any other.
            const ssize_t w = write(fd_, line.data() + done, line.size() - done);
            if (w <= 0) return;
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void ReloadChannel::shown(const Position& p) {
    reply("shown\t" + to_string(p) + "\n");
}

void ReloadChannel::failed(const std::string& message) {
    std::string line = message;
    // Tabs and newlines part the channel's fields and lines, so inside a message they become
    // blanks.
    for (char& c : line)
        if (c == '\n' || c == '\t') c = ' ';
    reply("failed\t" + line + "\n");
}

namespace {

// The first place the issue has: stood, its article's first page, each of
// the request's positions; nothing for the start.
std::optional<Position> first_place(IssueMap& issue, const Position& stood,
                                    const std::vector<std::string>& positions) {
    std::vector<Position> places = {stood};
    if (stood.kind == Position::Kind::Article) {
        Position first = stood;
        first.page = 1;
        first.start = first.previous_start = -1;
        places.push_back(first);
    }
    for (const std::string& text : positions)
        if (auto p = parse_position(text)) places.push_back(*p);
    // The order of places is the order of preference; texts that did not parse were passed over
    // above.
    for (const Position& p : places)
        if (issue.check(p)) return p;
    return std::nullopt;
}

} // namespace

bool take_reload(ReloadChannel& channel, const Position& stood, RunOptions& options) {
    const std::optional<ReloadRequest> request = channel.take();
    const std::filesystem::path dir = request ? request->dir : options.dir;
    auto files = open_magazine(dir);
    // Settled now, because files may be opened again below from the old folder and would then be
    // ok without the request being met.
    bool taken = request.has_value() && files.ok();
    if (!files) {
        std::fprintf(stderr, "korvex: %s\n", files.message().c_str());
        channel.failed(files.message());
        files = open_magazine(options.dir);
        if (!files) return false;
    }
    if (taken) options.dir = dir;
    IssueMap issue(**files);
    const std::vector<std::string> none;
    const auto place = first_place(issue, stood, taken ? request->positions : none);
    // With no place left the keys are empty, and the run begins at the start.
    options.open_keys = place ? issue.script(*place) : std::vector<KeyStroke>{};
    return taken;
}

} // namespace korvex
