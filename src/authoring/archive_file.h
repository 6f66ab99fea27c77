// SPDX-License-Identifier: MIT
// Archive files for the toolkit: writing one from its items, and reading its
// directory back (docs/archive-format.md describes the layout).
//
// A written archive file:
//   0-15   "KORVEX ARCHIVE n", n the file's number (1, 2 or 3)
//   16-17  CR LF, 18 = 1Ah (so that a text viewer stops there), 19 = 0
//   20-21  the number of directory records (16 bits)
//   22-23  zero
//   24 + 32 i   the record of index i: data offset (32 bits), length (32
//               bits: the stored item's length, or the packed stream's size;
//               the sheet's record, item 202, carries the CARRIES_ bits of
//               archive/loader.h in its highest byte)
//   32 + 32 i   the record's checksums, in the 24 bytes the reader skips:
//               0-3   "KXCK"
//               4-7   CRC-32 of the item's bytes in the file (the length
//                     field's low 24 bits of them, from the data offset)
//               8-11  CRC-32 of the record's 16 bytes before this field
//               12-15 index 0 only: CRC-32 of the header and of the first
//                     12 bytes of every record's 32 (that is, every record
//                     with its tag and its two checksums); else zero
//               16-23 zero
//   then the data: the empty stream (00 00 FF) shared by every index that
//   holds no item, if there is one (their records give it its 3 bytes, so
//   that their checksums cover it), then the items in the order of their
//   index. The reader reads none of the header and none of the gaps.
#pragma once

#include "authoring/crunch.h"

#include "archive/loader.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvex {

inline constexpr std::size_t DIRECTORY_START = 24;
inline constexpr std::size_t RECORD_SPACING = 32;
inline constexpr char ARCHIVE_SIGNATURE[] = "KORVEX ARCHIVE "; // then the file's digit

// The number (1, 2 or 3) of the archive file that holds an id, and the first
// id of each file's range.
int archive_number_for(ArchiveItemId id);
ArchiveItemId archive_base(int file_number);
// "korvex1.dat" for 1, and so on.
const char* archive_name(int file_number);

inline constexpr const char* CHECKSUM_TAG = ISSUE_TABLES_TAG; // also the sign of items 254, 255

struct ArchiveItem {
    ArchiveItemId id = 0;
    std::vector<std::uint8_t> data; // unpacked
};

// The archive file number file_number (1 to 3) holding the items: each
// packed with crunch(), except item 32, which is stored as it is. Every item
// must belong to the file, at most once; the stored item must be below
// 65,536 bytes. The same items give the same bytes. In korvex1.dat the
// sheet's record says whether MENU_ITEM and CLOSING_ITEM are among the items.
// checksums false leaves the 24 bytes after each record zero (archives as
// the toolkit wrote them before it kept checksums). With a memo, an item
// crunched before is not crunched again.
Result<std::vector<std::uint8_t>> write_archive(std::span<const ArchiveItem> items, int file_number,
                                                bool checksums = true, CrunchMemo* memo = nullptr);

// Writes the checksums of every record of a file laid out as write_archive
// lays one out (the count at byte 20), over what the file holds now: for a
// file whose records or items were changed on purpose.
void seal_archive(std::vector<std::uint8_t>& file);

// An archive file's bytes, read where they are needed: verify and list
// never hold a whole file.
class ArchiveSource {
  public:
    virtual ~ArchiveSource() = default;
    virtual std::uint64_t size() const = 0;
    // Up to n bytes from offset; fewer only at the end of the file (or where
    // it cannot be read).
    virtual std::size_t read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const = 0;
};

class SpanSource : public ArchiveSource {
  public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A regular file on disk (a FIFO, a device or a folder is refused, without
// waiting on it).
class FileSource : public ArchiveSource {
  public:
    static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const override;

  private:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// The checksums of an archive file checked against its bytes.
struct ChecksumCheck {
    bool carried = false;            // some record holds the tag
    std::size_t records = 0;         // records checked
    std::vector<std::string> faults; // "korvex2.dat: item 10: ...", "korvex1.dat: the header ..."
};

// Reads the directory as the writer laid it out (the count at byte 20, or
// without it the records up to the first data offset) and checks every
// record that carries the tag: its own checksum, its item's bytes, and the
// header and directory's checksum in record 0. A record without the tag in a
// file whose others have it is a fault too. A file with no tag at all
// carries no checksums (carried false, no faults).
// A count in the header that disagrees with the tagged records is one fault
// ("the header changed: it counts ..."), and the records are checked as the
// directory holds them.
ChecksumCheck check_archive_checksums(std::span<const std::uint8_t> file, int file_number);
ChecksumCheck check_archive_checksums(const ArchiveSource& file, int file_number);

struct DirectoryEntry {
    std::uint16_t index = 0;
    ArchiveItemId id = 0;
    std::uint32_t offset = 0; // as recorded
    std::uint32_t length = 0; // as recorded
    bool stored = false;      // id 32: stored unpacked
    // Stored: the bytes the loader copies. Packed: the bytes of the stream the
    // decoder takes, up to and with its end mark (or up to its fault).
    std::size_t packed = 0;
    std::size_t unpacked = 0; // the bytes the item unpacks to
    std::string fault;        // empty, or why loading it fails ("packed stream damaged at ...")
};

struct ArchiveDirectory {
    int file_number = 0;
    bool signed_by_writer = false; // the header holds our signature and count
    std::vector<DirectoryEntry> entries;
};

// The directory of an archive file held in memory, every item unpacked to
// measure it (at most max_out bytes each). file_number 0 takes the number
// from the signature. Without the signature, the records are read up to the
// first data offset. Fails, naming the fault, when the file is too short for
// its directory or the number is unknown.
Result<ArchiveDirectory> read_directory(std::span<const std::uint8_t> file, int file_number,
                                        std::size_t max_out = std::size_t{16} << 20);
Result<ArchiveDirectory> read_directory(const ArchiveSource& file, int file_number,
                                        std::size_t max_out = std::size_t{16} << 20);

} // namespace korvex
