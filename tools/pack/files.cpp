// SPDX-License-Identifier: MIT
// korvex-pack's whole-file read and write helpers, with the system's reason on
// failure.
#include "tools/pack/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvex::pack {

namespace {

// Why the last file operation failed, as the system puts it.
std::string reason() {
    // errno stays 0 when a stream fails without a system call setting it, hence the fallback.
    // Callers clear errno first, or a stale value from earlier work would be reported.
    return errno != 0 ? std::strerror(errno) : "unknown error";
}

} // namespace

Result<std::string> read_text_file(const std::string& path) {
    std::error_code ec;
    // POSIX lets a folder be opened for reading, so the open below would not reliably catch this
    // case.
    if (std::filesystem::is_directory(path, ec))
        return Result<std::string>::failure(path + ": is a folder, not a file");
    errno = 0;
    std::ifstream f(path, std::ios::binary);
    if (!f) return Result<std::string>::failure(path + ": cannot be read: " + reason());
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) return Result<std::string>::failure(path + ": cannot be read: " + reason());
    return bytes;
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
    auto text = read_text_file(path);
    // The message already names the path, so it is passed on unchanged.
    if (!text) return Error{text.message()};
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

Status write_file(const std::string& path, std::string_view bytes) {
    errno = 0;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out write errors, such as a full disk, that the destructor would
    // swallow. A failed open also ends here, since the stream keeps its fail state through
    // write().
    if (!f.flush()) return Status::failure(path + ": cannot be written: " + reason());
    return {};
}

Status write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Views the same memory as chars, without a copy, so both overloads share one write path.
    return write_file(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace korvex::pack
