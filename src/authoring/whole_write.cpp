// SPDX-License-Identifier: MIT
// Writing a set of files into a folder as a whole (authoring/whole_write.h).
#include "authoring/whole_write.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// The test hook's steps (see the header).
struct FaultHook {
    // Steps are counted from 1, so the 0 defaults match no step.
    long fail_at = 0, kill_at = 0;
    bool list = false, kill_after_recovery = false;
    long step = 0;

    FaultHook() {
        const char* v = std::getenv("KORVEX_PACK_TEST_FAULT");
        if (!v) return;
        const std::string s = v;
        if (s == "list") list = true;
        if (s == "recovered:kill") kill_after_recovery = true;
        // "7:fail" has its colon at 1; strtol stops there and gives 7, so fail_at becomes 7.
        // "list" has no colon and returns here.
        const std::size_t colon = s.find(':');
        if (colon == std::string::npos || kill_after_recovery) return;
        const long n = std::strtol(s.c_str(), nullptr, 10);
        if (s.substr(colon + 1) == "kill") kill_at = n;
        if (s.substr(colon + 1) == "fail") fail_at = n;
    }
    // False when the step is to fail (errno is then EIO).
    bool pass(const std::string& what) {
        ++step;
        if (list)
            std::fprintf(stderr, "korvex-pack: test hook: step %ld: %s\n", step, what.c_str());
        if (step == kill_at) std::raise(SIGKILL);
        if (step == fail_at) {
            errno = EIO;
            return false;
        }
        return true;
    }
};

FaultHook& hook() {
    // Built on first use, so the environment is read once; the step count then runs on through
    // recovery and later writes of the same process.
    static FaultHook h;
    return h;
}

std::string reason(int e) {
    return std::strerror(e);
}

std::string partial_name(const std::string& name) {
    return "." + name + ".partial";
}
std::string old_name(const std::string& name) {
    return "." + name + ".old";
}

// Owns an open descriptor of the folder. File operations take names relative to it, so they stay
// with the same folder even if its path is renamed meanwhile. Closing it also releases the flock
// taken on it.
class Folder {
  public:
    explicit Folder(const fs::path& dir) : dir_(dir) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return fd_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string dir() const { return dir_.string(); }

    bool exists(const std::string& name) const {
        struct stat st;
        return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // fsync on the folder makes creations, renames and removals in it durable. A step failed by
    // the hook leaves EIO, so callers handle it like a real error.
    bool sync() { return hook().pass("sync the folder") && ::fsync(fd_) == 0; }
    // Removal of a name that is not there succeeds.
    bool remove(const std::string& name) {
        // Tested ahead of the hook, so an absent name uses up no step number.
        if (!exists(name)) return true;
        return hook().pass("remove " + name) && ::unlinkat(fd_, name.c_str(), 0) == 0;
    }
    bool rename(const std::string& from, const std::string& to) {
        return hook().pass("rename " + from + " to " + to) &&
               ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
    }

    // Creates name exclusively and writes the bytes, synced; false with errno.
    bool create(const std::string& name, std::span<const std::uint8_t> bytes) {
        if (!hook().pass("create " + name)) return false;
        // O_EXCL makes a leftover of the same name an error, so recovery has to come first. A file
        // that fails further down stays behind for the caller to remove.
        const int f =
            ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (f < 0) return false;
        bool ok = hook().pass("write " + name);
        // write may take less than asked: of 100000 bytes, a first call taking 65536 leaves at =
        // 65536 and the next asks for 34464. Empty input skips the loop and still gives a synced,
        // empty file.
        for (std::size_t at = 0; ok && at < bytes.size();) {
            const ssize_t n = ::write(f, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of 0 sets no errno, and callers build their message from it.
                if (n == 0) errno = EIO;
                ok = false;
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        // The bytes must be on disk before the caller renames the file, or a crash could leave the
        // final name with missing content.
        ok = ok && hook().pass("sync " + name) && ::fsync(f) == 0;
        // close may overwrite errno, so the earlier error is put back; a failing close after good
        // writes reports its own.
        const int saved = errno;
        if (::close(f) != 0 && ok) return false;
        errno = saved;
        return ok;
    }

    // The whole of a small file, if it is there.
    std::optional<std::string> read(const std::string& name) const {
        const int f = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return std::nullopt;
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(f, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            // At an error, or once more than 1 MiB is held, what was read so far is returned;
            // read_journal rejects a text without its end line.
            if (n < 0 || out.size() > (1u << 20)) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        ::close(f);
        return out;
    }

    // Keeps the old file `name` as `keep`: a hard link, or a copy where the
    // file system has none.
    bool keep(const std::string& name, const std::string& keep) {
        // With a hard link both names share one file, so renaming the new file over the first name
        // leaves the old content under the second.
        if (!hook().pass("keep " + name + " as " + keep)) return false;
        if (::linkat(fd_, name.c_str(), fd_, keep.c_str(), 0) == 0) return true;
        const int f = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) return false;
        std::vector<std::uint8_t> bytes;
        std::uint8_t buf[65536];
        bool ok = true;
        for (ssize_t n; (n = ::read(f, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
        ::close(f);
        return ok && create(keep, bytes);
    }

  private:
    fs::path dir_;
    int fd_ = -1;
};

struct Journal {
    bool forward = true;
    std::vector<std::pair<std::string, bool>> files; // name, there before
};

// With a.dat there before and b.dat new, the text is "forward", "a.dat 1", "b.dat 0", "end", one
// per line. The last line marks the journal as whole.
std::string journal_text(const Journal& j) {
    std::string s = j.forward ? "forward\n" : "back\n";
    for (const auto& [name, before] : j.files) s += name + (before ? " 1\n" : " 0\n");
    return s + "end\n";
}

// The journal, if it is there and whole.
std::optional<Journal> read_journal(const Folder& folder) {
    const auto text = folder.read(WRITE_JOURNAL);
    if (!text || !text->ends_with("end\n")) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    Journal j;
    std::getline(in, line);
    if (line != "forward" && line != "back") return std::nullopt;
    j.forward = line == "forward";
    while (std::getline(in, line) && line != "end") {
        if (line.size() < 3 || line[line.size() - 2] != ' ' || line.find('/') != std::string::npos)
            return std::nullopt;
        // Cut from the end, so names may hold spaces: "my file 1" gives "my file" and true.
        j.files.emplace_back(line.substr(0, line.size() - 2), line.back() == '1');
    }
    return j;
}

// The text goes to a second name and is renamed over the journal, so when "forward" turns to
// "back" the folder holds one whole journal or the other. True means the change is synced.
bool write_journal(Folder& folder, const Journal& j) {
    const std::string text = journal_text(j);
    const std::string next = std::string(WRITE_JOURNAL) + ".new";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!folder.remove(next) || !folder.create(next, bytes)) return false;
    return folder.rename(next, WRITE_JOURNAL) && folder.sync();
}

// Undoes a write as its journal describes; the journal is left for last.
bool roll_back(Folder& folder, const Journal& j) {
    for (const auto& [name, before] : j.files) {
        // A name whose new file is still ".NAME.partial" holds its old file.
        const bool replaced = !folder.exists(partial_name(name));
        if (!replaced) {
            // NAME already holds the old file here. Renaming .old onto it would do nothing where
            // both are hard links to one file, so .old is simply removed.
            if (!folder.remove(old_name(name))) return false;
        } else if (before) {
            // An earlier pass that was cut short may already have put it back, so a missing .old
            // is passed over.
            if (folder.exists(old_name(name)) && !folder.rename(old_name(name), name)) return false;
        } else if (!folder.remove(name)) {
            return false;
        }
    }
    for (const auto& [name, before] : j.files)
        if (!folder.remove(partial_name(name))) return false;
    // The undo is synced before the journal goes; otherwise a crash could keep the removal but
    // lose some of the renames, with nothing left to say so.
    return folder.sync() && folder.remove(WRITE_JOURNAL) && folder.sync();
}

// Finishes the renames, then clears up. A missing .partial means its rename was already done, so a
// second run passes over it.
bool roll_forward(Folder& folder, const Journal& j) {
    for (const auto& [name, before] : j.files)
        if (folder.exists(partial_name(name)) && !folder.rename(partial_name(name), name))
            return false;
    // The .old files are the way back, so they stay until the renames are on disk.
    if (!folder.sync()) return false;
    for (const auto& [name, before] : j.files)
        if (!folder.remove(old_name(name))) return false;
    return folder.remove(WRITE_JOURNAL) && folder.sync();
}

Status recover(Folder& folder, std::span<const std::string> names,
               std::vector<std::string>& notes) {
    const auto failed = [&](const std::string& what) {
        return Status::failure(folder.dir() + ": " + what + ": " + reason(errno));
    };
    if (const auto j = read_journal(folder)) {
        if (j->forward) {
            if (roll_forward(folder, *j)) {
                notes.push_back(folder.dir() + ": a write into this folder was cut short after "
                                               "its new files were whole; it was finished");
                return {};
            }
            // "back" is recorded before anything is undone: a kill halfway would otherwise have
            // the next recovery read "forward" and go the other way.
            Journal back = *j;
            back.forward = false;
            if (!write_journal(folder, back))
                return failed("cannot finish or undo a write that was cut short");
            if (!roll_back(folder, back)) return failed("cannot undo a write that was cut short");
            notes.push_back(folder.dir() + ": a write into this folder was cut short and could "
                                           "not be finished; the files before it were put back");
            return {};
        }
        if (!roll_back(folder, *j)) return failed("cannot undo a write that was cut short");
        notes.push_back(folder.dir() + ": a write into this folder was cut short while it was "
                                       "being undone; the files before it were put back");
        return {};
    }
    // Nothing was renamed: the leftovers are only temporary files.
    bool any = false;
    for (const std::string& name : names) {
        for (const std::string& leftover : {partial_name(name), old_name(name)}) {
            if (!folder.exists(leftover)) continue;
            any = true;
            if (!folder.remove(leftover)) return failed("cannot remove " + leftover);
        }
    }
    for (const std::string& leftover :
         {std::string(WRITE_JOURNAL), WRITE_JOURNAL + std::string(".new")})
        if (folder.exists(leftover)) {
            any = true;
            if (!folder.remove(leftover)) return failed("cannot remove " + leftover);
        }
    if (any) {
        if (!folder.sync()) return failed("cannot sync the folder");
        notes.push_back(folder.dir() + ": the temporary files of a write cut short before it "
                                       "changed anything were removed");
    }
    return {};
}

} // namespace

bool write_cut_short(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(dir / WRITE_JOURNAL, ec)) ||
           fs::exists(fs::symlink_status(dir / (std::string(WRITE_JOURNAL) + ".new"), ec));
}

Status recover_files(const fs::path& dir, std::span<const std::string> names,
                     std::vector<std::string>& notes) {
    Folder folder(dir);
    if (folder.fd() < 0)
        return Status::failure(dir.string() + ": cannot open the folder: " + reason(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock lasts until folder is
    // destroyed at return, so it covers the whole recovery.
    if (::flock(folder.fd(), LOCK_EX | LOCK_NB) != 0)
        return Status::failure(dir.string() + ": another korvex-pack is writing into this folder");
    return recover(folder, names, notes);
}

Status write_files_whole(const fs::path& dir, std::span<const FileToWrite> files,
                         std::vector<std::string>& notes) {
    Folder folder(dir);
    if (folder.fd() < 0)
        return Status::failure(dir.string() + ": cannot open the folder: " + reason(errno));
    if (::flock(folder.fd(), LOCK_EX | LOCK_NB) != 0)
        return Status::failure(dir.string() + ": another korvex-pack is writing into this folder");
    std::vector<std::string> names;
    for (const FileToWrite& f : files) names.push_back(f.name);
    // Recovery settles what counts as the old files and frees the temporary names for the
    // exclusive creates below.
    if (const Status s = recover(folder, names, notes); !s) return s;
    if (hook().kill_after_recovery) std::raise(SIGKILL);

    Journal journal;
    // Undoes steps 2 and 3; the message is the first failure's.
    const auto discard = [&](const std::string& message) {
        // Meant for the time before any NAME is renamed. Failed removals are ignored, since a
        // later recovery of these names looks for the same leftovers.
        const int saved = errno;
        for (const std::string& name : names) {
            (void)folder.remove(partial_name(name));
            (void)folder.remove(old_name(name));
        }
        (void)folder.sync();
        errno = saved;
        return Status::failure(message);
    };

    // The new content is written and synced before any NAME is touched, so a full disk shows up
    // while backing out is just removing files.
    for (const FileToWrite& f : files) {
        if (!folder.create(partial_name(f.name), f.bytes)) {
            // Taken at once, as building the message and the cleanup may change errno.
            const std::string why = reason(errno);
            return discard(folder.path(f.name) + ": cannot write it (as " + partial_name(f.name) +
                           "): " + why + "; the folder is as it was");
        }
    }
    for (const FileToWrite& f : files) {
        struct stat st;
        bool before = false;
        if (::fstatat(folder.fd(), f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                return discard(folder.path(f.name) + ": is a folder, so the new file cannot "
                                                     "take its place; the folder is as it was");
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                return discard(folder.path(f.name) + ": is not a file, so the new file cannot "
                                                     "take its place; the folder is as it was");
            before = true;
            if (!folder.keep(f.name, old_name(f.name))) {
                const std::string why = reason(errno);
                return discard(folder.path(f.name) +
                               ": cannot keep the old file while the new "
                               "one is put in place: " +
                               why + "; the folder is as it was");
            }
        } else if (errno != ENOENT) {
            const std::string why = reason(errno);
            return discard(folder.path(f.name) + ": " + why + "; the folder is as it was");
        }
        journal.files.emplace_back(f.name, before);
    }
    // The folder is synced first so that a journal found after a crash can count on the .partial
    // and .old files it speaks of.
    if (!folder.sync() || !write_journal(folder, journal)) {
        // The journal must go before discard runs. Were "forward" still there with one of two
        // .partial files removed, a recovery would put just the other in place and mix old and
        // new.
        const std::string why = reason(errno);
        (void)folder.remove(WRITE_JOURNAL);
        (void)folder.remove(std::string(WRITE_JOURNAL) + ".new");
        return discard(folder.path(WRITE_JOURNAL) + ": cannot be written: " + why +
                       "; the folder is as it was");
    }

    // From here the journal decides: a kill in this loop is finished by the next recovery, which
    // renames the .partial files that remain.
    for (const FileToWrite& f : files) {
        if (folder.rename(partial_name(f.name), f.name)) continue;
        const std::string message =
            folder.path(f.name) + ": cannot put the new file in place: " + reason(errno);
        // Turned to "back" on disk first, so a kill during the undo leads recovery to undo as
        // well.
        journal.forward = false;
        if (write_journal(folder, journal) && roll_back(folder, journal))
            return Status::failure(message + "; the old files were put back");
        return Status::failure(message + "; the old files could not all be put back (" +
                               reason(errno) + "): the next write into the folder does it");
    }
    // The new files are in place, so this is a note and not a failure. The .old files and the
    // journal stay, and the next recovery repeats the sync.
    if (!folder.sync()) {
        notes.push_back(folder.dir() + ": the folder could not be synced: " + reason(errno));
        return {};
    }
    // The journal outlives the .old files: if one cannot be removed, the next recovery still reads
    // "forward", finds no .partial and tries the removal again.
    for (const FileToWrite& f : files)
        if (!folder.remove(old_name(f.name))) {
            notes.push_back(folder.path(old_name(f.name)) +
                            ": cannot be removed: " + reason(errno) +
                            "; the new files are in place, and the next write removes it");
            return {};
        }
    if (!folder.remove(WRITE_JOURNAL) || !folder.sync())
        notes.push_back(folder.path(WRITE_JOURNAL) + ": cannot be removed: " + reason(errno) +
                        "; the new files are in place, and the next write removes it");
    return {};
}

} // namespace korvex
