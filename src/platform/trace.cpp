// SPDX-License-Identifier: MIT
// The trace of platform service calls, one line an event, and the stream
// that writes the events as they come.
#include "platform/trace.h"

#include <cstdio>
#include <cstring>

namespace korvex {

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
    return "?";
}

namespace {

// A line appended to a string: text, decimal and hexadecimal numbers, as
// printf's %s, %u, %d and %0NX write them.
class Line {
  public:
    explicit Line(std::string& out) : out_(out) {}
    void text(const char* s) { out_.append(s); }
    void put(char c) { out_.push_back(c); }
    void decimal(std::uint64_t v) {
        char digits[20];
        int k = 20;
        do {
            digits[--k] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        out_.append(digits + k, static_cast<std::size_t>(20 - k));
    }
    void signed_decimal(std::int32_t v) {
        if (v < 0) {
            put('-');
            decimal(static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
        } else {
            decimal(static_cast<std::uint64_t>(v));
        }
    }
    // At least `width` upper-case hexadecimal digits.
    void hex(std::uint32_t v, int width) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        char digits[8];
        int k = 8;
        do {
            digits[--k] = DIGITS[v & 15];
            v >>= 4;
        } while (v);
        while (8 - k < width) digits[--k] = '0';
        out_.append(digits + k, static_cast<std::size_t>(8 - k));
    }
    // " name=" then a decimal.
    void field(const char* name, std::uint32_t v) {
        text(name);
        decimal(v);
    }
    void hex_field(const char* name, std::uint32_t v, int width) {
        text(name);
        hex(v, width);
    }

  private:
    std::string& out_;
};

} // namespace

std::uint64_t trace_thousandths(std::uint64_t time_ns) {
    // The time in milliseconds as a double, then rounded to thousandths
    // from that double's exact value, halves to even, as "%.3f" rounds it.
    const double ms = static_cast<double>(time_ns) / 1e6;
    if (ms == 0) return 0;
    std::uint64_t bits;
    std::memcpy(&bits, &ms, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    // ms = mantissa * 2^-shift; below 2^45 milliseconds the shift is positive.
    const int shift = 1075 - exponent;
    const std::uint64_t scaled = mantissa * 1000; // below 2^63
    if (shift <= 0) return scaled << -shift;
    if (shift >= 64) return 0; // under half a thousandth
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return whole + (rest > half || (rest == half && (whole & 1)) ? 1 : 0);
}

void format_trace_time(std::uint64_t time_ns, char out[32]) {
    const std::uint64_t t = trace_thousandths(time_ns);
    char digits[24];
    int k = 0;
    std::uint64_t v = t;
    for (int i = 0; i < 3; ++i) {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    digits[k++] = '.';
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    int n = 0;
    for (int pad = 12 - k; pad > 0; --pad) out[n++] = ' ';
    while (k) out[n++] = digits[--k];
    out[n] = '\0';
}

std::string format_trace_event(const TraceEvent& e) {
    std::string line;
    append_trace_event(e, line);
    return line;
}

void append_trace_event(const TraceEvent& e, std::string& out) {
    Line line(out);
    char time[32];
    format_trace_time(e.time_ns, time);
    line.text(time);
    line.text(" ms  ");
    line.text(service_name(e.service));
    switch (e.service) {
    case Service::SetVideoMode:
        line.hex_field(" mode=", e.a, 2);
        break;
    case Service::SetCursor:
        line.field(" row=", e.a);
        line.field(" column=", e.b);
        break;
    case Service::SetDacRegister:
        line.field(" n=", e.a);
        line.field(" rgb=", e.b);
        line.field(",", e.c);
        line.field(",", e.d);
        break;
    case Service::ReadDisplayCombination:
        line.hex_field(" bx=", e.a, 4);
        break;
    case Service::In8:
    case Service::Out8:
        line.hex_field(" port=", e.a, 3);
        line.hex_field(" value=", e.b, 2);
        break;
    case Service::Out16:
        line.hex_field(" port=", e.a, 3);
        line.hex_field(" value=", e.b, 4);
        break;
    case Service::VramWrite:
        line.field(" offset=", e.a);
        line.hex_field(" value=", e.b, 2);
        line.hex_field(" mask=", e.c, 1);
        break;
    case Service::VramBlock:
        line.field(" offset=", e.a);
        line.field(" count=", e.b);
        line.hex_field(" mask=", e.c, 1);
        break;
    case Service::VramFill:
        line.field(" offset=", e.a);
        line.field(" count=", e.b);
        line.hex_field(" value=", e.c, 2);
        line.hex_field(" mask=", e.d, 1);
        break;
    case Service::TextCell:
        line.field(" offset=", e.a);
        line.hex_field(" cell=", e.b, 4);
        break;
    case Service::ReadKey:
    case Service::DosReadChar:
        line.hex_field(" scan=", e.a, 2);
        line.hex_field(" ascii=", e.b, 2);
        break;
    case Service::DosResize:
        line.field(" paragraphs=", e.a);
        break;
    case Service::DosOpen:
        line.text(" handle=");
        line.signed_decimal(static_cast<std::int32_t>(e.a));
        line.text(" name=");
        break;
    case Service::DosSeek:
        line.field(" handle=", e.a);
        line.field(" position=", e.b);
        break;
    case Service::DosRead:
        line.field(" handle=", e.a);
        line.field(" count=", e.b);
        line.field(" read=", e.c);
        break;
    case Service::DosClose:
        line.field(" handle=", e.a);
        break;
    case Service::DosPrint:
        line.field(" length=", e.a);
        line.text(" text=");
        break;
    case Service::DosExit:
        line.field(" code=", e.a);
        break;
    case Service::CpuFlags:
        line.hex_field(" written=", e.a, 4);
        line.hex_field(" read=", e.b, 4);
        break;
    case Service::MouseReset:
        line.hex_field(" ax=", e.a, 4);
        break;
    case Service::SetPaletteRegisters:
        line.text(" table=");
        break;
    case Service::WaitRetrace:
        break;
    }
    if (!e.text.empty()) {
        // Printable form: control bytes as \xNN.
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        out.reserve(out.size() + e.text.size());
        for (unsigned char c : e.text) {
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                const char esc[4] = {'\\', 'x', DIGITS[c >> 4], DIGITS[c & 15]};
                out.append(esc, 4);
            }
        }
    }
}

void Trace::stream_to(std::FILE* out) {
    out_ = out;
    writer_ = out ? &Trace::write : nullptr;
}

void Trace::write(Trace& t, const TraceEvent& e) {
    std::string& line = t.line_;
    line.clear();
    append_trace_event(e, line);
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), t.out_) != line.size()) t.failed_ = true;
}

} // namespace korvex
