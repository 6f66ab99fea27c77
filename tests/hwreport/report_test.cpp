// SPDX-License-Identifier: MIT
// The five probes and the start-up report they feed.
#include "support/harness.h"

#include "hwreport/hwreport.h"
#include "platform/devices/gravis.h"
#include "platform/devices/sound_blaster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex::test {
namespace {

// Runs the hardware probes on machines equipped from a short text list, then compares the printed
// report, the flags and the exact port traffic with expectations built by hand. detect_hardware
// has to run before report_hardware if the report is to reflect the machine, because the report
// reads the flags that the probes leave. The traffic checks switch the trace on before the probe
// and filter it with port_accesses. A list that does not parse marks the test as failed and gives
// the default configuration, so the test carries on.
HardwareConfig hardware(std::string_view list) {
    auto config = parse_hardware_list(list);
    EXPECT_TRUE(config.ok()) << config.message();
    return config.ok() ? *config : HardwareConfig{};
}

std::string report_of(HardwareConfig config) {
    Machine m("", config);
    detect_hardware(m.k);
    report_hardware(m.k);
    return m.pc.stdout_bytes();
}

std::string expected_report(const char* vga, const char* cpu, const char* sb, const char* gus,
                            const char* rat) {
    return std::string("Checking for VGA: ") + vga + "\n\rChecking for 386: " + cpu +
           "\n\rChecking for SB:  " + sb + "\n\rChecking for GUS: " + gus +
           "\n\rChecking for RAT: " + rat + "\n\r";
}

constexpr const char* OK = "OK";
constexpr const char* NO = "NOT FOUND !";

TEST(HardwareReport, AllFoundFillsRowsZeroToFourWithResultsInColumn18) {
    Machine m("", hardware("sb=220,gus=240,mouse=1"));
    detect_hardware(m.k);
    report_hardware(m.k);
    EXPECT_EQ(m.pc.stdout_bytes(), expected_report(OK, OK, OK, OK, OK));
    const char* labels[] = {"Checking for VGA: ", "Checking for 386: ", "Checking for SB:  ",
                            "Checking for GUS: ", "Checking for RAT: "};
    // 18 label characters, 2 for OK and 60 spaces make the full 80 columns, and five line ends
    // leave the cursor at the start of row 5.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(m.vga().text_row(row), std::string(labels[row]) + "OK" + std::string(60, ' '));
    }
    EXPECT_EQ(m.vga().cursor_row, 5);
    EXPECT_EQ(m.vga().cursor_column, 0);
}

TEST(HardwareReport, EachProbeAnswersForItsOwnHardwareOnly) {
    // The Sound Blaster is looked for at 220h alone, so one at 240h or 210h counts as missing. The
    // Gravis scan covers 210h to 260h, and cards just outside it, at 200h and 270h, are missed.
    const struct {
        const char* list;
        std::string report;
    } cases[] = {
        {"", expected_report(OK, OK, NO, NO, NO)},
        {"display=07", expected_report(NO, OK, NO, NO, NO)},
        {"display=07,sb=220,gus=240,mouse=1", expected_report(NO, OK, OK, OK, OK)},
        {"cpu=286", expected_report(OK, NO, NO, NO, NO)},
        {"cpu=8086", expected_report(OK, OK, NO, NO, NO)}, // bits 12-15 always read 1
        {"sb=240", expected_report(OK, OK, NO, NO, NO)},
        {"sb=210", expected_report(OK, OK, NO, NO, NO)},
        {"gus=210", expected_report(OK, OK, NO, OK, NO)},
        {"gus=260", expected_report(OK, OK, NO, OK, NO)},
        {"gus=200", expected_report(OK, OK, NO, NO, NO)},
        {"gus=270", expected_report(OK, OK, NO, NO, NO)},
        {"mouse=1", expected_report(OK, OK, NO, NO, OK)},
    };
    for (const auto& c : cases) EXPECT_EQ(report_of(hardware(c.list)), c.report) << c.list;
}

TEST(HardwareReport, GusBasePortIsTheOneThatAnsweredOr270h) {
    const struct {
        const char* list;
        std::uint16_t base;
        std::uint8_t found;
    } cases[] = {{"gus=210", 0x210, 1},
                 {"gus=240", 0x240, 1},
                 {"gus=260", 0x260, 1},
                 {"", 0x270, 0},
                 {"gus=280", 0x270, 0}};
    // 270h is one step of 10h past the last base tried, so it marks a failed scan; a card at 280h
    // is not reached and gives the same base and flag as an empty machine.
    for (const auto& c : cases) {
        Machine m("", hardware(c.list));
        probe_gus(m.k);
        EXPECT_EQ(m.k.hardware.gus_base_port, c.base) << c.list;
        EXPECT_EQ(m.k.hardware.gus_found, c.found) << c.list;
    }
}

// The port accesses probe_gus_port makes at base b, as (service, port, value).
using Access = std::tuple<Service, std::uint32_t, std::uint32_t>;

// read_back is what the one DRAM read returns: AAh with a card at b, FFh with none. AAh goes to
// 00000h and 55h to 10000h, so a card on which both addresses met in one byte would return 55h
// instead.
std::vector<Access> gus_sequence(std::uint32_t b, std::uint32_t read_back) {
    std::vector<Access> s;
    auto out = [&](std::uint32_t port, std::uint32_t v) { s.emplace_back(Service::Out8, port, v); };
    auto reset = [&](std::uint32_t v) {
        out(b + 0x103, 0x4C);
        out(b + 0x105, v);
    };
    auto address = [&](std::uint32_t a) {
        out(b + 0x103, 0x43);
        s.emplace_back(Service::Out16, b + 0x104, a & 0xFFFF);
        out(b + 0x103, 0x44);
        out(b + 0x105, a >> 16);
    };
    reset(0x00);
    for (int i = 0; i < 14; ++i) s.emplace_back(Service::In8, 0x300, 0xFF);
    reset(0x01);
    address(0x00000);
    out(b + 0x107, 0xAA);
    address(0x10000);
    out(b + 0x107, 0x55);
    address(0x00000);
    s.emplace_back(Service::In8, b + 0x107, read_back);
    address(0x00000);
    out(b + 0x107, 0x00);
    reset(0x00);
    return s;
}

// Keeps the order of the events and drops other services. For a read, the third field is the value
// that came back, so the expected lists hold answers as well as commands.
std::vector<Access> port_accesses(const Machine& m) {
    std::vector<Access> out;
    for (const auto& e : m.pc.trace().events)
        if (e.service == Service::In8 || e.service == Service::Out8 || e.service == Service::Out16)
            out.emplace_back(e.service, e.a, e.b);
    return out;
}

TEST(HardwareReport, GusAt240hIsFoundAfterTheFullSequenceAt210h220hAnd230h) {
    Machine m("", hardware("gus=240"));
    m.pc.trace().enabled = true;
    probe_gus(m.k);
    std::vector<Access> expected;
    // The scan goes upwards and stops at the first card: three whole sequences answered with FFh,
    // then the one that reads AAh, and nothing at 250h or 260h.
    for (std::uint32_t b : {0x210u, 0x220u, 0x230u}) {
        const auto s = gus_sequence(b, 0xFF);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    const auto found = gus_sequence(0x240, 0xAA);
    expected.insert(expected.end(), found.begin(), found.end());
    EXPECT_EQ(port_accesses(m), expected);
    EXPECT_EQ(m.k.hardware.gus_base_port, 0x240);

    // Left in reset, with byte 00000h cleared and 10000h holding 55h.
    auto* gus = dynamic_cast<GravisGf1*>(m.pc.device_for(0x343));
    ASSERT_NE(gus, nullptr);
    EXPECT_TRUE(gus->in_reset());
    EXPECT_EQ(gus->dram(0x00000), 0x00);
    EXPECT_EQ(gus->dram(0x10000), 0x55);
}

TEST(HardwareReport, NoGusTriesAllSixBases) {
    Machine m;
    m.pc.trace().enabled = true;
    probe_gus(m.k);
    std::vector<Access> expected;
    for (std::uint32_t b = 0x210; b <= 0x260; b += 0x10) {
        const auto s = gus_sequence(b, 0xFF);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(port_accesses(m), expected);
}

TEST(HardwareReport, SoundBlasterHandshakeAndSpeakerOn) {
    Machine m("", hardware("sb=220"));
    m.pc.trace().enabled = true;
    probe_sound_blaster(m.k);
    // AAh arrives on the first read, so no further reads follow, and D1h, which turns the speaker
    // on, is sent after that answer.
    const std::vector<Access> expected = {{Service::Out8, 0x226, 0x01},
                                          {Service::Out8, 0x226, 0x00},
                                          {Service::In8, 0x22A, 0xAA},
                                          {Service::Out8, 0x22C, 0xD1}};
    EXPECT_EQ(port_accesses(m), expected);
    EXPECT_EQ(m.k.hardware.sb_found, 1);
    auto* sb = dynamic_cast<SoundBlasterDsp*>(m.pc.device_for(0x22C));
    ASSERT_NE(sb, nullptr);
    EXPECT_TRUE(sb->speaker_on());
}

TEST(HardwareReport, SoundBlasterElsewhereIsNotFoundAfter100Reads) {
    Machine m("", hardware("sb=240"));
    m.pc.trace().enabled = true;
    probe_sound_blaster(m.k);
    const auto accesses = port_accesses(m);
    // Two reset writes and 100 reads make 102. The exact count also shows that D1h was not sent,
    // and the loop starts at 2 to pass over the writes.
    ASSERT_EQ(accesses.size(), 102u);
    for (std::size_t i = 2; i < accesses.size(); ++i)
        EXPECT_EQ(accesses[i], (Access{Service::In8, 0x22A, 0xFF}));
    EXPECT_EQ(m.k.hardware.sb_found, 0);
    auto* sb = dynamic_cast<SoundBlasterDsp*>(m.pc.device_for(0x24C));
    ASSERT_NE(sb, nullptr);
    EXPECT_FALSE(sb->speaker_on());
}

TEST(HardwareReport, ProbesOnlyClearTheirOwnFlag) {
    Machine m("", hardware("display=07,cpu=286"));
    detect_hardware(m.k);
    const HardwareFlags& f = m.k.hardware;
    EXPECT_EQ(
        std::vector<int>({f.vga_found, f.cpu386_found, f.sb_found, f.gus_found, f.mouse_found}),
        std::vector<int>({0, 0, 0, 0, 0}));
    Machine all("", hardware("sb=220,gus=210,mouse=1"));
    detect_hardware(all.k);
    const HardwareFlags& g = all.k.hardware;
    EXPECT_EQ(
        std::vector<int>({g.vga_found, g.cpu386_found, g.sb_found, g.gus_found, g.mouse_found}),
        std::vector<int>({1, 1, 1, 1, 1}));
    all.k.hardware.vga_found = 2; // any non-zero flag reads as found
    report_hardware(all.k);
    EXPECT_EQ(all.pc.stdout_bytes(), expected_report(OK, OK, OK, OK, OK));
}

TEST(HardwareReport, TenPausesOf200RetraceWaitsOneAfterEveryOutput) {
    Machine m;
    m.pc.trace().enabled = true;
    report_hardware(m.k);
    // Neighbouring events of the same service are folded into one pair, so a print and its pause
    // become (DosPrint, 1), (WaitRetrace, 200). Ten prints with a pause after each give 20 pairs,
    // with the prints at even places.
    std::vector<std::pair<Service, int>> shape; // runs of services
    for (const auto& e : m.pc.trace().events) {
        if (!shape.empty() && shape.back().first == e.service)
            ++shape.back().second;
        else
            shape.emplace_back(e.service, 1);
    }
    ASSERT_EQ(shape.size(), 20u);
    for (std::size_t i = 0; i < shape.size(); i += 2) {
        EXPECT_EQ(shape[i], (std::pair{Service::DosPrint, 1}));
        EXPECT_EQ(shape[i + 1], (std::pair{Service::WaitRetrace, 200}));
    }
}

TEST(HardwareReport, APauseLastsAFewFramesNot200) {
    Machine m;
    const std::uint64_t before = m.pc.frame();
    report_pause(m.k);
    // A pause makes 200 retrace waits, yet at most ten frames may pass, so most of the waits must
    // return within the same frame.
    const std::uint64_t frames = m.pc.frame() - before;
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 10u);
}

TEST(HardwareReport, StandardOutputSentToAFileEndsEveryLineIn0A0D) {
    const auto path = scratch_dir("hwreport-stdout") / "report.txt";
    // Text still buffered from earlier output must leave before the switch, or it would end up in
    // the file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // No ASSERT stands between here and the restore: its early return would leave standard output
    // going to the file for the tests that follow.
    dup2(fileno(file), STDOUT_FILENO);
    {
        Machine m("", hardware("mouse=1,gus=250"));
        m.host.set_echo_stdout(true);
        detect_hardware(m.k);
        report_hardware(m.k);
    }
    // The report may still sit in the stdio buffer, so it is pushed out while the descriptor
    // points at the file; only then is the old one put back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);

    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_EQ(text, expected_report(OK, OK, NO, OK, OK));
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++lines;
        // A line feed as the very last byte would have no carriage return after it, so the bound
        // is checked before the next byte is read.
        ASSERT_LT(at + 1, text.size());
        EXPECT_EQ(text[at + 1], '\r');
    }
    EXPECT_EQ(lines, 5u);
    EXPECT_TRUE(text.ends_with("\n\r"));
}

} // namespace
} // namespace korvex::test
