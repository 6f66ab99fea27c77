// SPDX-License-Identifier: MIT
// What the fuzz entry points share: checks that report through a handler
// (abort under libFuzzer, a test failure in the regression tests), a
// headless machine, a reader of the fuzz input, and small archive builders.
#pragma once

#include "backends/headless/headless.h"
#include "platform/pc.h"
#include "state/context.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Called with a line that says which check failed. The default prints the
// line to stderr and aborts, which libFuzzer reports as a crash.
using FailureHandler = void (*)(const std::string& message);
void set_failure_handler(FailureHandler handler);
void fail(const std::string& message);

#define KORVEX_FUZZ_CHECK(cond, message)                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::korvex::fuzz::fail(std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " +     \
                                 #cond + ": " + std::string(message));                             \
    } while (0)

// A message of a failed load or parse: one line, not empty, naming `file`
// and, when given, `item` ("item 32").
void check_message(const std::string& message, std::string_view file, std::string_view item = {});

// Takes the fuzz input apart front to back; past its end every read gives zero.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    // Up to n bytes.
    std::span<const std::uint8_t> take(std::size_t n);
    std::span<const std::uint8_t> rest() { return take(size_ - pos_); }
    std::size_t left() const { return size_ - pos_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A PC on the headless backend with files in memory and a fresh Context.
// Keys come from `keys` (the script) until they run out, which ends the run.
struct Machine {
    explicit Machine(std::vector<KeyStroke> keys = {});
    MemoryStore files;
    headless::HeadlessHost host;
    EmulatedPc pc;
    Context k;
};

// An archive file: 24 header bytes, a 32-byte slot for each index up to the
// highest, then the items' data; each record gives the data's offset and
// length.
Bytes archive_file(const std::map<std::uint16_t, Bytes>& by_index);

// A packed stream of literals only, quick to make for any length.
Bytes pack_literals(std::span<const std::uint8_t> data);

// The three archive names, korvex1.dat first.
inline constexpr const char* ARCHIVE_NAMES[3] = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};

// The sample issue's three archive files, read from KORVEX_FUZZ_ISSUE (a
// directory) or from the first of the usual build trees that holds them.
// Empty when none does.
std::map<std::string, Bytes> find_sample_issue();

} // namespace korvex::fuzz
