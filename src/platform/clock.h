// SPDX-License-Identifier: MIT
// The virtual display clock and the cost model of the emulated PC.
//
// The display runs at the VGA's 70.086 frames a second (25.175 MHz dot clock,
// 800 dots x 449 lines). Frame k begins at k * FRAME_NS with the vertical
// retrace, during which bit 3 of input status 1 (3DAh) is set; the retrace
// lasts the two lines of the vertical sync pulse.
//
// Everything else the program does costs nothing, except the services below,
// each charged a fixed time that resembles a 386-class PC with an ISA VGA.
// The numbers decide how much work fits into one retrace: a few port writes
// and a BIOS call do, so back-to-back retrace waits return at once; a copy of
// a few thousand bytes of video memory does not, so the next wait finds the
// next frame.
#pragma once

#include <cstdint>

namespace korvex::cost {

inline constexpr std::uint64_t FRAME_NS = 14'268'185;     // 1 s / 70.086
inline constexpr std::uint64_t LINE_NS = 31'778;          // 800 dots at 25.175 MHz
inline constexpr std::uint64_t RETRACE_NS = 2 * LINE_NS;  // vertical sync pulse
inline constexpr std::uint64_t PORT_NS = 1'000;           // one IN or OUT on the ISA bus
inline constexpr std::uint64_t VRAM_BYTE_NS = 250;        // one byte written to video memory
inline constexpr std::uint64_t BIOS_CALL_NS = 20'000;     // an INT 10h/16h/33h service
inline constexpr std::uint64_t MODE_SET_NS = 2'000'000;   // INT 10h AH=00h, memory cleared
inline constexpr std::uint64_t DOS_CALL_NS = 50'000;      // an INT 21h service
inline constexpr std::uint64_t DOS_READ_BYTE_NS = 1'000;  // file data, about 1 MB/s
inline constexpr std::uint64_t TELETYPE_CHAR_NS = 20'000; // one character by DOS output
inline constexpr std::uint64_t KEY_NS = FRAME_NS;         // a scripted key arrives a frame later

} // namespace korvex::cost
