// SPDX-License-Identifier: MIT
// report_hardware and report_pause: the start-up report, one line a probe.
#include "display/screen.h"
#include "hwreport/hwreport.h"
#include "state/context.h"

#include <cstdint>
#include <string_view>

namespace korvex {

namespace {

// The labels are all 18 characters, so every result starts in column 18.
// Each result ends in a line feed and then a carriage return.
constexpr std::string_view FOUND = "OK\n\r$";
constexpr std::string_view NOT_FOUND = "NOT FOUND !\n\r$";

struct ReportLine {
    std::string_view label;
    std::uint8_t HardwareFlags::*flag;
};

constexpr ReportLine LINES[] = {
    {"Checking for VGA: $", &HardwareFlags::vga_found},
    {"Checking for 386: $", &HardwareFlags::cpu386_found},
    {"Checking for SB:  $", &HardwareFlags::sb_found},
    {"Checking for GUS: $", &HardwareFlags::gus_found},
    {"Checking for RAT: $", &HardwareFlags::mouse_found},
};

} // namespace

void report_hardware(Context& k) {
    for (const ReportLine& line : LINES) {
        k.pc.dos_print(line.label);
        report_pause(k);
        k.pc.dos_print(k.hardware.*line.flag ? FOUND : NOT_FOUND);
        report_pause(k);
    }
}

void report_pause(Context& k) {
    for (int i = 0; i < 200; ++i) wait_retrace(k);
}

} // namespace korvex
