// SPDX-License-Identifier: MIT
// Standard input, output and error held open from the start of a run: a
// program started with one of them closed would otherwise get its next file
// (an X connection, a --record GIF, a trace) as descriptor 1 or 2, and write
// its report or messages into it.
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace korvex {

// Opens /dev/null on each of descriptors 0 to 2 that is closed.
inline void keep_standard_files_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free descriptor: this one.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

} // namespace korvex
