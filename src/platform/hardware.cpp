// SPDX-License-Identifier: MIT
// The --hardware list (sb=220,gus=240,mouse=1,...): which emulated devices
// a run has.
#include "platform/hardware.h"

#include <charconv>
#include <string>

namespace korvex {

namespace {

// Turns a comma-separated list of key=value items into a HardwareConfig. parse_hardware_list
// starts from the configuration it is given and applies the items from left to right, so a later
// item overrides an earlier one with the same key. Ports and the display code go through
// parse_hex, which accepts 220, 0x220 and 220h alike. The first bad item ends the parse with a
// failure that names it, and no partly changed configuration is returned.
std::optional<unsigned> parse_hex(std::string_view s) {
    unsigned v = 0;
    if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
    if (s.ends_with('h') || s.ends_with('H')) s.remove_suffix(1);
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // The empty test follows the stripping, so a lone 0x or h is rejected. Comparing p with the
    // end rejects trailing characters, as in 22z.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

Result<HardwareConfig> parse_hardware_list(std::string_view list, HardwareConfig config) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // Empty items are skipped, so doubled or trailing commas do no harm.
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return Result<HardwareConfig>::failure("hardware: '" + std::string(item) +
                                                   "' is not of the form key=value");
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        auto bad = [&] {
            return Result<HardwareConfig>::failure("hardware: bad value '" + std::string(value) +
                                                   "' for '" + std::string(key) + "'");
        };
        if (key == "sb" || key == "gus") {
            std::optional<std::uint16_t> port;
            // For none or 0 the port stays empty, and assigning it removes a card that the
            // starting configuration had.
            if (value != "none" && value != "0") {
                const auto v = parse_hex(value);
                // The limit also ensures that the cast to 16 bits loses nothing.
                if (!v || *v > 0xFFF) return bad();
                port = static_cast<std::uint16_t>(*v);
            }
            (key == "sb" ? config.sb_base : config.gus_base) = port;
        } else if (key == "mouse") {
            if (value != "0" && value != "1") return bad();
            config.mouse = value == "1";
        } else if (key == "display") {
            const auto v = parse_hex(value);
            if (!v || *v > 0xFF) return bad();
            config.display_code = static_cast<std::uint8_t>(*v);
        } else if (key == "cpu") {
            if (value == "8086" || value == "88")
                config.cpu = CpuClass::i8086;
            else if (value == "286")
                config.cpu = CpuClass::i286;
            else if (value == "386" || value == "486" || value == "586")
                config.cpu = CpuClass::i386;
            else
                return bad();
        } else {
            return Result<HardwareConfig>::failure("hardware: unknown key '" + std::string(key) +
                                                   "' (known: sb, gus, mouse, display, cpu)");
        }
    }
    return config;
}

} // namespace korvex
