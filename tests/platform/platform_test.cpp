// SPDX-License-Identifier: MIT
// Contracts of the emulated PC.
#include "support/harness.h"

#include "platform/clock.h"
#include "platform/hardware.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace korvex::test {
namespace {

// Three waits, but time passes for the search only in the first. A wait that finds the retrace
// already on costs a single port read, so the other two add 2 * PORT_NS and leave the frame number
// as it was.
TEST(Retrace, BackToBackWaitsInsideOneRetraceReturnAtOnce) {
    Machine m;
    m.pc.wait_retrace(); // the first finds the next retrace
    const auto frame = m.pc.frame();
    const auto t = m.pc.now_ns();
    EXPECT_TRUE(m.pc.in_retrace());
    m.pc.wait_retrace();
    m.pc.wait_retrace();
    EXPECT_EQ(m.pc.frame(), frame);
    EXPECT_EQ(m.pc.now_ns() - t, 2 * cost::PORT_NS);
}

TEST(Retrace, NeverWaitsForTheStartOfANewRetraceButDoesForTheNextOneOnceItIsOver) {
    Machine m;
    m.pc.wait_retrace();
    const auto frame = m.pc.frame();
    m.pc.advance(cost::RETRACE_NS); // the retrace is over
    EXPECT_FALSE(m.pc.in_retrace());
    m.pc.wait_retrace();
    EXPECT_EQ(m.pc.frame(), frame + 1);
    // Retraces begin at multiples of FRAME_NS, so the remainder is the delay since this one began.
    // The wait may overshoot that start by no more than the port read that notices it.
    EXPECT_LT(m.pc.now_ns() % cost::FRAME_NS, cost::PORT_NS + 1);
}

TEST(Retrace, TwoHundredPollsTakeAFewFramesAndSixtyThreeWorkedStepsTakeSixtyThree) {
    Machine m;
    m.pc.wait_retrace();
    const auto start = m.pc.frame();
    for (int i = 0; i < 200; ++i) m.pc.wait_retrace();
    // Polls made during a retrace return after one port read, so 200 of them use up several
    // retraces, a few dozen polls in each. Three frame starts are crossed here, not 200.
    EXPECT_EQ(m.pc.frame() - start, 3u);

    // A step that copies a few thousand bytes misses the retrace it began in.
    const std::vector<std::uint8_t> row(5400, 0);
    m.pc.wait_retrace();
    const auto begin = m.pc.frame();
    for (int i = 0; i < 63; ++i) {
        m.pc.wait_retrace();
        m.pc.vram_write_block(0, row.data(), row.size());
    }
    // The first step's wait returns inside the retrace in which begin was taken, and its write
    // then outlasts that retrace. Each later step waits for a new frame, so 63 steps cross 62
    // frame starts. The count also holds the cost of a 5,400-byte write below one frame.
    EXPECT_EQ(m.pc.frame() - begin, 62u);
}

// A register pair written in one go is one bus access: written across a
// frame's end, every frame is still presented once and in order, the clock
// never runs back, and the trace keeps its switch when the run ends there.
TEST(Vga, AWordWriteAcrossAFrameEndPresentsEachFrameOnce) {
    // A word sent to the index port puts its low byte in the index and its high byte in the data
    // register behind it, so 0x0302 selects register 2, the map mask, and stores 3.
    Machine m;
    std::vector<std::uint64_t> frames;
    m.host.set_frame_hook([&](EmulatedPc&, std::uint64_t frame) { frames.push_back(frame); });
    m.pc.trace().enabled = true;
    // Leaves room for one whole access before the boundary. At 1,000 ns a word write, the first
    // ends 500 ns short of the frame's end and the second starts there and ends 500 ns beyond it.
    m.pc.advance(cost::FRAME_NS - 1'500);
    m.pc.out16(port::SEQ_INDEX, 0x0502);
    EXPECT_EQ(m.pc.now_ns(), cost::FRAME_NS - 500);
    m.pc.out16(port::SEQ_INDEX, 0x0302);
    EXPECT_EQ(m.pc.now_ns(), cost::FRAME_NS + 500);
    // Ends at 2 * FRAME_NS + 500, past the second boundary, so the hook must have seen frames 0
    // and 1 and no repeat of frame 0 from the split write.
    m.pc.advance(cost::FRAME_NS);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(m.pc.vga().map_mask, 0x03);
    ASSERT_EQ(m.pc.trace().events.size(), 2u);
    // An event carries the time at which its access finished, here after the boundary, although
    // the access began before it. The two advance calls leave no events, hence the count of two.
    EXPECT_EQ(m.pc.trace().events[1].time_ns, cost::FRAME_NS + 500);

    // The hook asks for the end while out16 is still moving the clock, so RunEnded unwinds through
    // the middle of the write. The trace switch has to hold its value on that way out as well as
    // on a normal return.
    Machine ending;
    ending.host.set_frame_hook(
        [](EmulatedPc& pc, std::uint64_t) { pc.request_end(EndReason::Closed); });
    ending.pc.trace().enabled = true;
    ending.pc.advance(cost::FRAME_NS - 500);
    EXPECT_THROW(ending.pc.out16(port::SEQ_INDEX, 0x0502), RunEnded);
    EXPECT_TRUE(ending.pc.trace().enabled);
}

// Planes 0 and 2 are enabled. Planes 1 and 3 must still hold the zeros left by the mode set, which
// shows that a masked plane is skipped and not written with 0.
TEST(Vga, MapMaskWritesReachEveryEnabledPlaneOnly) {
    Machine m;
    m.pc.set_video_mode(0x0E);
    m.pc.out8(port::SEQ_INDEX, 2);
    m.pc.out8(port::SEQ_DATA, 0b0101);
    m.pc.vram_write(100, 0xA5);
    const std::uint8_t block[3] = {1, 2, 3};
    // Byte 1 lands at 0xFFFF, byte 2 at offset 0 and byte 3 at offset 1, which is why the loop
    // looks for 3 at offset 1.
    m.pc.vram_write_block(0xFFFF, block, 3); // wraps inside the segment
    for (int p = 0; p < 4; ++p) {
        const bool on = p == 0 || p == 2;
        EXPECT_EQ(m.vga().planes[p][100], on ? 0xA5 : 0) << p;
        EXPECT_EQ(m.vga().planes[p][0xFFFF], on ? 1 : 0) << p;
        EXPECT_EQ(m.vga().planes[p][1], on ? 3 : 0) << p;
    }
}

// Block writes and fills wrap at the end of the 64 KiB window, as a 16-bit
// offset does, and a later byte overwrites an earlier one at the same place.
TEST(Vga, BlockWritesAndFillsWrapLikeByteWritesAtA16BitOffset) {
    struct Case {
        std::uint16_t offset;
        std::size_t count;
    };
    // The pair at 0xFFF0 brackets the edge: 16 bytes end exactly on 0xFFFF, while the 17th goes to
    // offset 0. The others cover an empty write, a full window begun part way in, and a run longer
    // than the window.
    const Case cases[] = {{0, 0},      {0, 80},       {0xFFF0, 16},           {0xFFF0, 17},
                          {0xFFFF, 3}, {1000, 65536}, {0x8000, 65536 + 40000}};
    for (const Case& c : cases) {
        Machine m;
        m.pc.set_video_mode(0x0E);
        std::vector<std::uint8_t> src(c.count);
        for (std::size_t i = 0; i < c.count; ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::vector<std::uint8_t> want(VgaState::PLANE_BYTES, 0);
        // The expected plane is built a byte at a time with the offset masked to 16 bits, so a
        // block write that splits or copies in bulk is held to the result of the plain loop.
        for (std::size_t i = 0; i < c.count; ++i) want[(c.offset + i) & 0xFFFF] = src[i];
        m.pc.vram_write_block(c.offset, src.data(), c.count);
        // After a mode set the map mask is 0x0F, so one plane can stand for the four: plane 3 is
        // read for the block and plane 0 for the fill.
        EXPECT_EQ(m.vga().planes[3], want) << c.offset << "+" << c.count;

        std::vector<std::uint8_t> filled(VgaState::PLANE_BYTES, 0);
        for (std::size_t i = 0; i < c.count; ++i) filled[(c.offset + i) & 0xFFFF] = 0x5A;
        m.pc.set_video_mode(0x0E);
        m.pc.vram_fill(c.offset, 0x5A, c.count);
        EXPECT_EQ(m.vga().planes[0], filled) << c.offset << "+" << c.count;
    }
}

// Rows written in one call land, take time and cross frames exactly as
// one block write a row does, with and without the trace, on one plane or
// several, across frame ends and past the end of the window.
TEST(Vga, RowWritesAreOneBlockWriteARow) {
    struct Case {
        std::uint16_t offset;
        // The stride is the distance between rows in the source alone. On the screen side rows are
        // 80 bytes apart whatever its value, as the reference loop below shows.
        std::size_t count, rows, stride;
        std::uint8_t mask;
        bool trace;
        std::size_t lead = 0; // bytes filled first, so that the rows cross a frame's end
    };
    // The source is wider than the row in some cases and packed tight in others (stride equal to
    // count). From 0xFFD0 the second row would start at 65,568 and so wraps to offset 32.
    const Case cases[] = {{70, 8, 300, 80, 0b0010, false},
                          {70, 10, 300, 80, 0b0010, false},
                          {70, 10, 300, 80, 0b0010, true},
                          {14, 16, 21, 48, 0b1011, false},
                          {0, 3, 5, 3, 0b0001, false},
                          {0xFFD0, 10, 4, 10, 0b0100, false},
                          {0, 16, 800, 80, 0b0010, false, 44'000}};
    for (const Case& c : cases) {
        // The last row reads up to (rows - 1) * stride + count, so this size covers it even where
        // count is larger than stride.
        std::vector<std::uint8_t> src(c.rows * c.stride + c.count);
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 13 + 5);
        Machine a, b;
        for (Machine* m : {&a, &b}) {
            m->pc.set_video_mode(0x0E);
            // The mask is chosen before the trace is switched on, so these port writes add no
            // events. The fill comes after the switch and is logged alike on both machines.
            m->pc.out8(port::SEQ_INDEX, 2);
            m->pc.out8(port::SEQ_DATA, c.mask);
            m->pc.trace().enabled = c.trace;
            m->pc.vram_fill(0, 0, c.lead);
        }
        // Taken after the leading fill, so that a later frame number can come only from the rows
        // themselves and proves that they crossed a frame's end.
        const std::uint64_t frame_before = a.pc.frame();
        a.pc.vram_write_rows(c.offset, src.data(), c.count, c.rows, c.stride);
        // Machine b is the reference, with a separate block write for each row. The cast brings a
        // start beyond 65,535 back into the window.
        for (std::size_t r = 0; r < c.rows; ++r)
            b.pc.vram_write_block(static_cast<std::uint16_t>(c.offset + 80 * r),
                                  src.data() + r * c.stride, c.count);
        const std::string what =
            std::to_string(c.offset) + "+" + std::to_string(c.count) + "x" + std::to_string(c.rows);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(a.vga().planes[p], b.vga().planes[p]) << what;
        EXPECT_EQ(a.vga().changes, b.vga().changes) << what;
        EXPECT_EQ(a.pc.now_ns(), b.pc.now_ns()) << what;
        EXPECT_EQ(a.pc.frame(), b.pc.frame()) << what;
        // The single call has to log as many events as the separate writes do, and none while the
        // trace is off.
        EXPECT_EQ(a.pc.trace().events.size(), b.pc.trace().events.size()) << what;
        if (c.lead) {
            EXPECT_GT(a.pc.frame(), frame_before) << what;
        }
    }
}

TEST(Vga, PixelValueGoesThroughPaletteRegisterAndDac) {
    Machine m;
    m.pc.set_video_mode(0x0E);
    // CRTC register 9 is the maximum scan line. Clearing it gives 400 distinct rows in place of
    // 200 doubled ones, so screen row 399 is read from memory offset 399 * 80.
    m.pc.out8(port::CRTC_INDEX, 9);
    m.pc.out8(port::CRTC_DATA, 0);
    // Pixel 0 of row 399 gets value 0b1010: planes 1 and 3.
    m.pc.out8(port::SEQ_INDEX, 2);
    m.pc.out8(port::SEQ_DATA, 0b1010);
    // Bit 7 is the leftmost pixel of a byte, so pixel 0 alone is set and pixel 1 stays at value 0.
    m.pc.vram_write(399 * 80, 0x80);
    std::uint8_t regs[17] = {};
    // Value 10 is looked up here and gives 7, which then picks the DAC register. Leaving out
    // either stage would show a different colour.
    regs[0b1010] = 7;
    m.pc.set_palette_registers(regs);
    m.pc.set_dac_register(7, 63, 32, 1);
    // Pixels of value 0 go through a palette register holding 0, so DAC register 0 is made black
    // for the two background checks.
    m.pc.set_dac_register(0, 0, 0, 0);
    const RgbaImage img = m.screen();
    // Worked out: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130 (0x82), and 1 gives 4 + 0 = 4.
    EXPECT_EQ(img.rgb(0, 399), 0xFF8204u); // 6-bit values widened as (v << 2) | (v >> 4)
    EXPECT_EQ(img.rgb(1, 399), 0x000000u);
    EXPECT_EQ(img.rgb(0, 398), 0x000000u); // no line doubling at maximum scan line 0
}

TEST(Vga, DacRunFromAStartRegister) {
    Machine m;
    m.pc.out8(port::DAC_WRITE_INDEX, 14);
    // The index moves on after three data bytes, so 1 to 6 fill registers 14 and 15. The seventh
    // is already visible as the red of register 16, without waiting for its green and blue.
    for (int v = 1; v <= 7; ++v) m.pc.out8(port::DAC_DATA, static_cast<std::uint8_t>(v));
    EXPECT_EQ(m.vga().dac[14], (DacColour{1, 2, 3}));
    EXPECT_EQ(m.vga().dac[15], (DacColour{4, 5, 6}));
    EXPECT_EQ(m.vga().dac[16].r, 7);
}

TEST(Vga, ModeTwoHundredRowsDoublesUntilMaximumScanLineIsCleared) {
    Machine m;
    m.pc.set_video_mode(0x0E);
    EXPECT_EQ(m.vga().max_scan_line, 1);
    EXPECT_EQ(m.vga().map_mask, 0x0F);
    m.pc.vram_write(80, 0xFF); // memory row 1: screen rows 2 and 3
    // With the four planes written, the pixels have value 15. That register alone points away from
    // DAC 0, so row 3 can be told from the empty row 1.
    std::uint8_t regs[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0};
    m.pc.set_palette_registers(regs);
    EXPECT_NE(m.screen().rgb(0, 3), m.screen().rgb(0, 1));
    EXPECT_EQ(m.screen().rgb(0, 2), m.screen().rgb(0, 3));
}

TEST(TextScreen, TeletypeMovesScrollsAndStopsAtDollar) {
    Machine m;
    m.pc.set_video_mode(0x03);
    // A line feed moves down and keeps the column, and it is the carriage return that brings C to
    // column 0. The dollar sign ends the string and is itself left out of the output.
    m.pc.dos_print("AB\n\rC$never");
    EXPECT_EQ(m.vga().text_row(0).substr(0, 2), "AB");
    EXPECT_EQ(m.vga().text_char(1, 0), 'C');
    EXPECT_EQ(m.vga().cursor_row, 1);
    EXPECT_EQ(m.vga().cursor_column, 1);
    EXPECT_EQ(m.pc.stdout_bytes(), "AB\n\rC");
    // The cursor is on row 1, so 23 line feeds reach the bottom row, 24, and the last one scrolls.
    // That takes C from row 1 to row 0.
    for (int i = 0; i < 24; ++i) m.pc.dos_print("\n$");
    m.pc.dos_print("\rZ$");
    EXPECT_EQ(m.vga().text_char(0, 0), 'C'); // scrolled up by one row
    EXPECT_EQ(m.vga().text_char(24, 0), 'Z');
}

TEST(TextScreen, CellsBeyondTextMemoryAreDropped) {
    Machine m;
    // The low byte of a cell is the character and the high byte its attribute: 0x41 and 0x4E. The
    // write at 65534 must not wrap round onto this cell.
    m.pc.text_write_cell(0, 0x4E41);
    m.pc.text_write_cell(65534, 0x1234);
    EXPECT_EQ(m.vga().text_char(0, 0), 0x41);
    EXPECT_EQ(m.vga().text_attr(0, 0), 0x4E);
}

TEST(Files, OpenIgnoresCaseAndNeverLeavesTheDirectory) {
    const auto dir = scratch_dir("files");
    std::ofstream(dir / "KorVex2.DAT") << "hello";
    // A directory whose name would match must be refused as a file. The file one level up does
    // exist, so refusing its path is not just a failed lookup.
    std::filesystem::create_directory(dir / "korvex3.dat");
    std::ofstream(dir.parent_path() / "outside.dat") << "secret";
    Machine m(dir, "");
    const auto h = m.pc.dos_open("korvex2.dat");
    ASSERT_TRUE(h);
    std::uint8_t buf[16] = {};
    EXPECT_TRUE(m.pc.dos_seek(*h, 1));
    // Five bytes less the one skipped leaves 4, though 16 were asked for. Seeking beyond the end
    // succeeds too, and it is the read after it that returns 0.
    EXPECT_EQ(m.pc.dos_read(*h, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ello");
    EXPECT_TRUE(m.pc.dos_seek(*h, 100));
    EXPECT_EQ(m.pc.dos_read(*h, buf, sizeof buf), 0u);
    m.pc.dos_close(*h);
    EXPECT_EQ(m.pc.open_file_count(), 0u);
    for (const char* name :
         {"korvex3.dat", "../outside.dat", "..", ".", "", "sub/x", "C:korvex2.dat"})
        EXPECT_FALSE(m.pc.dos_open(name)) << name;
}

TEST(Keyboard, CtrlCAtADosReadBreaksTheRunOff) {
    Machine m("x Ctrl-C 2");
    m.pc.set_video_mode(0x03);
    EXPECT_EQ(m.pc.dos_read_char(), 'x');
    try {
        m.pc.dos_read_char();
        FAIL() << "Ctrl-C did not end the run";
    } catch (const RunEnded& end) {
        EXPECT_EQ(end.reason, EndReason::Break);
    }
    // The mark stands in column 0, so the x read before it was not echoed. It is printed before
    // the run ends, and the text mode stays set.
    EXPECT_EQ(m.vga().text_row(0).substr(0, 2), "^C");
    EXPECT_EQ(m.vga().mode, 0x03);
}

TEST(Keyboard, ScriptNamesGiveWhatABiosGives) {
    struct Case {
        const char* name;
        // Names of keys ignore case, but a single letter keeps its own: a and A share scan code 1E
        // and differ in the character. A keypad digit has the scan code of its arrow, and key:
        // takes both codes in hex.
        std::uint8_t scan, ascii;
    } cases[] = {{"Down", 0x50, 0},   {"up", 0x48, 0},       {"Enter", 0x1C, 0x0D},
                 {"Esc", 0x01, 0x1B}, {"KP2", 0x50, '2'},    {"KP6", 0x4D, '6'},
                 {"2", 0x03, '2'},    {"a", 0x1E, 'a'},      {"A", 0x1E, 'A'},
                 {"F12", 0x86, 0},    {"PageDown", 0x51, 0}, {"key:4D:36", 0x4D, 0x36}};
    for (const auto& c : cases) {
        const auto k = key_by_name(c.name);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(*k, (KeyStroke{c.scan, c.ascii})) << c.name;
    }
    const auto script = parse_key_script("2 Down*3, Esc # comment\nEnter");
    ASSERT_TRUE(script);
    // One for 2, three for the repeated Down, then Esc and Enter. The comment stops at the line's
    // end, so Enter still counts.
    EXPECT_EQ(script->size(), 6u);
    EXPECT_FALSE(parse_key_script("Down Sideways").ok());
}

TEST(Hardware, ListSetsTheEmulatedDevices) {
    // The bases and the display code are read as hex without a prefix, so sb=220 means 0x220.
    const auto hw = parse_hardware_list("sb=220,gus=240,mouse=1,display=07,cpu=286");
    ASSERT_TRUE(hw) << hw.message();
    EXPECT_EQ(hw->sb_base, 0x220);
    EXPECT_EQ(hw->gus_base, 0x240);
    EXPECT_TRUE(hw->mouse);
    EXPECT_EQ(hw->display_code, 0x07);
    EXPECT_EQ(hw->cpu, CpuClass::i286);
    EXPECT_FALSE(parse_hardware_list("sb").ok());
    EXPECT_FALSE(parse_hardware_list("colour=1").ok());
    Machine m("", *hw);
    // In real mode a 286 holds the top flag bits at 0, so bits 13 to 15 do not survive the round
    // trip. Programs use this to tell it from a 386.
    EXPECT_EQ(m.pc.cpu_flags_roundtrip(0xE000) & 0xE000, 0);
    EXPECT_EQ(m.pc.mouse_reset(), 0xFFFF);
    EXPECT_EQ(m.pc.read_display_combination() & 0xFF, 0x07);
}

// A streamed trace keeps nothing in memory and writes what a kept one holds,
// across the pieces it writes in and with a line longer than a piece.
TEST(Trace, StreamedLinesAreTheKeptEventsFormatted) {
    Machine kept;
    kept.pc.trace().enabled = true;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Machine streamed;
    streamed.pc.trace().enabled = true;
    streamed.pc.trace().stream_to(out);
    for (Machine* m : {&kept, &streamed}) {
        m->pc.set_video_mode(0x0E);
        const std::uint8_t block[2] = {1, 2};
        m->pc.vram_write_block(10, block, 2);
        m->pc.dos_print("A\tB$");
        m->pc.wait_retrace();
        for (int i = 0; i < 20'000; ++i) m->pc.vram_write(static_cast<std::uint16_t>(i), 7);
        // A control character is written as four characters, such as \x01, so this one line grows
        // to about 1.2 million characters.
        m->pc.dos_print(std::string(300'000, '\x01') + "$");
        m->pc.set_cursor_position(1, 2);
    }
    EXPECT_TRUE(streamed.pc.trace().events.empty());
    EXPECT_FALSE(streamed.pc.trace().stream_failed());
    std::string want;
    for (const auto& e : kept.pc.trace().events) want += format_trace_event(e) + "\n";
    // Order matters: the trace first hands its remaining text to the stream, then the stream is
    // flushed, and the rewind allows reading after writing.
    streamed.pc.trace().flush();
    std::fflush(out);
    std::rewind(out);
    std::string got;
    for (int c; (c = std::fgetc(out)) != EOF;) got += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(got, want);
    EXPECT_NE(want.find("A\\x09B"), std::string::npos);
}

// The trace's times are written without printf, as "%12.3f" writes
// time_ns / 1e6: the halves where the double lies on either side of the
// exact value, exact halves (to even), carries into the whole milliseconds,
// and times too wide for the column.
TEST(Trace, TimesAreWhatPrintfMakesOfThem) {
    auto printf_time = [](std::uint64_t ns) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%12.3f", static_cast<double>(ns) / 1e6);
        return std::string(buf);
    };
    auto ours = [](std::uint64_t ns) {
        char buf[32];
        // The buffer is read back as a C string, so format_trace_time must end its text with a
        // zero byte. The largest 64-bit time needs 18 characters before it.
        format_trace_time(ns, buf);
        return std::string(buf);
    };
    // 62,500 ns is exactly 0.0625 ms and goes to the even 0.062, while 187,500 ns is 0.1875 and
    // goes to 0.188. 999,999 ns carries over to 1.000.
    std::vector<std::uint64_t> cases = {0,
                                        1,
                                        499,
                                        500,
                                        501,
                                        1'500,
                                        2'500,
                                        62'500,
                                        187'500,
                                        999'499,
                                        999'500,
                                        999'999,
                                        1'000'000,
                                        14'268'500,
                                        123'456'789'500,
                                        999'999'999'999'500,
                                        999'999'999'999'999,
                                        18'446'744'073'709'551'615ull};
    // Every half of a thousandth in a stretch of a long run, and a spread of
    // others up to a day.
    for (std::uint64_t ns = 3'600'000'000'000 + 500; ns < 3'600'000'000'000 + 2'000'500;
         ns += 1'000)
        cases.push_back(ns);
    // A fixed nonzero seed gives the same times on each run, so a failure can be repeated. A zero
    // seed would stay zero through the shifts.
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 200'000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const std::uint64_t ns = x % 86'400'000'000'000;
        cases.push_back(ns);
        // Cuts the time down to a whole microsecond and adds 500 ns, which turns a random time
        // into a halfway case.
        cases.push_back(ns / 1000 * 1000 + 500);
    }
    for (const std::uint64_t ns : cases) ASSERT_EQ(ours(ns), printf_time(ns)) << ns;

    TraceEvent e;
    e.time_ns = 14'268'500;
    e.service = Service::DosOpen;
    // A handle is printed as a signed number, so this value reads -1. The fill's offset of
    // 4,000,000,000 further down is printed unsigned.
    e.a = 0xFFFFFFFFu;
    e.text = "A\x01";
    EXPECT_EQ(format_trace_event(e), "      14.268 ms  dos_open handle=-1 name=A\\x01");
    e.service = Service::Out16;
    e.a = 0x3C4;
    // Wider than 16 bits on purpose: the formatter prints the stored value in full and does not
    // cut it to four hex digits.
    e.b = 0x12345;
    e.text.clear();
    EXPECT_EQ(format_trace_event(e), "      14.268 ms  out16 port=3C4 value=12345");
    e.service = Service::VramFill;
    e.a = 4'000'000'000u;
    e.b = 0;
    e.c = 7;
    e.d = 0xF;
    EXPECT_EQ(format_trace_event(e),
              "      14.268 ms  vram_fill offset=4000000000 count=0 value=07 mask=F");
}

} // namespace
} // namespace korvex::test
