// SPDX-License-Identifier: MIT
// Numbered captures: korvex-0001.png, korvex-0002.png, ... in one directory,
// each a new file after the highest number already there; recordings are
// numbered the same way on their own (korvex-0001.gif, ...).
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Where screenshots go unless --capture-dir says otherwise: Korvex/ in the
// pictures folder of the XDG user directories. That folder is
// $XDG_PICTURES_DIR when it is an absolute path, else the XDG_PICTURES_DIR
// line of user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else
// ~/Pictures. Without a home to go by: Korvex/ in the current directory.
// Each argument is the environment variable's value, or null when unset.
inline std::filesystem::path default_capture_dir(const char* xdg_pictures_dir,
                                                 const char* xdg_config_home, const char* home) {
    namespace fs = std::filesystem;
    const auto absolute = [](const char* v) { return v && *v && fs::path(v).is_absolute(); };
    const fs::path home_dir = absolute(home) ? fs::path(home) : fs::path();
    fs::path pictures;
    if (absolute(xdg_pictures_dir)) {
        pictures = xdg_pictures_dir;
    } else if (!home_dir.empty() || absolute(xdg_config_home)) {
        const fs::path config =
            absolute(xdg_config_home) ? fs::path(xdg_config_home) : home_dir / ".config";
        std::ifstream in(config / "user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            // XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path in quotes.
            const std::string key = "XDG_PICTURES_DIR=\"";
            if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"')
                continue;
            const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.starts_with("$HOME") && !home_dir.empty()) {
                const std::string rest = value.substr(5);
                if (rest.empty() || rest.front() == '/')
                    pictures = home_dir / fs::path(rest).relative_path();
            } else if (fs::path(value).is_absolute()) {
                pictures = value;
            }
        }
        if (pictures.empty() && !home_dir.empty()) pictures = home_dir / "Pictures";
    }
    if (pictures.empty()) {
        std::error_code ec;
        pictures = fs::current_path(ec);
    }
    return pictures / "Korvex";
}

} // namespace korvex::host
