// Numbered captures: korvex-0001.png, korvex-0002.png, ... in one directory,
// each a new file after the highest number already there; recordings are
// numbered the same way on their own (korvex-0001.gif, ...).
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvex::host {

// The number of a capture's file name (ext ".png" or ".gif"), or 0 if it is not one.
inline int capture_number(const std::string& name, const std::string& ext = ".png") {
    if (name.size() < 15 || !name.starts_with("korvex-") || !name.ends_with(ext)) return 0;
    const std::string digits = name.substr(7, name.size() - 11);
    if (digits.size() < 4 || digits.size() > 9) return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

inline std::string capture_name(int number, const std::string& ext = ".png") {
    char name[32];
    std::snprintf(name, sizeof name, "korvex-%04d", number);
    return name + ext;
}

// The path of the next capture in dir: one past the highest number there
// (1 in an empty or missing directory), and never a file that exists.
inline std::filesystem::path next_capture_path(const std::filesystem::path& dir,
                                               const std::string& ext = ".png") {
    int highest = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        highest = std::max(highest, capture_number(it->path().filename().string(), ext));
    int n = highest + 1;
    while (std::filesystem::exists(dir / capture_name(n, ext), ec)) ++n;
    return dir / capture_name(n, ext);
}

} // namespace korvex::host
