// SPDX-License-Identifier: MIT
// The toolkit's directory reader (korvex-pack list) over arbitrary archive
// files.
//
// Input: a byte whose value mod 4 is the file number to read it as (0:
// from its signature), then the file. The reader either refuses the file
// in one line or lists its records; the first records must say what
// load_item says of the same items: the same bytes unpacked, and a fault
// exactly when the load fails.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "archive/loader.h"
#include "authoring/archive_file.h"

#include <algorithm>

namespace korvex::fuzz {

namespace {

constexpr std::size_t MAX_OUT = 1 << 16;
constexpr std::size_t COMPARED = 40; // records checked against the loader

} // namespace

int read_directory_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int number = in.byte() % 4;
    const auto file = in.rest();
    // verify's checksum check reads the same untrusted bytes: it must not
    // fault, and a file sealed again must then check sound.
    {
        const ChecksumCheck c = check_archive_checksums(file, number == 0 ? 1 : number);
        KORVEX_FUZZ_CHECK(c.carried || c.faults.empty(), "faults in a file without checksums");
        std::vector<std::uint8_t> sealed(file.begin(), file.end());
        seal_archive(sealed);
        const std::size_t count = sealed.size() >= DIRECTORY_START
                                      ? std::size_t{sealed[20]} | std::size_t{sealed[21]} << 8
                                      : 0;
        if (count > 0 && std::equal(sealed.begin(), sealed.begin() + 15, ARCHIVE_SIGNATURE) &&
            count <= (sealed.size() - DIRECTORY_START) / RECORD_SPACING) {
            const ChecksumCheck again = check_archive_checksums(sealed, number == 0 ? 1 : number);
            KORVEX_FUZZ_CHECK(again.carried, "a sealed file carries no checksums");
        }
    }
    const auto dir = read_directory(file, number, MAX_OUT);
    if (!dir) {
        KORVEX_FUZZ_CHECK(!dir.message().empty() && dir.message().find('\n') == std::string::npos,
                          "the refusal is not one line: " + dir.message());
        return 0;
    }
    KORVEX_FUZZ_CHECK(dir->file_number >= 1 && dir->file_number <= 3, "a file number out of range");
    if (number != 0) KORVEX_FUZZ_CHECK(dir->file_number == number, "not the file number asked for");

    static Machine m;
    m.files.files.clear();
    const char* name = archive_name(dir->file_number);
    m.files.files[name] = Bytes(file.begin(), file.end());
    static Bytes dest(MAX_OUT);
    for (const DirectoryEntry& e : dir->entries) {
        const std::string what = "index " + std::to_string(e.index) + ": ";
        KORVEX_FUZZ_CHECK(e.fault.find('\n') == std::string::npos, what + "a fault of two lines");
        KORVEX_FUZZ_CHECK(e.unpacked <= MAX_OUT, what + "unpacked past the bound");
        if (e.offset <= file.size())
            KORVEX_FUZZ_CHECK(e.packed <= file.size() - e.offset,
                              what + "packed past the end of the file");
        if (e.index >= COMPARED || std::string(archive_file_for(e.id)) != name) continue;
        const Status s = load_item(m.k, e.id, dest);
        KORVEX_FUZZ_CHECK(s.ok() == e.fault.empty(), what + "the loader says '" + s.message() +
                                                         "', the directory '" + e.fault + "'");
        KORVEX_FUZZ_CHECK(m.k.loader.loaded == e.unpacked,
                          what + "the loader loaded " + std::to_string(m.k.loader.loaded) +
                              " bytes, the directory says " + std::to_string(e.unpacked));
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::read_directory_one(data, size);
}
#endif
