// SPDX-License-Identifier: MIT
// The remembered positions: one line an issue, its identity and where the
// reader stands, written whole at every move.
#include "front/resume.h"

#include "front/position.h"
#include "front/run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace korvex {

namespace {

// Bounds what read_positions takes into memory: a file of exactly 1048576 bytes is still read, one
// byte more and none of its lines is used.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

void warn(const std::string& message) {
    std::fprintf(stderr, "korvex: %s\n", message.c_str());
}

// Exactly 16 lower-case hex digits: "00ff00ff00ff00ff" passes, the same in capitals does not. An
// identity therefore holds no space, which lets a line be split at its first one.
bool is_identity(const std::string& s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// The values come in as arguments, so this never touches the environment itself. Null and empty
// both count as unset, and with no result remember_positions leaves the options as they were.
std::optional<std::filesystem::path> positions_file(const char* xdg_state_home, const char* home) {
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (xdg_state_home && *xdg_state_home == '/')
        return std::filesystem::path(xdg_state_home) / "korvex" / "positions";
    if (home && *home) return std::filesystem::path(home) / ".local/state/korvex/positions";
    return std::nullopt;
}

std::map<std::string, std::string> read_positions(const std::filesystem::path& file, int& damaged) {
    damaged = 0;
    std::map<std::string, std::string> positions;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Missing is the first run; there but unreadable is damage.
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) damaged = 1;
        return positions;
    }
    // Room for one byte over the limit, so that a file of just the limit can be told from a longer
    // one. Reaching the end early fails the stream but keeps the bytes read, and gcount() says how
    // many they are.
    std::string text(MAX_FILE_BYTES + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_FILE_BYTES) {
        damaged = 1;
        return positions;
    }
    std::istringstream lines(text);
    std::string line;
    // Blank lines are skipped but still counted, so the number matches what an editor shows: a
    // good line, a blank one and a bad one give damaged = 3.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty()) continue;
        const std::size_t space = line.find(' ');
        const std::string id = line.substr(0, space);
        // Without a space the find gives npos, and npos + 1 wraps to 0: the whole line would be
        // taken as the position too, hence the test.
        const std::string where = space == std::string::npos ? "" : line.substr(space + 1);
        if (!is_identity(id) || !parse_position(where)) {
            // Only the first bad line sets the number; the lines after it are still read.
            if (!damaged) damaged = number;
            continue;
        }
        // When an identity stands on two lines, the later one wins.
        positions[id] = where;
    }
    return positions;
}

// The process number in the temporary name ("positions.new1234") keeps two running readers from
// writing into the same file. A folder that cannot be made is not tested for here: it shows when
// the file in it fails to open.
bool write_positions(const std::filesystem::path& file,
                     const std::map<std::string, std::string>& positions) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path beside = file;
    beside += ".new" + std::to_string(getpid());
    {
        std::ofstream out(beside, std::ios::binary | std::ios::trunc);
        for (const auto& [id, where] : positions) out << id << ' ' << where << '\n';
        // Flushed before the test, since a full disk may only show when the buffered lines go out.
        // The block then ends so that the stream is closed before the rename.
        out.flush();
        if (!out) {
            std::filesystem::remove(beside, ec);
            return false;
        }
    }
    // The new file lies in the same folder, so the rename stays on one file system and replaces
    // the old file in one step: a reader sees either the old lines or the new, not half of them.
    std::filesystem::rename(beside, file, ec);
    if (ec) std::filesystem::remove(beside, ec);
    return !ec;
}

void remember_positions(RunOptions& options, bool resume) {
    const auto file = positions_file(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    // The folder or the zip, read once for the identity and the position.
    auto store = open_magazine(options.dir);
    const std::string id = store ? issue_identity(**store) : std::string();
    // Without a file or an identity nothing is hooked up. That is told only with resume, where the
    // user asked for something that now cannot happen.
    if (!file || id.empty()) {
        if (resume)
            warn(std::string("cannot tell where the reader stood (") +
                 (file ? "the archives cannot be read" : "neither XDG_STATE_HOME nor HOME is set") +
                 "); the magazine starts at the detail prompt");
        return;
    }
    int damaged = 0;
    const auto positions = read_positions(*file, damaged);
    if (damaged)
        warn("'" + file->string() + "' is damaged (line " + std::to_string(damaged) +
             "); its good lines are kept");
    if (resume) {
        const auto found = positions.find(id);
        if (found != positions.end()) {
            // Needs no test before it is dereferenced: read_positions keeps only lines whose
            // position parses.
            const auto position = parse_position(found->second);
            // A position can parse and still not exist in this issue, so it is checked before its
            // key script is made. On a mismatch open_keys stays as it was.
            IssueMap issue(**store);
            if (const Status s = issue.check(*position); !s)
                warn("the remembered position " + found->second + " is not in this issue (" +
                     s.message() + "); the magazine starts at the detail prompt");
            else
                options.open_keys = issue.script(*position);
        }
    }
    // What the callback keeps between calls. It is held by shared_ptr because it outlives this
    // function and because copies of the options copy the callback: all copies then share one
    // `last` and one `warned`.
    struct Writer {
        std::filesystem::path file;
        std::string id;
        std::string last;
        bool warned = false;
    };
    auto writer = std::make_shared<Writer>(Writer{*file, id, {}});
    // A callback already set is kept and called first, for the prompt too, which this one leaves
    // out.
    auto previous = std::move(options.on_position);
    options.on_position = [writer, previous](const Position& p) {
        if (previous) previous(p);
        // The prompt is where every run starts: it says nothing new.
        if (p.kind == Position::Kind::Prompt) return;
        const std::string text = to_string(p);
        // Key waits at an unchanged place cost no write: places A, A, B write twice. `last` is set
        // before the write, so a failed one is not tried again until the reader moves.
        if (writer->last == text) return;
        writer->last = text;
        // Read again first: another korvex may have written its issue's line
        // since (a damaged line was told of at the start and is dropped now).
        int ignored = 0;
        auto now = read_positions(writer->file, ignored);
        now[writer->id] = text;
        // The warning comes once a run, though each later move still tries to write.
        if (!write_positions(writer->file, now) && !writer->warned) {
            writer->warned = true;
            warn("cannot write the reading position to '" + writer->file.string() +
                 "'; the run goes on");
        }
    };
}

} // namespace korvex
