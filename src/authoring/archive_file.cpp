// SPDX-License-Identifier: MIT
// Archive files for the toolkit: writing the header, directory, items and
// checksums of one file, reading a directory back and checking the checksums.
#include "authoring/archive_file.h"

#include "archive/decrunch.h"
#include "authoring/crunch.h"
#include "util/crc32.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

// Builds archive files in memory, seals them with checksums, and reads them back to list or check
// their items. A file is a 24-byte header, one 32-byte slot per index, then the item data. Sealing
// works from the inside out: an item's CRC goes into its slot, the slot's CRC covers that, and the
// directory's CRC in record 0 covers the header and the slots. The reading side takes an
// ArchiveSource, so memory and disk share one path: the head is read at once, the item data only
// as needed.
constexpr std::array<std::uint8_t, 3> EMPTY_STREAM = {0x00, 0x00, 0xFF};

// Stores the low 32 bits of v, low byte first. Higher bits are dropped silently, so write_archive
// checks its sizes before it calls this.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 |
           static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// Places inside a 32-byte slot, after the 8-byte record. The directory's CRC is written to record
// 0 only.
constexpr std::size_t TAG_AT = 8, ITEM_CRC_AT = 12, RECORD_CRC_AT = 16, DIRECTORY_CRC_AT = 20;
constexpr std::size_t CHECKED_SLOT_BYTES = 24; // of each record's 32, under the directory's CRC
// The top byte of a length field can hold the sheet's flags, so it is masked off before the length
// is used: 0x01000010 means 16 bytes.
constexpr std::uint32_t LENGTH_MASK = 0x00FF'FFFF;

// The bounds test comes first and covers the whole slot, so after a true result the slot's fields
// can be read without another check.
bool has_tag(std::span<const std::uint8_t> file, std::size_t record) {
    return record + RECORD_SPACING <= file.size() &&
           std::memcmp(file.data() + record + TAG_AT, CHECKSUM_TAG, 4) == 0;
}

// The item's bytes as its record gives them, cut at the end of the file.
std::span<const std::uint8_t> item_bytes(std::span<const std::uint8_t> file, std::size_t record) {
    const std::uint32_t offset = get_u32(file, record);
    const std::uint32_t length = get_u32(file, record + 4) & LENGTH_MASK;
    // Without this return, an offset past the end would make the subtraction below wrap.
    if (offset >= file.size()) return {};
    return file.subspan(offset, std::min<std::size_t>(length, file.size() - offset));
}

// Covers the slot's bytes 0 to 15, which include the item's CRC, so that one must be in place
// first.
std::uint32_t record_crc(std::span<const std::uint8_t> file, std::size_t record) {
    return crc32(file.subspan(record, RECORD_CRC_AT));
}

// One running CRC over the header and then 20 bytes of each slot. The slot's next 4 bytes stay out
// because in record 0 they hold this very sum.
std::uint32_t directory_crc(std::span<const std::uint8_t> file, std::size_t count) {
    std::uint32_t crc = crc32(file.first(DIRECTORY_START));
    for (std::size_t i = 0; i < count; ++i)
        crc =
            crc32(file.subspan(DIRECTORY_START + RECORD_SPACING * i, CHECKED_SLOT_BYTES - 4), crc);
    return crc;
}

std::string hex(std::uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

} // namespace

// Must split the ids as archive_file_for does, since write_archive uses this one to accept an item
// and the loader uses the other to find it.
int archive_number_for(ArchiveItemId id) {
    return id <= 99 ? 2 : id <= 199 ? 3 : 1;
}

// The id of a record is this base plus its index: index 5 of file 3 is item 105.
ArchiveItemId archive_base(int file_number) {
    return file_number == 2 ? 0 : file_number == 3 ? 100 : 200;
}

// A number other than 2 or 3 gives the name of file 1, so write_archive and read_directory check
// the range before they call this.
const char* archive_name(int file_number) {
    return file_number == 2 ? "korvex2.dat" : file_number == 3 ? "korvex3.dat" : "korvex1.dat";
}

Result<std::vector<std::uint8_t>> write_archive(std::span<const ArchiveItem> items, int file_number,
                                                bool checksums, CrunchMemo* memo) {
    using R = Result<std::vector<std::uint8_t>>;
    if (file_number < 1 || file_number > 3)
        return R::failure("archive file number " + std::to_string(file_number) +
                          " is not 1, 2 or 3");
    const std::string name = archive_name(file_number);
    // Ordered by index, so the last key gives the directory's size. The pointers refer to the
    // caller's items, which are not copied.
    std::map<std::uint16_t, const ArchiveItem*> by_index;
    for (const ArchiveItem& item : items) {
        const std::string where = name + ": item " + std::to_string(item.id) + ": ";
        if (archive_number_for(item.id) != file_number)
            return R::failure(where + "belongs in " + archive_file_for(item.id));
        if (item.id == STORED_ITEM && item.data.size() > 0xFFFF)
            return R::failure(where + "the stored item is " + std::to_string(item.data.size()) +
                              " bytes; the loader reads 16 bits of its length");
        // emplace leaves an existing entry alone and reports false, which is how a second item
        // with the same index shows up.
        if (!by_index.emplace(archive_index_for(item.id), &item).second)
            return R::failure(where + "given twice");
    }

    // The directory reaches to the highest index given, not to the number of items: indexes 0 and
    // 4 make 5 records, and the data starts at 24 + 160 = 184.
    const std::size_t count = by_index.empty() ? 0 : by_index.rbegin()->first + 1u;
    std::vector<std::uint8_t> out(DIRECTORY_START + RECORD_SPACING * count, 0);
    const std::string signature = std::string(ARCHIVE_SIGNATURE) + std::to_string(file_number);
    std::memcpy(out.data(), signature.data(), 16);
    out[16] = '\r';
    out[17] = '\n';
    // DOS takes this byte as the end of a text, so typing the file there shows only the signature
    // line.
    out[18] = 0x1A;
    out[20] = static_cast<std::uint8_t>(count);
    out[21] = static_cast<std::uint8_t>(count >> 8);

    std::size_t empty_at = 0;
    // Fewer items than records means gaps. They all point to one empty stream right behind the
    // directory.
    if (by_index.size() < count) {
        empty_at = out.size();
        // The zero bit word gives the bits 0 0, then B = 255, then another 0: the end mark, so the
        // stream unpacks to nothing.
        out.insert(out.end(), EMPTY_STREAM.begin(), EMPTY_STREAM.end());
    }
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t record = DIRECTORY_START + RECORD_SPACING * index;
        const auto it = by_index.find(static_cast<std::uint16_t>(index));
        // A gap needs a real offset: with a record of zeros the loader would unpack the file's own
        // header.
        if (it == by_index.end()) {
            // The shared empty stream, its 3 bytes under the record's checksum
            // (length 0 at the stored item's index: an empty stored item).
            put_u32(out, record, empty_at);
            if (!(file_number == 2 && index == STORED_ITEM))
                put_u32(out, record + 4, EMPTY_STREAM.size());
            continue;
        }
        const ArchiveItem& item = *it->second;
        // The stored item goes in unpacked because the loader copies it straight to its
        // destination.
        const std::vector<std::uint8_t> data = item.id == STORED_ITEM ? item.data
                                               : memo                 ? memo->crunched(item.data)
                                                                      : crunch(item.data);
        if (out.size() + data.size() > 0xFFFFFFFFu)
            return R::failure(name + ": item " + std::to_string(item.id) +
                              ": the file would pass 4 GiB");
        // Keeps the top byte of the length field free: at most 16,777,215 bytes.
        if (data.size() > LENGTH_MASK)
            return R::failure(name + ": item " + std::to_string(item.id) +
                              ": the packed item passes 16 MiB");
        // The file's size before the append is the item's offset, so both fields must be written
        // before the insert below.
        put_u32(out, record, out.size());
        put_u32(out, record + 4, data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    // The sheet's record says which of the issue's own tables the file holds.
    if (file_number == 1 && count > SHEET_ITEM - 200u) {
        std::uint8_t flags = 0;
        if (by_index.count(MENU_ITEM - 200)) flags |= CARRIES_MENU;
        if (by_index.count(CLOSING_ITEM - 200)) flags |= CARRIES_CLOSING;
        // Byte 7 is the top byte of the length field. It is set after the loop, whose put_u32
        // would write a zero over it, and before sealing, because the record's CRC covers it.
        out[DIRECTORY_START + RECORD_SPACING * (SHEET_ITEM - 200u) + 7] = flags;
    }
    // Without the seal the sheet's flags stay in the record, but the loader finds no tag behind
    // them and reports 0.
    if (checksums) seal_archive(out);
    return out;
}

void seal_archive(std::vector<std::uint8_t>& file) {
    if (file.size() < DIRECTORY_START) return;
    // The header's count is cut to the whole slots that the file has room for, so the writes below
    // stay inside it.
    const std::size_t count = std::min<std::size_t>(
        file[20] | file[21] << 8, (file.size() - DIRECTORY_START) / RECORD_SPACING);
    // With no record 0 there is no place for the directory's CRC.
    if (count == 0) return;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t record = DIRECTORY_START + RECORD_SPACING * index;
        std::memcpy(file.data() + record + TAG_AT, CHECKSUM_TAG, 4);
        // The item's CRC comes before the record's, which covers it. Old sums are simply
        // overwritten, so a changed file can be sealed again.
        put_u32(file, record + ITEM_CRC_AT, crc32(item_bytes(file, record)));
        put_u32(file, record + RECORD_CRC_AT, record_crc(file, record));
    }
    // Must follow the loop, because it covers the tags and sums of all the slots.
    put_u32(file, DIRECTORY_START + DIRECTORY_CRC_AT, directory_crc(file, count));
}

namespace {

// The header and as much of the directory as the file can hold (at most
// 65,536 records), read at once: all that the checks read but the items.
std::vector<std::uint8_t> read_head(const ArchiveSource& src) {
    const std::uint64_t size = src.size();
    if (size < DIRECTORY_START) return {};
    // Every record a count can name, the last one's first 8 bytes too when
    // the file ends inside its 32.
    std::vector<std::uint8_t> head(
        std::min<std::uint64_t>(size, DIRECTORY_START + RECORD_SPACING * 65536));
    // Cut to what was really read, so the callers can take head.size() as the bound for every
    // access.
    head.resize(src.read(0, head.data(), head.size()));
    return head;
}

// The CRC-32 of the bytes [offset, offset + length) of the file, cut at its end.
std::uint32_t crc_of(const ArchiveSource& src, std::uint64_t offset, std::uint64_t length) {
    // Reads in pieces of at most 64 KiB, so a large item is never held whole: 150,000 bytes take
    // 65,536, 65,536 and 18,928.
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(length, 1u << 16));
    std::uint32_t crc = 0;
    while (length > 0) {
        const std::size_t got =
            src.read(offset, chunk.data(), std::min<std::uint64_t>(length, chunk.size()));
        // A read of nothing means the end or an error. Without this stop the length would never
        // reach 0.
        if (got == 0) break;
        crc = crc32(std::span(chunk.data(), got), crc);
        offset += got;
        length -= got;
    }
    return crc;
}

} // namespace

std::size_t SpanSource::read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const {
    if (offset >= bytes_.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, bytes_.size() - offset);
    std::memcpy(dst, bytes_.data() + offset, got);
    return got;
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
    using R = Result<std::unique_ptr<FileSource>>;
    // Never blocks on a FIFO: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return R::failure(path.string() + ": cannot be read: " + std::strerror(errno));
    struct stat st;
    // Opening a directory for reading succeeds, so it is this test that turns it away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return R::failure(path.string() + ": not a regular file");
    }
    // From here on the FileSource owns the descriptor and closes it in its destructor. The size is
    // the one found at opening.
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() {
    ::close(fd_);
}

// Repeats pread until n bytes are in, since one call may give fewer. An error ends the loop like
// the end of the file does, so the caller sees just a short count. pread takes its own offset, so
// reads may come in any order.
std::size_t FileSource::read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

ChecksumCheck check_archive_checksums(std::span<const std::uint8_t> file, int file_number) {
    return check_archive_checksums(SpanSource(file), file_number);
}

// Settles first how many records to check, by comparing the header's count with the tags really
// found, and then checks each record, its item and at last the directory as a whole. Faults are
// gathered as lines instead of stopping the check, so one damaged item does not hide the next.
ChecksumCheck check_archive_checksums(const ArchiveSource& src, int file_number) {
    ChecksumCheck c;
    const std::string name = archive_name(file_number);
    const std::uint64_t size = src.size();
    const std::vector<std::uint8_t> head = read_head(src);
    if (head.size() < DIRECTORY_START) return c;
    const std::span<const std::uint8_t> file(head);
    // The count at byte 20 if the header is ours, else the records up to the first data offset.
    std::size_t count = 0;
    const bool signed_file =
        std::memcmp(file.data(), ARCHIVE_SIGNATURE, std::strlen(ARCHIVE_SIGNATURE)) == 0;
    const std::size_t records_fit = (head.size() - DIRECTORY_START) / RECORD_SPACING;
    if (signed_file) {
        count = file[20] | file[21] << 8;
    } else {
        std::uint64_t data_start = size;
        // The lowest data offset seen so far bounds the directory. If record 0 points to byte 88,
        // record 1 still ends at 88, but record 2 would end at 120, so there are two records.
        while (count < records_fit &&
               DIRECTORY_START + RECORD_SPACING * count + RECORD_SPACING <= data_start) {
            const std::uint32_t offset = get_u32(file, DIRECTORY_START + RECORD_SPACING * count);
            // An offset that lies inside the directory read so far cannot mark its end and is
            // ignored.
            if (offset >= DIRECTORY_START + RECORD_SPACING * (count + 1))
                data_start = std::min<std::uint64_t>(data_start, offset);
            ++count;
        }
    }
    // The tagged records from index 0 on, and those the count names.
    std::size_t run = 0;
    while (run < records_fit && has_tag(file, DIRECTORY_START + RECORD_SPACING * run)) ++run;
    // Tags behind the first gap count too, so a file whose record 0 lost its tag is still seen as
    // one with checksums.
    std::size_t tagged = run;
    for (std::size_t i = run; i < std::min(count, records_fit); ++i)
        tagged += has_tag(file, DIRECTORY_START + RECORD_SPACING * i);
    if (tagged == 0 && signed_file && count == 0 && size == DIRECTORY_START) {
        c.carried = true; // no item, so nothing to check but the header
        return c;
    }
    if (tagged == 0) {
        if (count > records_fit && signed_file)
            c.faults.push_back(name + ": the directory of " + std::to_string(count) +
                               " records reaches past the end of the file (" +
                               std::to_string(size) + " bytes)");
        c.carried = !c.faults.empty();
        return c;
    }
    c.carried = true;
    // A changed count in the header would name records that are not there,
    // or leave records unchecked: one line says so, and the directory as it
    // stands is checked.
    std::size_t last_tagged = 0;
    // Up to the header's count, untagged records are skipped over; past it the first one ends the
    // scan. With a count of 3 and tags on records 0 to 4 the result is 5; with a count of 5 and
    // only record 2 untagged it is 5 as well.
    for (std::size_t i = 0; i < records_fit; ++i)
        if (has_tag(file, DIRECTORY_START + RECORD_SPACING * i))
            last_tagged = i + 1;
        else if (i >= count)
            break;
    // A count that is too high has two readings. If the last whole slot is tagged, the file was
    // cut off and the count stands; otherwise the header is taken as changed.
    const bool cut_in_directory = count > records_fit && last_tagged == records_fit;
    bool header_changed = false;
    if (signed_file && count != last_tagged && !cut_in_directory) {
        c.faults.push_back(name + ": the header changed: it counts " + std::to_string(count) +
                           " records where the directory has " + std::to_string(last_tagged));
        count = last_tagged;
        header_changed = true;
    }
    const auto item = [&](std::size_t index) {
        return name + ": item " + std::to_string(archive_base(file_number) + index) + ": ";
    };
    bool records_sound = true;
    // Only a cut directory gets here, as a changed count was corrected above. In file 2, a count
    // of 10 with 7 whole slots names item 7 and those up to 9.
    if (count > records_fit) {
        // The file ends inside its directory: one line for the records it lost.
        const std::size_t last = archive_base(file_number) + count - 1;
        c.faults.push_back(item(records_fit) + "its directory record" +
                           (count - records_fit > 1
                                ? " and those of the items up to " + std::to_string(last) + " lie"
                                : std::string(" lies")) +
                           " past the end of the file (" + std::to_string(size) +
                           " bytes): the file is cut short");
        // The directory's CRC needs all the records, so the last check must be left out.
        records_sound = false;
    }
    for (std::size_t i = 0; i < std::min(count, records_fit); ++i) {
        const std::size_t record = DIRECTORY_START + RECORD_SPACING * i;
        ++c.records;
        if (!has_tag(file, record)) {
            c.faults.push_back(item(i) + "its directory record has lost its checksums");
            records_sound = false;
            continue;
        }
        // Checked before the item, because a changed offset or length would have the wrong bytes
        // summed and report a second fault for the same damage.
        if (record_crc(file, record) != get_u32(file, record + RECORD_CRC_AT)) {
            c.faults.push_back(item(i) + "its directory record changed (offset " +
                               std::to_string(get_u32(file, record)) + ", length " +
                               std::to_string(get_u32(file, record + 4)) + ")");
            records_sound = false;
            continue;
        }
        const std::uint32_t offset = get_u32(file, record);
        const std::uint32_t length = get_u32(file, record + 4) & LENGTH_MASK;
        // records_sound stays true here and for changed item bytes: the record itself is intact,
        // and the directory's CRC covers no item data.
        if (static_cast<std::uint64_t>(offset) + length > size) {
            c.faults.push_back(item(i) + "its " + std::to_string(length) + " bytes at offset " +
                               std::to_string(offset) +
                               " reach past the end of the file: the file is cut short");
            continue;
        }
        const std::uint32_t want = get_u32(file, record + ITEM_CRC_AT);
        const std::uint32_t got = crc_of(src, offset, length);
        if (got != want)
            c.faults.push_back(item(i) + "its bytes changed (CRC-32 " + hex(got) + ", recorded " +
                               hex(want) + ")");
    }
    // With each record already proved by its own CRC, a mismatch here leaves only the header or
    // the sum itself as the cause.
    if (count > 0 && count <= records_fit && records_sound && !header_changed &&
        directory_crc(file, count) != get_u32(file, DIRECTORY_START + DIRECTORY_CRC_AT))
        c.faults.push_back(name + ": the header changed (its checksum, in record 0, no longer "
                                  "matches)");
    return c;
}

Result<ArchiveDirectory> read_directory(std::span<const std::uint8_t> file, int file_number,
                                        std::size_t max_out) {
    return read_directory(SpanSource(file), file_number, max_out);
}

// Lists the records and unpacks each packed item to learn its real size; checksums play no part. A
// bad item is noted in its entry's fault and the listing goes on. Only an unknown file number or a
// signed count that the file has no room for fails the whole call.
Result<ArchiveDirectory> read_directory(const ArchiveSource& src, int file_number,
                                        std::size_t max_out) {
    using R = Result<ArchiveDirectory>;
    ArchiveDirectory dir;
    const std::uint64_t size = src.size();
    const std::vector<std::uint8_t> head = read_head(src);
    const std::span<const std::uint8_t> file(head);
    const std::size_t sig = std::strlen(ARCHIVE_SIGNATURE);
    dir.signed_by_writer = head.size() >= DIRECTORY_START &&
                           std::memcmp(file.data(), ARCHIVE_SIGNATURE, sig) == 0 &&
                           file[sig] >= '1' && file[sig] <= '3';
    // The number 0 asks for the one in the header. A number given by the caller is kept even if
    // the header says otherwise.
    if (file_number == 0 && dir.signed_by_writer) file_number = file[sig] - '0';
    if (file_number < 1 || file_number > 3)
        return R::failure("the archive file's number is unknown (not 1, 2 or 3)");
    dir.file_number = file_number;
    const std::string name = archive_name(file_number);

    std::size_t count = 0;
    if (dir.signed_by_writer) {
        count = file[20] | file[21] << 8;
        // The last record needs only its first 8 bytes: 5 records ask for 24 + 128 + 8 = 160
        // bytes, not 184. A count of 0 asks for the header alone.
        if (DIRECTORY_START + RECORD_SPACING * (count ? count - 1 : 0) + (count ? 8 : 0) > size)
            return R::failure(name + ": the directory of " + std::to_string(count) +
                              " records reaches past the end of the file (" + std::to_string(size) +
                              " bytes)");
    } else {
        // No count: records run up to the first byte of item data.
        std::uint64_t data_start = size;
        // Bounded by head.size() as well, so that the reads below stay inside the bytes that were
        // loaded.
        while (DIRECTORY_START + RECORD_SPACING * count + 8 <=
               std::min<std::uint64_t>(data_start, head.size())) {
            const std::uint32_t offset = get_u32(file, DIRECTORY_START + RECORD_SPACING * count);
            if (offset >= DIRECTORY_START + RECORD_SPACING * count + 8)
                data_start = std::min<std::uint64_t>(data_start, offset);
            ++count;
        }
    }

    // A stream that unpacks to max_out bytes takes at most a byte and a bit
    // for each, and the end mark: no more than that is read for one item.
    const std::size_t window = max_out + max_out / 8 + 64;
    std::vector<std::uint8_t> stream;
    // Records that share a stream (the writer lets every empty item share
    // one) are measured once.
    std::map<std::uint32_t, std::size_t> measured; // offset -> entry
    for (std::size_t index = 0; index < count; ++index) {
        DirectoryEntry e;
        const std::size_t record = DIRECTORY_START + RECORD_SPACING * index;
        e.index = static_cast<std::uint16_t>(index);
        e.id = static_cast<ArchiveItemId>(archive_base(file_number) + index);
        e.offset = get_u32(file, record);
        e.length = get_u32(file, record + 4);
        e.stored = e.id == STORED_ITEM;
        if (e.stored) {
            const std::uint16_t length = static_cast<std::uint16_t>(e.length);
            // Tested before the next case, so an overlong length is reported as such even if its
            // low 16 bits also pass the end of the file.
            if (e.offset <= size && e.length > 0xFFFF) {
                // The loader reads the low 16 bits of the length and reports the rest.
                e.fault = "stored length " + std::to_string(e.length) +
                          " is 65536 bytes or more; only its low 16 bits are loaded";
                e.packed = e.unpacked = std::min<std::uint64_t>(length, size - e.offset);
            } else if (e.offset > size || size - e.offset < length) {
                e.fault = "stored length " + std::to_string(length) + " at offset " +
                          std::to_string(e.offset) + " reaches past the end of the file";
                e.packed = e.unpacked = e.offset > size ? 0 : size - e.offset;
            } else {
                e.packed = e.unpacked = length;
            }
        } else if (e.offset >= size) {
            e.fault = "data offset " + std::to_string(e.offset) + " lies past the end of the file";
        } else if (const auto it = measured.find(e.offset); it != measured.end()) {
            // The reference is used only before the push_back below, which may move the entries.
            const DirectoryEntry& same = dir.entries[it->second];
            e.packed = same.packed;
            e.unpacked = same.unpacked;
            e.fault = same.fault;
        } else {
            // The entry is added at the end of this round, so the present size is the index it
            // will have.
            measured.emplace(e.offset, dir.entries.size());
            stream.resize(std::min<std::uint64_t>(window, size - e.offset));
            // Cut to the bytes really read, so the decoder reports a short read as the end of the
            // stream.
            stream.resize(src.read(e.offset, stream.data(), stream.size()));
            // Unpack to measure, growing the destination as needed.
            std::vector<std::uint8_t> out(std::min<std::size_t>(max_out, 1 << 16));
            DecrunchReport r;
            // Each try unpacks from the start again, as the decoder keeps nothing between calls.
            // With max_out 300,000 the sizes are 65,536, 262,144 and 300,000; an item that
            // overflows the last keeps OutputFull as its fault.
            for (;;) {
                r = decrunch_into(stream, out);
                if (r.fault != StreamFault::OutputFull || out.size() >= max_out) break;
                out.resize(std::min(max_out, 4 * out.size()));
            }
            // Held to what the file has left from the offset.
            e.packed = std::min<std::uint64_t>(r.consumed, size - e.offset);
            e.unpacked = r.written;
            // Empty for an item that unpacked without a fault.
            e.fault = describe(r);
        }
        dir.entries.push_back(std::move(e));
    }
    return dir;
}

} // namespace korvex
