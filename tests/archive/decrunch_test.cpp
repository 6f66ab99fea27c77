// SPDX-License-Identifier: MIT
// The decoders on hand-made streams: the worked examples, the code forms at
// their limits, the bit-word placement and damaged streams. Every stream is
// unpacked by both the fast and the bit-serial decoder, which must agree.
#include "authoring/crunch.h"
#include "stream_check.h"

#include <gtest/gtest.h>

#include <numeric>

namespace korvex::test {
namespace {

TEST(Decrunch, WorkedExamples) {
    EXPECT_EQ(unpack(hex("77 04 41 42 43 FD FF")), text_bytes("ABCABCABC"));
    EXPECT_EQ(unpack(hex("7F B7 61 62 72 61 63 61 64 F9 20 03 02 F4 FF")),
              text_bytes("abracadabra abracadabra"));
}

TEST(Decrunch, WriterPlacesWordsAsTheExamplesDo) {
    StreamWriter a;
    for (char c : std::string("ABC")) a.literal(static_cast<std::uint8_t>(c));
    a.copy(6, 3);
    EXPECT_EQ(a.finish(), hex("77 04 41 42 43 FD FF"));

    // The match after the space takes the word's 16th bit with its second
    // bit, so the next word goes before its data byte.
    StreamWriter b;
    for (char c : std::string("abracad")) b.literal(static_cast<std::uint8_t>(c));
    b.copy(4, 7);
    b.literal(' ');
    b.copy(11, 12);
    EXPECT_EQ(b.finish(), hex("7F B7 61 62 72 61 63 61 64 F9 20 03 02 F4 FF"));
}

TEST(Decrunch, OnlyTheEndMarkUnpacksToNothing) {
    const Decoded d = decode_both(hex("00 00 FF"), 16);
    EXPECT_TRUE(d.report.ok());
    EXPECT_EQ(d.report.written, 0u);
    EXPECT_EQ(d.report.consumed, 3u);
}

// 300 distinct-ish bytes, then the codes under test, built bit by bit.
Bytes with_prefix(std::size_t n, const std::function<void(StreamWriter&)>& codes, Bytes& expect) {
    StreamWriter w;
    expect.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
        w.literal(b);
        expect.push_back(b);
    }
    codes(w);
    return w.finish();
}

TEST(Decrunch, CodeFormsAtTheirLimits) {
    Bytes expect;
    // A match from distance 1 of length 272: 272 copies of the last byte.
    Bytes s = with_prefix(
        3,
        [](StreamWriter& w) {
            w.put_bits(0b01, 2);
            w.put_byte(0xFF);        // B = 255
            w.put_bits(0b11, 2);     // high code a = 1, then 1: H = 255
            w.put_bits(0b000001, 6); // length code: a data byte follows
            w.put_byte(255);         // 17 + 255 = 272
        },
        expect);
    expect.insert(expect.end(), 272, expect.back());
    EXPECT_EQ(unpack(s), expect);

    // The far pair with v = 0 and B = 0 copies from distance 2,304.
    s = with_prefix(
        2304,
        [](StreamWriter& w) {
            w.put_bits(0b00, 2);
            w.put_byte(0);
            w.put_bits(0b1000, 4);
        },
        expect);
    expect.push_back(expect[0]);
    expect.push_back(expect[1]);
    EXPECT_EQ(unpack(s), expect);

    // The match whose high code is eight 0 bits and B = 0 copies from 8,192.
    s = with_prefix(
        8192,
        [](StreamWriter& w) {
            w.put_bits(0b01, 2);
            w.put_byte(0);
            w.put_bits(0, 8);
            w.put_bit(1); // n = 3
        },
        expect);
    expect.insert(expect.end(), expect.begin(), expect.begin() + 3);
    EXPECT_EQ(unpack(s), expect);
}

TEST(Decrunch, EndMarkOnTheSixteenthBitReadsOneMoreWord) {
    // Thirteen literals and the end mark fill the first word exactly, so the
    // decoder loads the next word (00 00) before it stops.
    StreamWriter w;
    for (int i = 0; i < 13; ++i) w.literal(static_cast<std::uint8_t>('a' + i));
    Bytes s = w.finish();
    ASSERT_EQ(s.size(), 2u + 13 + 1 + 2);
    EXPECT_EQ(s[16], 0);
    EXPECT_EQ(s[17], 0);
    EXPECT_EQ(unpack(s).size(), 13u);

    // The word may lie past the end of the file: it is read, never used.
    s.resize(s.size() - 2);
    const Decoded d = decode_both(s, 64);
    EXPECT_TRUE(d.report.ok()) << describe(d.report);
    EXPECT_EQ(d.report.written, 13u);
}

TEST(Decrunch, LiteralRunsUpToTheEndOfTheStream) {
    // Runs of literals, alone and before pairs, as the stream's last codes:
    // the decoders agree, and (under the sanitizers) nothing reads past the
    // stream's last byte, which here is the last byte of its buffer.
    for (int run = 1; run <= 40; ++run) {
        SCOPED_TRACE(run);
        StreamWriter w;
        Bytes expect;
        for (int i = 0; i < run; ++i) {
            const auto b = static_cast<std::uint8_t>('a' + i % 26);
            w.literal(b);
            expect.push_back(b);
            if (i % 7 == 6) {
                w.copy(2, 3);
                expect.push_back(expect[expect.size() - 3]);
                expect.push_back(expect[expect.size() - 3]);
            }
        }
        EXPECT_EQ(unpack(w.finish(), 4096), expect);
    }
}

TEST(Decrunch, OutputPastSixtyFourKilobytesContinues) {
    // Literals up to just before 64 KiB, then copies across the boundary and
    // copies from before it.
    StreamWriter w;
    Bytes expect;
    for (std::size_t i = 0; i < 65530; ++i) {
        const auto b = static_cast<std::uint8_t>(i % 251);
        w.literal(b);
        expect.push_back(b);
    }
    auto copy = [&](unsigned length, unsigned distance) {
        w.copy(length, distance);
        for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
    };
    copy(20, 7);     // straddles 65,536
    copy(272, 8000); // reads bytes from before the boundary
    copy(2, 2304);
    copy(9, 65536 - 65530 + 3);
    EXPECT_EQ(unpack(w.finish()), expect);
}

TEST(Decrunch, OutputIsBoundedByTheDestination) {
    const Bytes abc = hex("77 04 41 42 43 FD FF");
    struct Case {
        std::size_t capacity;
        std::size_t written;
        std::size_t at;
    };
    // A code that does not fit writes what fits: the match's data byte is at 5.
    for (const Case c : {Case{2, 2, 4}, Case{3, 3, 5}, Case{5, 5, 5}, Case{8, 8, 5}}) {
        const Decoded d = decode_both(abc, c.capacity);
        EXPECT_EQ(d.report.fault, StreamFault::OutputFull);
        EXPECT_EQ(d.report.written, c.written);
        EXPECT_EQ(d.report.at, c.at);
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), text_bytes("ABCABCABC").begin()));
    }
    EXPECT_EQ(describe(decode_both(abc, 5).report),
              "packed stream at byte 5: unpacks to more than 5 bytes");
    EXPECT_TRUE(decode_both(abc, 9).report.ok());
}

TEST(Decrunch, DamagedStreams) {
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t written;
        const char* message;
    };
    Bytes no_end = hex("FF FF 41 42");
    // Sixteen literal bits and sixteen bytes: the 16th literal's byte comes
    // after the next word, which takes the last byte and one past the end.
    Bytes sixteen = hex("FF FF");
    for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<std::uint8_t>('a' + i));
    StreamWriter far;
    for (int i = 0; i < 10; ++i) far.literal('x');
    far.copy(3, 300);
    const Case cases[] = {
        {"empty", {}, 0, "packed stream damaged at byte 0: no end mark before the end of the file"},
        {"half a word", hex("01"), 0,
         "packed stream damaged at byte 1: no end mark before the end of the file"},
        {"no data byte", hex("00 00"), 0,
         "packed stream damaged at byte 2: no end mark before the end of the file"},
        {"no end mark", no_end, 2,
         "packed stream damaged at byte 4: no end mark before the end of the file"},
        {"word past the end", sixteen, 15,
         "packed stream damaged at byte 18: no end mark before the end of the file"},
        {"pair before the start", hex("00 00 FE"), 0,
         "packed stream damaged at byte 2: distance 2 reaches before the start"},
        {"match before the start", far.finish(), 10,
         "packed stream damaged at byte 12: distance 300 reaches before the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode_both(c.stream, 1000);
        EXPECT_EQ(d.report.written, c.written);
        EXPECT_EQ(describe(d.report), c.message);
        auto r = decrunch_bytes(c.stream, 1000);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
}

TEST(Decrunch, EveryTruncationIsCaughtAndAgreed) {
    const Bytes data = sample_text(3000, 7);
    const Bytes s = crunch(data);
    for (std::size_t cut = 0; cut < s.size(); ++cut) {
        const Bytes part(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(cut));
        const Decoded d = decode_both(part, data.size());
        if (d.report.ok()) {
            // Only the bytes of the last word that no bit comes from can go.
            EXPECT_GE(cut, s.size() - 2);
            EXPECT_EQ(d.report.written, data.size());
            continue;
        }
        ASSERT_EQ(d.report.fault, StreamFault::PastEnd) << "cut at " << cut;
        EXPECT_EQ(d.report.at, cut);
        EXPECT_TRUE(std::equal(d.bytes.begin(),
                               d.bytes.begin() + static_cast<std::ptrdiff_t>(d.report.written),
                               data.begin()));
    }
}

TEST(Decrunch, GarbageNeverEscapesItsBounds) {
    // Random streams and valid ones with flipped bits: whatever they hold,
    // the decoders agree and stay inside the destination.
    std::mt19937 rng(99);
    const Bytes good = crunch(sample_text(5000, 3));
    for (int round = 0; round < 3000; ++round) {
        Bytes s;
        if (round % 2) {
            s.resize(rng() % 64);
            for (auto& b : s) b = static_cast<std::uint8_t>(rng());
        } else {
            s = good;
            for (int f = 0; f < 1 + round % 4; ++f)
                s[rng() % s.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        decode_both(s, rng() % 2 ? 6000 : 300);
    }
}

TEST(Decrunch, BytesGrowsItsOutputAndHonoursTheLimit) {
    // A stream that unpacks to 300 kB from a few thousand bytes.
    Bytes data(300'000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i / 4000) * 37);
    const Bytes s = crunch(data);
    auto all = decrunch_bytes(s, 1 << 20);
    ASSERT_TRUE(all.ok()) << all.message();
    EXPECT_TRUE(*all == data);
    auto exact = decrunch_bytes(s, data.size());
    ASSERT_TRUE(exact.ok()) << exact.message();
    auto less = decrunch_bytes(s, data.size() - 1);
    ASSERT_FALSE(less.ok());
    EXPECT_NE(less.message().find("unpacks to more than 299999 bytes"), std::string::npos);
}

} // namespace
} // namespace korvex::test
