// Stand-ins until the hardware report lands.
#include "app/context.h"
#include "hwreport/hwreport.h"

namespace korvex {

// Gives the hardware probes and the report empty bodies: no port is touched, the flags keep the
// values they had, nothing is printed, and the two functions that return a value answer false and
// 0.
void detect_hardware(Context& k) { (void)k; }
void probe_vga(Context& k) { (void)k; }
void probe_cpu386(Context& k) { (void)k; }
void probe_sound_blaster(Context& k) { (void)k; }
void probe_gus(Context& k) { (void)k; }
bool probe_gus_port(Context& k) { (void)k; return false; }
void gus_poke(Context& k, std::uint32_t address, std::uint8_t value) { (void)k; (void)address; (void)value; }
std::uint8_t gus_peek(Context& k, std::uint32_t address) { (void)k; (void)address; return 0; }
void gus_delay(Context& k) { (void)k; }
void report_hardware(Context& k) { (void)k; }
void report_pause(Context& k) { (void)k; }

} // namespace korvex
