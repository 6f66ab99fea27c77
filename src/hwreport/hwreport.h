// Hardware detection and the start-up report.
#pragma once

#include <cstdint>

namespace korvex {

struct Context;

struct HardwareFlags {
    std::uint8_t vga_found = 1;
    std::uint8_t cpu386_found = 1;
    std::uint8_t sb_found = 1;
    std::uint8_t gus_found = 1;
    std::uint8_t mouse_found = 1;
    std::uint16_t gus_base_port = 0;
};

void detect_hardware(Context& k);
void probe_vga(Context& k);
void probe_cpu386(Context& k);
void probe_sound_blaster(Context& k);
void probe_gus(Context& k);
bool probe_gus_port(Context& k);
void gus_poke(Context& k, std::uint32_t address, std::uint8_t value);
std::uint8_t gus_peek(Context& k, std::uint32_t address);
void gus_delay(Context& k);
void report_hardware(Context& k);
void report_pause(Context& k);

} // namespace korvex
