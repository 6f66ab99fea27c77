// SPDX-License-Identifier: MIT
// The trace of platform service calls, one line an event, and the stream
// that writes the events as they come.
#include "platform/trace.h"

#include <cstdio>

namespace korvex {

// Turns recorded service events into lines of text and sends them to a C stream when one is set.
// stream_to installs write as the hook that Trace::add calls for each event while tracing is
// enabled. write gets its line from format_trace_event, which takes the name from service_name and
// reads the numbers a to d according to the service.
const char* service_name(Service s) {
    switch (s) {
    case Service::SetVideoMode:
        return "set_video_mode";
    case Service::SetCursor:
        return "set_cursor";
    case Service::SetPaletteRegisters:
        return "set_palette_registers";
    case Service::SetDacRegister:
        return "set_dac_register";
    case Service::ReadDisplayCombination:
        return "read_display_combination";
    case Service::In8:
        return "in8";
    case Service::Out8:
        return "out8";
    case Service::Out16:
        return "out16";
    case Service::WaitRetrace:
        return "wait_retrace";
    case Service::VramWrite:
        return "vram_write";
    case Service::VramBlock:
        return "vram_block";
    case Service::VramFill:
        return "vram_fill";
    case Service::TextCell:
        return "text_cell";
    case Service::ReadKey:
        return "read_key";
    case Service::DosResize:
        return "dos_resize";
    case Service::DosOpen:
        return "dos_open";
    case Service::DosSeek:
        return "dos_seek";
    case Service::DosRead:
        return "dos_read";
    case Service::DosClose:
        return "dos_close";
    case Service::DosReadChar:
        return "dos_read_char";
    case Service::DosPrint:
        return "dos_print";
    case Service::DosExit:
        return "dos_exit";
    case Service::CpuFlags:
        return "cpu_flags";
    case Service::MouseReset:
        return "mouse_reset";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added service.
    return "?";
}

// Joins three parts: time and name, the service's numbers, then the escaped text. Cases that end
// in "name=", "text=" or "table=" rely on e.text to follow. The line carries no newline; write
// adds it.
std::string format_trace_event(const TraceEvent& e) {
    char head[64];
    // 1,234,567 ns prints as 1.235 ms, padded to 12 characters so the names line up. Even the
    // largest 64-bit time with the longest name takes 47 characters, within head's 64.
    std::snprintf(head, sizeof head, "%12.3f ms  %s", static_cast<double>(e.time_ns) / 1e6,
                  service_name(e.service));
    std::string line = head;
    // Starts empty because wait_retrace puts nothing in it, yet it is appended for every service.
    char buf[96] = "";
    switch (e.service) {
    case Service::SetVideoMode:
        std::snprintf(buf, sizeof buf, " mode=%02X", e.a);
        break;
    case Service::SetCursor:
        std::snprintf(buf, sizeof buf, " row=%u column=%u", e.a, e.b);
        break;
    case Service::SetDacRegister:
        std::snprintf(buf, sizeof buf, " n=%u rgb=%u,%u,%u", e.a, e.b, e.c, e.d);
        break;
    case Service::ReadDisplayCombination:
        std::snprintf(buf, sizeof buf, " bx=%04X", e.a);
        break;
    case Service::In8:
    case Service::Out8:
        std::snprintf(buf, sizeof buf, " port=%03X value=%02X", e.a, e.b);
        break;
    case Service::Out16:
        std::snprintf(buf, sizeof buf, " port=%03X value=%04X", e.a, e.b);
        break;
    case Service::VramWrite:
        std::snprintf(buf, sizeof buf, " offset=%u value=%02X mask=%X", e.a, e.b, e.c);
        break;
    case Service::VramBlock:
        std::snprintf(buf, sizeof buf, " offset=%u count=%u mask=%X", e.a, e.b, e.c);
        break;
    // The value is in c and the mask in d here, since b holds the count; a single vram_write has
    // them in b and c.
    case Service::VramFill:
        std::snprintf(buf, sizeof buf, " offset=%u count=%u value=%02X mask=%X", e.a, e.b, e.c,
                      e.d);
        break;
    case Service::TextCell:
        std::snprintf(buf, sizeof buf, " offset=%u cell=%04X", e.a, e.b);
        break;
    case Service::ReadKey:
    case Service::DosReadChar:
        std::snprintf(buf, sizeof buf, " scan=%02X ascii=%02X", e.a, e.b);
        break;
    case Service::DosResize:
        std::snprintf(buf, sizeof buf, " paragraphs=%u", e.a);
        break;
    case Service::DosOpen:
        // Printed as signed, so 0xFFFFFFFF shows as -1, unlike the handles of the other file
        // services.
        std::snprintf(buf, sizeof buf, " handle=%d name=", static_cast<int>(e.a));
        break;
    case Service::DosSeek:
        std::snprintf(buf, sizeof buf, " handle=%u position=%u", e.a, e.b);
        break;
    case Service::DosRead:
        std::snprintf(buf, sizeof buf, " handle=%u count=%u read=%u", e.a, e.b, e.c);
        break;
    case Service::DosClose:
        std::snprintf(buf, sizeof buf, " handle=%u", e.a);
        break;
    case Service::DosPrint:
        std::snprintf(buf, sizeof buf, " length=%u text=", e.a);
        break;
    case Service::DosExit:
        std::snprintf(buf, sizeof buf, " code=%u", e.a);
        break;
    case Service::CpuFlags:
        std::snprintf(buf, sizeof buf, " written=%04X read=%04X", e.a, e.b);
        break;
    case Service::MouseReset:
        std::snprintf(buf, sizeof buf, " ax=%04X", e.a);
        break;
    case Service::SetPaletteRegisters:
        // The table's bytes come from e.text and follow the same escaping: 07h shows as \x07, but
        // 38h as the character 8.
        std::snprintf(buf, sizeof buf, " table=");
        break;
    case Service::WaitRetrace:
        break;
    }
    line += buf;
    if (!e.text.empty()) {
        // Printable form: control bytes as \xNN.
        for (unsigned char c : e.text) {
            // c must be unsigned: as a negative char, a byte from 80h up would be widened to a
            // long run of F digits. Escaping 0Ah also keeps each event on one line.
            if (c >= 0x20 && c < 0x7F) {
                line += static_cast<char>(c);
            } else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                line += esc;
            }
        }
    }
    return line;
}

// Sets the stream and the hook together, so add needs to test only writer_. Events already kept
// stay in the vector, and an earlier write failure stays recorded.
void Trace::stream_to(std::FILE* out) {
    out_ = out;
    writer_ = out ? &Trace::write : nullptr;
}

void Trace::write(Trace& t, const TraceEvent& e) {
    const std::string line = format_trace_event(e);
    // A short write skips the newline. Because stdio buffers, an error may surface several events
    // later, or only when the caller flushes or closes the stream.
    if (std::fwrite(line.data(), 1, line.size(), t.out_) != line.size() ||
        std::fputc('\n', t.out_) == EOF)
        t.failed_ = true;
}

} // namespace korvex
