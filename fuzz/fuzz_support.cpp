// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz entry points: the sample issue in memory, the
// reader run over it, checks that fail loudly.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvex::fuzz {

namespace {

// Failed checks go from KORVEX_FUZZ_CHECK through fail to one process-wide handler, which aborts
// unless a caller has set another. A handler that returns lets the code after the check run on.
// The rest supplies inputs and surroundings: bounded reads of the fuzz bytes, a headless machine,
// archives and literal-only streams built in memory, and a search for a built issue.
void print_and_abort(const std::string& message) {
    std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
    std::abort();
}

FailureHandler g_handler = &print_and_abort;

} // namespace

// A null handler restores the default, so g_handler is never null when fail calls through it.
void set_failure_handler(FailureHandler handler) {
    g_handler = handler ? handler : &print_and_abort;
}

void fail(const std::string& message) {
    g_handler(message);
}

void check_message(const std::string& message, std::string_view file, std::string_view item) {
    KORVEX_FUZZ_CHECK(!message.empty(), "a failure without a message");
    KORVEX_FUZZ_CHECK(message.find('\n') == std::string::npos, "more than one line: " + message);
    KORVEX_FUZZ_CHECK(message.find(file) != std::string::npos,
                      "does not name " + std::string(file) + ": " + message);
    if (!item.empty())
        KORVEX_FUZZ_CHECK(message.find(item) != std::string::npos,
                          "does not name " + std::string(item) + ": " + message);
}

// Clamping n to what is left keeps pos_ at or below size_, so the subtraction cannot wrap. With 5
// bytes left, take(8) gives 5 and the next take gives an empty span.
std::span<const std::uint8_t> Input::take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    const std::span<const std::uint8_t> out(data_ + pos_, n);
    pos_ += n;
    return out;
}

// Members are built in the order the struct declares them, so files and host exist before pc takes
// them, and pc before k.
Machine::Machine(std::vector<KeyStroke> keys) : host(std::move(keys)), pc(host, files), k(pc) {}

Bytes archive_file(const std::map<std::uint16_t, Bytes>& by_index) {
    // Slots run to the highest key, and unused ones stay zero. Keys 0 and 2 give 3 slots, so data
    // starts at 24 + 96 = 120.
    const std::size_t slots = by_index.empty() ? 0 : by_index.rbegin()->first + 1u;
    Bytes out(24 + 32 * slots, 0);
    const auto put32 = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (const auto& [index, data] : by_index) {
        // The record is written before the data is appended, while out.size() is still the item's
        // offset.
        put32(24 + 32u * index, out.size());
        put32(28 + 32u * index, data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

Bytes pack_literals(std::span<const std::uint8_t> data) {
    // A bit word ahead of every 16 codes, a 1 bit and the byte for each
    // literal, then the end mark 0 0 FFh 0.
    Bytes out = {0, 0};
    std::size_t word = 0;
    int bits = 0;
    const auto put_bit = [&](int bit) {
        if (bit) out[word + bits / 8] |= static_cast<std::uint8_t>(1u << (bits % 8));
        // The next word is reserved as soon as the 16th bit is used, ahead of that code's own
        // byte: the 16th literal lands after the new word. The single byte 41h packs to 01 00 41
        // FF.
        if (++bits == 16) {
            word = out.size();
            out.insert(out.end(), {0, 0});
            bits = 0;
        }
    };
    out.reserve(data.size() + data.size() / 8 + 8);
    for (const std::uint8_t b : data) {
        put_bit(1);
        out.push_back(b);
    }
    put_bit(0);
    put_bit(0);
    out.push_back(0xFF);
    put_bit(0);
    return out;
}

std::map<std::string, Bytes> find_sample_issue() {
    namespace fs = std::filesystem;
    std::vector<fs::path> dirs;
    if (const char* dir = std::getenv("KORVEX_FUZZ_ISSUE")) dirs.emplace_back(dir);
    // The usual build trees first, then any other tree of build/.
    const fs::path build = fs::path(KORVEX_SOURCE_DIR_FOR_FUZZ) / "build";
    for (const char* tree : {"fuzz", "ci", "default", "asan-ci", "asan", "debug"})
        dirs.push_back(build / tree / "magazine");
    std::error_code ec;
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(build, ec))
        if (entry.is_directory(ec)) others.push_back(entry.path() / "magazine");
    // Directory iteration has no fixed order; sorting makes the choice repeatable.
    std::sort(others.begin(), others.end());
    dirs.insert(dirs.end(), others.begin(), others.end());

    for (const fs::path& dir : dirs) {
        std::map<std::string, Bytes> files;
        for (const char* name : ARCHIVE_NAMES) {
            std::ifstream in(dir / name, std::ios::binary);
            if (!in) break;
            files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
        }
        // All three files must come from one directory, so a partial set is dropped.
        if (files.size() == 3) return files;
    }
    return {};
}

} // namespace korvex::fuzz
