// SPDX-License-Identifier: MIT
// Hardware detection and the start-up report.
//
// detect_hardware runs five probes, each of which may only clear its own
// flag (probe_gus also moves gus_base_port); report_hardware then prints one
// line per flag through DOS string output ("Checking for VGA: " ... "OK" or
// "NOT FOUND !", each result ending in 0Ah 0Dh), pausing after every output.
// Nothing else in the magazine reads the flags.
#pragma once

#include "state/hwreport.h"

#include <cstdint>

namespace korvex {

struct Context;

// probe_vga, probe_cpu386, probe_sound_blaster, probe_gus, probe_mouse.
void detect_hardware(Context& k);
// INT 10h AX=1A00h: found only when BL is 08h (VGA, analogue colour).
void probe_vga(Context& k);
// FLAGS := E000h and read back: found when any of bits 13-15 stuck.
void probe_cpu386(Context& k);
// DSP reset at 226h (01h, then 00h), up to 100 reads of 22Ah looking for
// AAh; on the first AAh the speaker-on command D1h goes to 22Ch.
void probe_sound_blaster(Context& k);
// probe_gus_port at 210h, 220h ... 260h until one answers; none: cleared,
// with gus_base_port left at 270h.
void probe_gus(Context& k);
// At gus_base_port: GF1 reset, two delays, out of reset, AAh to DRAM 00000h,
// 55h to 10000h, read 00000h back, 00h to 00000h, back into reset. True when
// the byte read back was AAh.
bool probe_gus_port(Context& k);
// DRAM address (20 bits) through registers 43h (word at base + 104h) and 44h
// (byte at base + 105h), then the byte at base + 107h.
void gus_poke(Context& k, std::uint32_t address, std::uint8_t value);
std::uint8_t gus_peek(Context& k, std::uint32_t address);
// Seven reads of port 300h, discarded.
void gus_delay(Context& k);
// INT 33h AX=0000h: found only when AX comes back as FFFFh.
void probe_mouse(Context& k);
// For each flag in order: label, pause, "OK" or "NOT FOUND !" with 0Ah 0Dh,
// pause. Starts wherever the text cursor stands.
void report_hardware(Context& k);
// 200 wait_retrace calls in a row: from the next retrace until 200 polls
// have found one in progress, a few frames.
void report_pause(Context& k);

} // namespace korvex
