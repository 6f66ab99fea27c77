// SPDX-License-Identifier: MIT
// Runs korvex or korvex-pack as a process for the fault tests: its status,
// the signal that ended it, and its standard error line by line.
#pragma once

#include "support/harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace korvex::test {

struct Ran {
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::vector<std::string> lines;
    std::string err;
    bool said(const std::string& part) const { return err.find(part) != std::string::npos; }
};

inline std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    for (const char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// `env` goes before the program ("NAME=value ..."), `args` after it, both
// as the shell takes them; standard output goes to /dev/null unless `args`
// redirects it.
inline Ran run_tool(const std::string& env, const std::string& tool, const std::string& args) {
    const auto bin = std::filesystem::path(KORVEX_BINARY_DIR) / tool;
    const auto err = scratch_dir("run-tool") / "stderr.txt";
    // exec, so that a signal that ends the program ends the shell's child itself.
    // (The redirections first, so that `args` can redirect again: ">&-".)
    const std::string cmd =
        "exec env " + env + " " + quoted(bin) + " >/dev/null 2>" + quoted(err) + " " + args;
    const int raw = std::system(cmd.c_str());
    Ran r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.err = std::string(std::istreambuf_iterator<char>(std::ifstream(err).rdbuf()), {});
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

} // namespace korvex::test
