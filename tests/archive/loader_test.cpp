// SPDX-License-Identifier: MIT
// load_item on an emulated PC: which file and record an id reads, the stored
// item, the reads through InputBuffer, and the errors of damaged archives.
#include "authoring/archive_file.h"
#include "authoring/crunch.h"
#include "stream_check.h"
#include "support/harness.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Writes v low byte first, the order the archive directory uses: 90000 is 0x15F90 and is stored as
// 90 5F 01 00. The four bytes must already exist in b, as nothing here grows it or checks the
// range.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An archive file whose every record from 0 to `records` - 1 points at the
// one stream, placed at `at`.
Bytes archive_with(std::size_t records, const Bytes& stream, std::size_t at = 0) {
    // The requested place is raised to the end of the directory when it is lower, so the stream
    // never overlaps a record. With 100 records the stream starts at 24 + 32 * 100 = 3224 unless a
    // later place is asked for. Tests that need to know the offset must pass one beyond the
    // directory.
    at = std::max(at, DIRECTORY_START + RECORD_SPACING * records);
    Bytes file(at, 0);
    for (std::size_t i = 0; i < records; ++i) {
        // A record is two 32-bit fields, the data offset and then the length. The rest of the
        // 32-byte spacing stays zero.
        put_u32(file, DIRECTORY_START + RECORD_SPACING * i, static_cast<std::uint32_t>(at));
        put_u32(file, DIRECTORY_START + RECORD_SPACING * i + 4,
                static_cast<std::uint32_t>(stream.size()));
    }
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// What one call of load_item left behind. The loader's own results, such as item_end and fault,
// stay in the Machine and are checked there.
struct Loaded {
    Status status;
    Bytes bytes; // the destination
    std::vector<TraceEvent> dos;
};

// Runs load_item with tracing on and keeps the DOS calls it made. The trace is cleared first, so
// repeated loads on one Machine don't see each other's events.
Loaded load(Machine& m, ArchiveItemId id, std::size_t capacity = ARTICLE_BYTES) {
    m.pc.trace().clear();
    m.pc.trace().enabled = true;
    // The 0xEE fill marks bytes the loader did not write. Tests look for it just past the loaded
    // data, and the size of this buffer is the limit on the output.
    Loaded r{{}, Bytes(capacity, 0xEE), {}};
    r.status = load_item(m.k, id, r.bytes);
    // The range test relies on the file services being numbered together, with DosOpen first and
    // DosClose last.
    for (const TraceEvent& e : m.pc.trace().events)
        if (e.service >= Service::DosOpen && e.service <= Service::DosClose) r.dos.push_back(e);
    m.pc.trace().enabled = false;
    return r;
}

// The position of the first seek, which for a load is the directory record's. Without a seek it
// gives 0xFFFFFFFF, which matches no record position expected here.
std::uint32_t first_seek(const Loaded& r) {
    for (const TraceEvent& e : r.dos)
        if (e.service == Service::DosSeek) return e.b;
    return ~0u;
}

TEST(LoadItem, IdPicksFileAndRecord) {
    const Bytes text = text_bytes("the item");
    Machine m;
    // All three files hold the same bytes, so the loaded text can't show which one was read. The
    // traced file name and seek position are what tell them apart.
    for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"})
        m.memory().files[name] = archive_with(100, crunch(text));
    struct Case {
        ArchiveItemId id;
        const char* file;
        std::uint32_t record;
    };
    // The hundreds digit picks the file and the remainder picks the record: id 132 is index 32 of
    // korvex3.dat, at 24 + 32 * 32 = 1048. The cases take both ends of the first two ranges, where
    // an off-by-one would show.
    for (const Case c : {Case{0, "korvex2.dat", 24}, Case{99, "korvex2.dat", 3192},
                         Case{100, "korvex3.dat", 24}, Case{132, "korvex3.dat", 1048},
                         Case{199, "korvex3.dat", 3192}, Case{200, "korvex1.dat", 24},
                         Case{202, "korvex1.dat", 88}, Case{232, "korvex1.dat", 1048}}) {
        SCOPED_TRACE(c.id);
        const Loaded r = load(m, c.id);
        ASSERT_TRUE(r.status.ok()) << r.status.message();
        ASSERT_FALSE(r.dos.empty());
        EXPECT_EQ(r.dos.front().service, Service::DosOpen);
        EXPECT_EQ(r.dos.front().text, c.file);
        EXPECT_EQ(first_seek(r), c.record);
        // Ids 132 and 232 sit at index 32 of their files but are packed like any other.
        EXPECT_EQ(m.k.loader.item_end, text.size());
        EXPECT_TRUE(std::equal(text.begin(), text.end(), r.bytes.begin()));
        EXPECT_EQ(r.dos.back().service, Service::DosClose);
    }
}

TEST(LoadItem, TheStoredItemIsCopiedByItsLength) {
    Bytes raw = text_bytes("stored, not packed: 00 00 FF means nothing here");
    // 33 records are the fewest that include index 32, the stored item's. Their length field is
    // raw.size(), so the 50 bytes appended next lie outside the item, and a load that ran on to
    // the end of the file would overwrite the 0xEE checked below.
    Bytes file = archive_with(33, raw);
    file.insert(file.end(), 50, 'x'); // more data after it
    Machine m;
    m.memory().files["KORVEX2.DAT"] = file; // names match without regard to case
    Loaded r = load(m, STORED_ITEM);
    ASSERT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(m.k.loader.item_end, raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), r.bytes.begin()));
    EXPECT_EQ(r.bytes[raw.size()], 0xEE);
    // One read of exactly the length, straight into the destination.
    std::vector<std::uint32_t> reads;
    for (const TraceEvent& e : r.dos)
        if (e.service == Service::DosRead) reads.push_back(e.b);
    // The 8 is the directory record, offset and length together. A packed item would show a 2-byte
    // read and then whole input blocks instead.
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{8, static_cast<std::uint32_t>(raw.size())}));

    // A record of 65,536 bytes or more: the low 16 bits are loaded, as ever,
    // and the length is reported as a fault.
    put_u32(m.memory().files["KORVEX2.DAT"], DIRECTORY_START + 32 * RECORD_SPACING + 4,
            0x10000 + 6);
    r = load(m, STORED_ITEM);
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(m.k.loader.fault, LoadFault::StoredTooLong);
    EXPECT_EQ(r.status.message(), "korvex2.dat: item 32: stored length 65542 is 65536 bytes or "
                                  "more; only its low 16 bits were loaded (6 bytes)");
    // 0x10000 + 6 is 65542, whose low 16 bits are 6. Six bytes arrive although the load reports a
    // fault, and byte 6 keeps its fill.
    EXPECT_EQ(m.k.loader.item_end, 6);
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 6, r.bytes.begin()));
    EXPECT_EQ(r.bytes[6], 0xEE);
}

TEST(LoadItem, PackedLengthFieldIsNotConsulted) {
    const Bytes text = sample_text(5000);
    Machine m;
    m.memory().files["korvex3.dat"] = archive_with(20, crunch(text));
    // The end mark, not the directory, says where a packed item stops. Zero, too short, huge and
    // plain wrong lengths must therefore all load the same text.
    for (std::uint32_t length : {0u, 1u, 0xFFFFFFFFu, 12345u}) {
        put_u32(m.memory().files["korvex3.dat"], DIRECTORY_START + 7 * RECORD_SPACING + 4, length);
        const Loaded r = load(m, 107);
        ASSERT_TRUE(r.status.ok()) << r.status.message();
        EXPECT_EQ(m.k.loader.item_end, text.size());
        EXPECT_TRUE(std::equal(text.begin(), text.end(), r.bytes.begin()));
    }
}

TEST(LoadItem, OnlyTheEndMarkLoadsNothing) {
    Machine m;
    // Five records make id 4 the last valid index. The stream is a word of zero bits and the FF of
    // the end mark, so the load succeeds without touching the destination.
    m.memory().files["korvex2.dat"] = archive_with(5, hex("00 00 FF"));
    const Loaded r = load(m, 4);
    ASSERT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(m.k.loader.item_end, 0);
    EXPECT_EQ(m.k.loader.loaded, 0u);
    EXPECT_EQ(r.bytes[0], 0xEE);
}

// The fast decoder reading through InputBuffer against the bit-serial one:
// same bytes, same report, same reads of the file.
void expect_same_as_reference(const Bytes& file, ArchiveItemId id, std::size_t offset,
                              std::size_t capacity) {
    // Two machines keep the input buffers and traces apart. The file is korvex2.dat in both, so id
    // must be below 100 and not the stored item, and offset must be where that id's record points.
    Machine fast, slow;
    fast.memory().files["korvex2.dat"] = file;
    slow.memory().files["korvex2.dat"] = file;
    const Loaded a = load(fast, id, capacity);

    slow.pc.trace().enabled = true;
    Bytes b(capacity, 0xEE);
    const auto h = slow.pc.dos_open("korvex2.dat");
    ASSERT_TRUE(h);
    (void)slow.pc.dos_seek(*h, static_cast<std::uint32_t>(offset));
    // The reference starts at the stream itself and is told how many bytes remain in the file, so
    // it never reads a directory record.
    const DecrunchReport want =
        reference_decrunch(slow.k, *h, static_cast<std::uint32_t>(file.size() - offset), b);
    std::vector<std::uint32_t> want_reads, got_reads;
    for (const TraceEvent& e : slow.pc.trace().events)
        if (e.service == Service::DosRead) want_reads.push_back(e.b);
    for (const TraceEvent& e : a.dos)
        if (e.service == Service::DosRead) got_reads.push_back(e.b);
    // Without this the two lists would be one entry apart, since only load_item looks the item up
    // in the directory.
    got_reads.erase(got_reads.begin()); // the directory record's read

    EXPECT_EQ(fast.k.loader.loaded, want.written);
    EXPECT_EQ(a.status.ok(), want.ok()) << a.status.message();
    // Compares the whole destination, so a byte written past the end of the item counts as a
    // difference too.
    EXPECT_TRUE(a.bytes == b) << "the decoders wrote different bytes";
    EXPECT_EQ(got_reads, want_reads);
    // Both decoders must leave the buffer in this state. LoadsInARowAreIndependent checks it
    // again, together with the fresh block read by the load that follows.
    EXPECT_EQ(fast.k.input.position, INPUT_BLOCK);
    EXPECT_EQ(slow.k.input.position, INPUT_BLOCK);
}

TEST(LoadItem, StreamsAcrossBlocksDecodeAsOne) {
    // A stream of many blocks, placed so that the block boundaries fall on
    // every byte of a stretch of codes, and one that ends on the 16th bit of
    // a word at the very end of the file, its last word missing.
    const Bytes text = sample_text(30000, 4);
    const Bytes stream = crunch(text);
    // Guards the test itself: a sample that packed into fewer blocks would leave the refills in
    // mid-stream untested.
    ASSERT_GT(stream.size(), 3 * INPUT_BLOCK);
    for (std::size_t shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(shift);
        const std::size_t at = 2000 + shift;
        expect_same_as_reference(archive_with(3, stream, at), 2, at, ARTICLE_BYTES);
    }
    StreamWriter w;
    // 13 + 16 * 130 = 2093 literal bits and the end mark's 3 bits make 2096, exactly 131 words.
    // The decoder then loads one more word, which supplies no bits, and the resize below cuts off
    // those two bytes.
    for (int i = 0; i < 13 + 16 * 130; ++i) w.literal(static_cast<std::uint8_t>(i));
    Bytes tail = w.finish();
    tail.resize(tail.size() - 2);
    expect_same_as_reference(archive_with(1, tail, 24 + 32 + 1977), 0, 24 + 32 + 1977,
                             ARTICLE_BYTES);

    // The comparison above only shows that both decoders agree, which they could do by failing
    // alike. This load shows that the missing last word is accepted and all 2093 bytes arrive.
    Machine m;
    m.memory().files["korvex2.dat"] = archive_with(1, tail, 24 + 32 + 1977);
    const Loaded r = load(m, 0);
    EXPECT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(m.k.loader.item_end, 13 + 16 * 130);
}

TEST(LoadItem, LoadsInARowAreIndependent) {
    const Bytes a = sample_text(7000, 1), b = sample_text(3000, 2);
    Machine m;
    m.memory().files["korvex2.dat"] = archive_with(2, crunch(a));
    m.memory().files["korvex3.dat"] = archive_with(2, crunch(b));
    for (int round = 0; round < 2; ++round) {
        // The order changes file, repeats an item and changes back, all on one Machine, so input
        // left over from an earlier load would show up as wrong bytes. The second round does the
        // same after a full set of loads.
        for (const int id : {1, 101, 101, 0}) {
            const Bytes& want = id < 100 ? a : b;
            const Loaded r = load(m, static_cast<ArchiveItemId>(id));
            ASSERT_TRUE(r.status.ok()) << r.status.message();
            EXPECT_EQ(m.k.loader.item_end, want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), r.bytes.begin()));
            EXPECT_EQ(m.k.input.position, INPUT_BLOCK);
            // The first block is read afresh, right after the first word.
            std::vector<std::uint32_t> reads;
            for (const TraceEvent& e : r.dos)
                if (e.service == Service::DosRead) reads.push_back(e.b);
            // reads[0] is the directory record, so the stream's own reads start at index 1.
            ASSERT_GE(reads.size(), 3u);
            EXPECT_EQ(reads[1], 2u);
            EXPECT_EQ(reads[2], INPUT_BLOCK);
        }
    }
}

TEST(LoadItem, LargeItemsPassSixtyFourKilobytes) {
    Bytes big = sample_text(100000, 9);
    Machine m;
    m.memory().files["korvex1.dat"] = archive_with(1, crunch(big));
    // Into a buffer that holds it: item_end keeps 16 bits, loaded the count.
    Loaded r = load(m, 200, 129604);
    ASSERT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(m.k.loader.loaded, big.size());
    // 100000 & 0xFFFF is 34464, so item_end alone can't tell this item from a shorter one; loaded
    // has the true count.
    EXPECT_EQ(m.k.loader.item_end, big.size() & 0xFFFF);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), r.bytes.begin()));
    // Into ArticleText: the first 65,535 bytes, and a fault.
    r = load(m, 200, ARTICLE_BYTES);
    EXPECT_EQ(m.k.loader.fault, LoadFault::OutputFull);
    EXPECT_EQ(m.k.loader.loaded, ARTICLE_BYTES);
    // 65,535 is the largest 16-bit value, so for this destination item_end and loaded still agree.
    EXPECT_EQ(m.k.loader.item_end, ARTICLE_BYTES);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), big.begin()));
    // rfind from position 0 tests for a prefix. The byte position that follows is left out because
    // it depends on how crunch packed the text.
    EXPECT_EQ(r.status.message().rfind("korvex1.dat: item 200: packed stream at byte ", 0), 0u)
        << r.status.message();
    EXPECT_NE(r.status.message().find(": unpacks to more than 65535 bytes"), std::string::npos);
}

TEST(LoadItem, DamagedArchivesGiveHonestErrors) {
    StreamWriter far;
    for (int i = 0; i < 10; ++i) far.literal('x');
    far.copy(3, 300);
    const Bytes before_start = far.finish();
    const Bytes good = crunch(text_bytes("fine"));

    struct Case {
        const char* name;
        ArchiveItemId id;
        Bytes file; // korvex3.dat, or korvex2.dat for id 32
        LoadFault fault;
        std::size_t loaded;
        std::string message;
    };
    Bytes offset_past = archive_with(20, good);
    // Only record 17 is changed, the one id 117 selects.
    put_u32(offset_past, DIRECTORY_START + 17 * RECORD_SPACING, 90000);
    Bytes stored_short = archive_with(33, text_bytes("0123456789"));
    // The record claims 20 bytes but 10 follow. Those 10 are still loaded before the fault is
    // reported, as the case's count expects.
    put_u32(stored_short, DIRECTORY_START + 32 * RECORD_SPACING + 4, 20);
    Bytes cut = archive_with(20, crunch(sample_text(4000)));
    // Cutting the tail removes the end mark. Where decoding stops depends on the packing, so this
    // case has an empty message and gets the looser checks in the loop.
    cut.resize(cut.size() - 100);
    // 17 records cover indexes 0 to 16. Id 117 needs index 17 at 24 + 17 * 32 = 568, where the
    // short stream begins and the file ends before a full 8-byte record.
    const Bytes short_dir = archive_with(17, good);
    auto size = [](const Bytes& f) { return " (" + std::to_string(f.size()) + " bytes)"; };
    const Case cases[] = {
        {"missing file",
         117,
         {},
         LoadFault::MissingFile,
         0,
         "korvex3.dat: item 117: cannot open the archive file"},
        {"record past the end", 117, short_dir, LoadFault::RecordPastEnd, 0,
         "korvex3.dat: item 117: directory record at byte 568 lies past the end of the file" +
             size(short_dir)},
        {"offset past the end", 117, offset_past, LoadFault::OffsetPastEnd, 0,
         "korvex3.dat: item 117: data offset 90000 lies past the end of the file" +
             size(offset_past)},
        {"stored length past the end", 32, stored_short, LoadFault::LengthPastEnd, 10,
         "korvex2.dat: item 32: stored length 20 at offset 1080 reaches past the end of the file" +
             size(stored_short)},
        {"distance before the start", 117, archive_with(20, before_start), LoadFault::Damaged, 10,
         "korvex3.dat: item 117: packed stream damaged at byte 12: distance 300 reaches before the "
         "start"},
        {"no end mark", 117, cut, LoadFault::Damaged, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // An empty file stands for one that does not exist: nothing is added, so the open fails.
        if (!c.file.empty()) m.memory().files[c.id == 32 ? "korvex2.dat" : "korvex3.dat"] = c.file;
        // A stale value that no case expects, to prove that a failed load sets item_end too, even
        // when the file can't be opened.
        m.k.loader.item_end = 999;
        const Loaded r = load(m, c.id);
        ASSERT_FALSE(r.status.ok());
        EXPECT_EQ(m.k.loader.fault, c.fault);
        if (!c.message.empty()) {
            EXPECT_EQ(r.status.message(), c.message);
            EXPECT_EQ(m.k.loader.loaded, c.loaded);
        } else {
            EXPECT_NE(r.status.message().find(": no end mark before the end of the file"),
                      std::string::npos)
                << r.status.message();
            EXPECT_GT(m.k.loader.loaded, 0u);
        }
        EXPECT_EQ(m.k.loader.item_end, static_cast<std::uint16_t>(m.k.loader.loaded));
        EXPECT_EQ(m.k.input.position, INPUT_BLOCK);
        // The file is closed whenever it was opened.
        std::size_t opens = 0, closes = 0;
        for (const TraceEvent& e : r.dos) {
            // A traced open carries its result in a, negative on failure. The missing file thus
            // counts no opens and must have no closes either.
            opens += e.service == Service::DosOpen && static_cast<int>(e.a) >= 0;
            closes += e.service == Service::DosClose;
        }
        EXPECT_EQ(opens, closes);
    }
}

} // namespace
} // namespace korvex::test
