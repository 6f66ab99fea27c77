// SPDX-License-Identifier: MIT
// The hardware probes and the start-up report over arbitrary emulated
// hardware: display code, processor class, mouse, and Sound Blaster and
// GUS cards at any base port, or none.
//
// Input: display code, processor (mod 3), flags (bit 0 mouse, bit 1 a
// Sound Blaster, bit 2 a GUS), the two bases (2 bytes each, below 1000h).
// The report must be the five labelled lines, each ending in "OK" or
// "NOT FOUND !"; VGA, mouse and processor as the configuration says; a
// card alone on the bus, at a base on the 10h grid, found exactly at the
// bases the probes try.
#include "fuzz_entries.h"
#include "fuzz_support.h"

#include "hwreport/hwreport.h"

namespace korvex::fuzz {

int hwreport_one(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    HardwareConfig config;
    config.display_code = in.byte();
    config.cpu = static_cast<CpuClass>(in.byte() % 3);
    const std::uint8_t flags = in.byte();
    config.mouse = flags & 1;
    const std::uint16_t sb = in.u16() & 0xFFF, gus = in.u16() & 0xFFF;
    if (flags & 2) config.sb_base = sb;
    if (flags & 4) config.gus_base = gus;

    headless::HeadlessHost host;
    MemoryStore files;
    EmulatedPc pc(host, files, config);
    Context k(pc);
    detect_hardware(k);
    report_hardware(k);

    static const char* const LABELS[] = {
        "Checking for VGA: ", "Checking for 386: ", "Checking for SB:  ", "Checking for GUS: ",
        "Checking for RAT: "};
    const std::uint8_t found[] = {k.hardware.vga_found, k.hardware.cpu386_found,
                                  k.hardware.sb_found, k.hardware.gus_found,
                                  k.hardware.mouse_found};
    std::string expect;
    for (int i = 0; i < 5; ++i) {
        KORVEX_FUZZ_CHECK(found[i] <= 1, "a flag neither 0 nor 1");
        expect += std::string(LABELS[i]) + (found[i] ? "OK\n\r" : "NOT FOUND !\n\r");
    }
    KORVEX_FUZZ_CHECK(pc.stdout_bytes() == expect, "the report reads:\n" + pc.stdout_bytes());

    KORVEX_FUZZ_CHECK(found[0] == (config.display_code == 0x08), "VGA");
    KORVEX_FUZZ_CHECK(found[1] == (config.cpu != CpuClass::i286), "386");
    KORVEX_FUZZ_CHECK(found[4] == config.mouse, "mouse");
    if (config.sb_base && !config.gus_base)
        KORVEX_FUZZ_CHECK(found[2] == (*config.sb_base == SB_BASE),
                          "Sound Blaster at " + std::to_string(sb));
    if (!config.sb_base && !config.gus_base)
        KORVEX_FUZZ_CHECK(!found[2], "a Sound Blaster where there is none");
    // A card off the 10h grid answers the probes' ports crosswise, as a
    // real one might: only bases on the grid have a known outcome.
    if (config.gus_base && !config.sb_base && gus % 0x10 == 0) {
        const bool tried = gus >= GUS_FIRST_BASE && gus < GUS_END_BASE;
        KORVEX_FUZZ_CHECK(found[3] == tried, "GUS at " + std::to_string(gus));
        if (tried) KORVEX_FUZZ_CHECK(k.hardware.gus_base_port == gus, "the GUS base found");
    }
    if (!config.gus_base && !config.sb_base) {
        KORVEX_FUZZ_CHECK(!found[3], "a GUS where there is none");
        KORVEX_FUZZ_CHECK(k.hardware.gus_base_port == GUS_END_BASE, "the GUS base left");
    }
    return 0;
}

} // namespace korvex::fuzz

#ifndef KORVEX_FUZZ_LIBRARY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return korvex::fuzz::hwreport_one(data, size);
}
#endif
