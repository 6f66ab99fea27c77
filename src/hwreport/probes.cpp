// SPDX-License-Identifier: MIT
// The five hardware probes: VGA, 386, Sound Blaster, Gravis UltraSound, mouse
// driver.
#include "hwreport/hwreport.h"
#include "state/context.h"

namespace korvex {

namespace {

constexpr std::uint8_t GF1_SELECT = 0x03, GF1_DATA_LOW = 0x04, GF1_DATA_HIGH = 0x05,
                       GF1_DRAM = 0x07;
constexpr std::uint8_t GF1_DRAM_LOW = 0x43, GF1_DRAM_HIGH = 0x44, GF1_RESET = 0x4C;

std::uint16_t gf1_port(const Context& k, std::uint8_t reg) {
    return static_cast<std::uint16_t>(k.hardware.gus_base_port + 0x100 + reg);
}

void gus_set_address(Context& k, std::uint32_t address) {
    k.pc.out8(gf1_port(k, GF1_SELECT), GF1_DRAM_LOW);
    k.pc.out16(gf1_port(k, GF1_DATA_LOW), static_cast<std::uint16_t>(address));
    k.pc.out8(gf1_port(k, GF1_SELECT), GF1_DRAM_HIGH);
    k.pc.out8(gf1_port(k, GF1_DATA_HIGH), static_cast<std::uint8_t>(address >> 16 & 0x0F));
}

void gus_reset(Context& k, std::uint8_t value) {
    k.pc.out8(gf1_port(k, GF1_SELECT), GF1_RESET);
    k.pc.out8(gf1_port(k, GF1_DATA_HIGH), value);
}

} // namespace

void detect_hardware(Context& k) {
    probe_vga(k);
    probe_cpu386(k);
    probe_sound_blaster(k);
    probe_gus(k);
    probe_mouse(k);
}

void probe_vga(Context& k) {
    // AL (whether the call is supported at all) is not looked at.
    const auto bl = static_cast<std::uint8_t>(k.pc.read_display_combination());
    if (bl != 0x08) k.hardware.vga_found = 0;
}

void probe_cpu386(Context& k) {
    // A 286 in real mode forces bits 12-15 to 0; a 386 keeps 13 and 14.
    if ((k.pc.cpu_flags_roundtrip(0xE000) & 0xE000) == 0) k.hardware.cpu386_found = 0;
}

void probe_sound_blaster(Context& k) {
    k.pc.out8(SB_BASE + 0x06, 0x01);
    // Here the DSP's reset pulse is held for an empty 1000-turn loop, which
    // takes no time on the emulated bus; the DSP needs none.
    k.pc.out8(SB_BASE + 0x06, 0x00);
    for (int i = 0; i < 100; ++i) {
        if (k.pc.in8(SB_BASE + 0x0A) == 0xAA) {
            k.pc.out8(SB_BASE + 0x0C, 0xD1); // speaker on, without polling the write status
            return;
        }
    }
    k.hardware.sb_found = 0;
}

void probe_gus(Context& k) {
    k.hardware.gus_base_port = GUS_FIRST_BASE;
    do {
        if (probe_gus_port(k)) return;
        k.hardware.gus_base_port = static_cast<std::uint16_t>(k.hardware.gus_base_port + 0x10);
    } while (k.hardware.gus_base_port < GUS_END_BASE);
    k.hardware.gus_found = 0;
}

bool probe_gus_port(Context& k) {
    gus_reset(k, 0x00);
    gus_delay(k);
    gus_delay(k);
    gus_reset(k, 0x01);
    gus_poke(k, 0x00000, 0xAA);
    gus_poke(k, 0x10000, 0x55);
    const std::uint8_t back = gus_peek(k, 0x00000);
    gus_poke(k, 0x00000, 0x00);
    gus_reset(k, 0x00);
    return back == 0xAA;
}

void gus_poke(Context& k, std::uint32_t address, std::uint8_t value) {
    gus_set_address(k, address);
    k.pc.out8(gf1_port(k, GF1_DRAM), value);
}

std::uint8_t gus_peek(Context& k, std::uint32_t address) {
    gus_set_address(k, address);
    return k.pc.in8(gf1_port(k, GF1_DRAM));
}

void gus_delay(Context& k) {
    for (int i = 0; i < 7; ++i) (void)k.pc.in8(GUS_DELAY_PORT);
}

void probe_mouse(Context& k) {
    if (k.pc.mouse_reset() != 0xFFFF) k.hardware.mouse_found = 0;
}

} // namespace korvex
