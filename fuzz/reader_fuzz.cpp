// SPDX-License-Identifier: MIT
// The whole reader over the sample issue, driven by the input's keys.
//
// Each input byte is a key (a table of the keys that do something and a
// few that do not; F0h-FFh take the next two bytes as a raw scan and
// character code), at most MAX_KEYS of them; the run ends when they run
// out. The issue's three files are read once and served from memory.
//
// At every key wait: the page index is 0-7, the bar's row lies within the
// page's first and last article rows once a page is selected, the strip
// stands at -300 or 22, and no archive file is open. A run ends only
// through the exit sequence (return code 0, text mode), a Ctrl-C at the
// detail prompt, or the keys running out; the intact issue reports no
// fault.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "app/program.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace korvex::fuzz {

namespace {

constexpr std::size_t MAX_KEYS = 200;

constexpr std::array<KeyStroke, 16> KEYS = {{
    {0x50, 0x00}, // Down
    {0x50, 0x00}, // Down
    {0x48, 0x00}, // Up
    {0x48, 0x00}, // Up
    {0x4D, 0x00}, // Right
    {0x4D, 0x00}, // Right
    {0x4B, 0x00}, // Left
    {0x1C, 0x0D}, // Enter
    {0x1C, 0x0D}, // Enter
    {0x01, 0x1B}, // Esc
    {0x02, '1'},
    {0x03, '2'},
    {0x04, '3'},
    {0x51, 0x00}, // Page Down
    {0x48, '8'},  // keypad 8: the Up arrow's scan code with a character
    {0x2E, 0x03}, // Ctrl-C
}};

std::map<std::string, Bytes> g_issue;

// The issue's files, served without copying.
class IssueFile final : public OpenFile {
  public:
    explicit IssueFile(const Bytes& bytes) : bytes_(bytes) {}
    std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes_.size()); }
    std::size_t read_at(std::uint32_t position, std::uint8_t* dst, std::size_t count) override {
        if (position >= bytes_.size()) return 0;
        const std::size_t n = std::min(count, bytes_.size() - position);
        std::copy_n(bytes_.begin() + position, n, dst);
        return n;
    }

  private:
    const Bytes& bytes_;
};

class IssueStore final : public FileStore {
  public:
    std::unique_ptr<OpenFile> open(std::string_view name) override {
        for (const auto& [stored, bytes] : g_issue)
            if (stored.size() == name.size() &&
                std::equal(stored.begin(), stored.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                return std::make_unique<IssueFile>(bytes);
        return nullptr;
    }
};

void check_key_wait(const Context& k, const EmulatedPc& pc) {
    const MenuState& m = k.menu;
    KORVEX_FUZZ_CHECK(m.page_index <= 7, "page index " + std::to_string(m.page_index));
    if (m.page)
        KORVEX_FUZZ_CHECK(m.first_row <= m.cursor_row && m.cursor_row <= m.last_row,
                          "cursor row " + std::to_string(m.cursor_row) + " outside " +
                              std::to_string(m.first_row) + "-" + std::to_string(m.last_row));
    KORVEX_FUZZ_CHECK(k.strip.strip_top == -300 || k.strip.strip_top == 22,
                      "strip at " + std::to_string(k.strip.strip_top));
    KORVEX_FUZZ_CHECK(pc.open_file_count() == 0, "an archive file is open at a key wait");
}

} // namespace

void set_reader_issue(std::map<std::string, Bytes> files) {
    g_issue = std::move(files);
}

bool reader_issue_ready() {
    return g_issue.size() == 3;
}

int reader_one(const std::uint8_t* data, std::size_t size) {
    KORVEX_FUZZ_CHECK(reader_issue_ready(), "no issue to read");
    Input in(data, size);
    std::vector<KeyStroke> keys;
    while (in.left() > 0 && keys.size() < MAX_KEYS) {
        const std::uint8_t b = in.byte();
        if (b >= 0xF0) {
            const std::uint8_t scan = in.byte();
            keys.push_back({scan, in.byte()});
        } else {
            keys.push_back(KEYS[b % KEYS.size()]);
        }
    }

    IssueStore store;
    headless::HeadlessHost host(std::move(keys));
    EmulatedPc pc(host, store);
    Context k(pc);
    host.set_hook([&](EmulatedPc& p, int) -> std::optional<KeyStroke> {
        check_key_wait(k, p);
        return std::nullopt;
    });
    const RunOutcome outcome = run_magazine(k);

    for (const std::string& f : k.faults)
        KORVEX_FUZZ_CHECK(false, "the intact issue reported: " + f);
    switch (outcome.reason) {
    case EndReason::Exit:
        KORVEX_FUZZ_CHECK(outcome.code == 0, "return code " + std::to_string(outcome.code));
        KORVEX_FUZZ_CHECK(pc.vga().mode == 0x03, "the exit left graphics mode on");
        break;
    case EndReason::Break:
        KORVEX_FUZZ_CHECK(k.detail_level == 0, "Ctrl-C ended the run after the detail prompt");
        break;
    case EndReason::KeysExhausted:
        break;
    default:
        KORVEX_FUZZ_CHECK(false, "the run ended for reason " + std::to_string(int(outcome.reason)));
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto files = korvex::fuzz::find_sample_issue();
    if (files.size() != 3) {
        std::fprintf(stderr,
                     "reader_fuzz: no built sample issue found; build one (korvex-pack build "
                     "magazine DIR) and set KORVEX_FUZZ_ISSUE=DIR\n");
        std::exit(1);
    }
    korvex::fuzz::set_reader_issue(std::move(files));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::reader_one(data, size);
}
#endif
