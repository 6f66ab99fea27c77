// SPDX-License-Identifier: MIT
// What /proc says of a running process: processor time so far, peak
// resident memory, threads and wake-ups. Shared by the benchmarks that run korvex as
// a process.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace korvex::bench {

struct ProcStatus {
    double cpu_s = 0; // user and system time
    long peak_kb = 0; // VmHWM
    int threads = 0;
};

inline ProcStatus proc_status(pid_t pid) {
    ProcStatus s;
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')'); // the command name may hold anything
        if (close == std::string::npos) return s;
        std::istringstream fields(all.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; fields >> f; ++i) {
            if (i == 14) utime = std::stoull(f);
            if (i == 15) {
                stime = std::stoull(f);
                break;
            }
        }
        s.cpu_s = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) s.peak_kb = std::stol(line.substr(6));
        if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
    }
    return s;
}

// How many times the process's threads have been put on a processor so far
// (the third field of each /proc/PID/task/TID/schedstat, summed): each wake
// from a sleep counts once.
inline unsigned long long wakeups(pid_t pid) {
    unsigned long long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long on_cpu = 0, waiting = 0, slices = 0;
        if (in >> on_cpu >> waiting >> slices) total += slices;
    }
    return total;
}

} // namespace korvex::bench
