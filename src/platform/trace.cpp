// SPDX-License-Identifier: MIT
// The trace of platform service calls, one line an event, and the stream
// that writes the events as they come.
#include "platform/trace.h"

#include <cstdio>
#include <cstring>

namespace korvex {

// Turns trace events into text lines and gathers those lines in a buffer for a stream. A line is
// put_time followed by put_event, both built from small writers that take a raw position, return
// the end of what they wrote and check no bounds, so line_room must be reserved first.
// append_trace_event runs them into a string, Trace::write into the trace's own buffer, which
// flush hands to the stream. stream_to joins the two halves: it sets the writer_ pointer through
// which Trace::add reaches Trace::write.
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

// Two decimal digits of each number below 100.
constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// The longest line but its text: the widest time, the longest service name
// and four fields of ten digits each, with room to spare.
constexpr std::size_t MOST_FIXED = 192;

// A piece of a line written at p; each returns the end of what it wrote.
// The caller has made room (MOST_FIXED and four bytes a text byte).
template <std::size_t N> inline char* put(char* p, const char (&text)[N]) {
    // N counts the literal's terminating zero, which is left out: " ms  " has N = 6 and puts 5
    // bytes.
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// Digits are made from the right, two at a time, into a scratch array, then copied to p in one
// piece. 12345 gives "45", "23", then the single "1". Twenty characters hold the largest 64-bit
// value, and zero still writes one "0".
inline char* put_decimal(char* p, std::uint64_t v) {
    char digits[20];
    char* d = digits + 20;
    while (v >= 100) {
        const auto r = static_cast<unsigned>(v % 100);
        v /= 100;
        d -= 2;
        std::memcpy(d, PAIRS + 2 * r, 2);
    }
    if (v >= 10) {
        d -= 2;
        std::memcpy(d, PAIRS + 2 * v, 2);
    } else {
        *--d = static_cast<char>('0' + v);
    }
    const auto n = static_cast<std::size_t>(digits + 20 - d);
    std::memcpy(p, d, n);
    return p + n;
}

inline char* put_decimal(char* p, std::uint32_t v) {
    // Small numbers (offsets, counts, registers) are the common case.
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        std::memcpy(p, PAIRS + 2 * v, 2);
        return p + 2;
    }
    // The widening picks the 64-bit overload; passing v as it is would call this same function
    // again without end.
    return put_decimal(p, std::uint64_t{v});
}

inline char* put_signed(char* p, std::int32_t v) {
    if (v >= 0) return put_decimal(p, static_cast<std::uint32_t>(v));
    *p++ = '-';
    // Negated in 64 bits because -2147483648 has no positive counterpart in 32; its magnitude
    // 2147483648 fits here.
    return put_decimal(p, static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
}

// At least `width` upper-case hexadecimal digits, as %0NX writes them.
inline char* put_hex(char* p, std::uint32_t v, int width) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // n becomes the number of digits v needs, at least one so that zero shows. The bound of 8 also
    // keeps the shift below 32, where it would be undefined. The width only pads: 0x12345 with
    // width 2 still writes five digits.
    int n = 1;
    while (n < 8 && (v >> (4 * n)) != 0) ++n;
    if (n < width) n = width;
    for (int i = n - 1; i >= 0; --i) {
        p[i] = DIGITS[v & 15];
        v >>= 4;
    }
    return p + n;
}

// The time as "%12.3f" writes it (thousandths given), then " ms  ".
char* put_time(char* p, std::uint64_t thousandths) {
    // Filled from the right like put_decimal: three decimals, the point, then the whole
    // milliseconds. 1234567 becomes "1234.567", which gets four spaces in front to reach 12
    // characters.
    char digits[32];
    char* end = digits + sizeof digits;
    char* d = end;
    const auto frac = static_cast<unsigned>(thousandths % 1000);
    d -= 3;
    d[0] = static_cast<char>('0' + frac / 100);
    // Taking the decimals as one digit and a pair keeps their leading zeros: 7 gives "007".
    std::memcpy(d + 1, PAIRS + 2 * (frac % 100), 2);
    *--d = '.';
    std::uint64_t whole = thousandths / 1000;
    while (whole >= 100) {
        const auto r = static_cast<unsigned>(whole % 100);
        whole /= 100;
        d -= 2;
        std::memcpy(d, PAIRS + 2 * r, 2);
    }
    if (whole >= 10) {
        d -= 2;
        std::memcpy(d, PAIRS + 2 * whole, 2);
    } else {
        *--d = static_cast<char>('0' + whole);
    }
    const auto n = static_cast<std::size_t>(end - d);
    // Twelve is a minimum: a longer number gets no padding and is written whole, so the text after
    // it moves right.
    for (std::size_t pad = n; pad < 12; ++pad) *p++ = ' ';
    std::memcpy(p, d, n);
    return put(p + n, " ms  ");
}

// The rest of the line after the time: the service, its fields and its
// text in printable form (control bytes as \xNN).
char* put_event(char* p, const TraceEvent& e) {
    switch (e.service) {
    case Service::SetVideoMode:
        p = put_hex(put(p, "set_video_mode mode="), e.a, 2);
        break;
    case Service::SetCursor:
        p = put_decimal(put(p, "set_cursor row="), e.a);
        p = put_decimal(put(p, " column="), e.b);
        break;
    case Service::SetDacRegister:
        p = put_decimal(put(p, "set_dac_register n="), e.a);
        p = put_decimal(put(p, " rgb="), e.b);
        *p++ = ',';
        p = put_decimal(p, e.c);
        *p++ = ',';
        p = put_decimal(p, e.d);
        break;
    case Service::ReadDisplayCombination:
        p = put_hex(put(p, "read_display_combination bx="), e.a, 4);
        break;
    case Service::In8:
        p = put_hex(put(p, "in8 port="), e.a, 3);
        p = put_hex(put(p, " value="), e.b, 2);
        break;
    case Service::Out8:
        p = put_hex(put(p, "out8 port="), e.a, 3);
        p = put_hex(put(p, " value="), e.b, 2);
        break;
    case Service::Out16:
        p = put_hex(put(p, "out16 port="), e.a, 3);
        p = put_hex(put(p, " value="), e.b, 4);
        break;
    case Service::VramWrite:
        p = put_decimal(put(p, "vram_write offset="), e.a);
        p = put_hex(put(p, " value="), e.b, 2);
        p = put_hex(put(p, " mask="), e.c, 1);
        break;
    case Service::VramBlock:
        p = put_decimal(put(p, "vram_block offset="), e.a);
        p = put_decimal(put(p, " count="), e.b);
        p = put_hex(put(p, " mask="), e.c, 1);
        break;
    case Service::VramFill:
        p = put_decimal(put(p, "vram_fill offset="), e.a);
        p = put_decimal(put(p, " count="), e.b);
        p = put_hex(put(p, " value="), e.c, 2);
        p = put_hex(put(p, " mask="), e.d, 1);
        break;
    case Service::TextCell:
        p = put_decimal(put(p, "text_cell offset="), e.a);
        p = put_hex(put(p, " cell="), e.b, 4);
        break;
    case Service::ReadKey:
        p = put_hex(put(p, "read_key scan="), e.a, 2);
        p = put_hex(put(p, " ascii="), e.b, 2);
        break;
    case Service::DosReadChar:
        p = put_hex(put(p, "dos_read_char scan="), e.a, 2);
        p = put_hex(put(p, " ascii="), e.b, 2);
        break;
    case Service::DosResize:
        p = put_decimal(put(p, "dos_resize paragraphs="), e.a);
        break;
    case Service::DosOpen:
        // The handle travels in an unsigned field; the cast brings back its sign, so 0xFFFFFFFF
        // prints as -1.
        p = put_signed(put(p, "dos_open handle="), static_cast<std::int32_t>(e.a));
        p = put(p, " name=");
        break;
    case Service::DosSeek:
        p = put_decimal(put(p, "dos_seek handle="), e.a);
        p = put_decimal(put(p, " position="), e.b);
        break;
    case Service::DosRead:
        p = put_decimal(put(p, "dos_read handle="), e.a);
        p = put_decimal(put(p, " count="), e.b);
        p = put_decimal(put(p, " read="), e.c);
        break;
    case Service::DosClose:
        p = put_decimal(put(p, "dos_close handle="), e.a);
        break;
    case Service::DosPrint:
        p = put_decimal(put(p, "dos_print length="), e.a);
        p = put(p, " text=");
        break;
    case Service::DosExit:
        p = put_decimal(put(p, "dos_exit code="), e.a);
        break;
    case Service::CpuFlags:
        p = put_hex(put(p, "cpu_flags written="), e.a, 4);
        p = put_hex(put(p, " read="), e.b, 4);
        break;
    case Service::MouseReset:
        p = put_hex(put(p, "mouse_reset ax="), e.a, 4);
        break;
    case Service::SetPaletteRegisters:
        p = put(p, "set_palette_registers table=");
        break;
    case Service::WaitRetrace:
        p = put(p, "wait_retrace");
        break;
    default: {
        // Reached only by a service without a case above: its name is written without the numbers,
        // or "?" if service_name does not know it either.
        const char* name = service_name(e.service);
        const std::size_t n = std::strlen(name);
        std::memcpy(p, name, n);
        p += n;
        break;
    }
    }
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // Runs for every service, straight after its fields. A line feed in the text comes out as
    // \x0A, so an event stays on one line. The unsigned cast matters where char is signed: a byte
    // of 0x80 or more would otherwise give a negative table index.
    for (const char ch : e.text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            *p++ = static_cast<char>(c);
        } else {
            p[0] = '\\';
            p[1] = 'x';
            p[2] = DIGITS[c >> 4];
            p[3] = DIGITS[c & 15];
            p += 4;
        }
    }
    return p;
}

// The room a line of e may take.
std::size_t line_room(const TraceEvent& e) {
    // Four bytes for each text byte, since one unprintable byte becomes the four characters of
    // \xNN. A case with longer labels or more fields must still fit in MOST_FIXED.
    return MOST_FIXED + 4 * e.text.size();
}

} // namespace

std::uint64_t trace_thousandths(std::uint64_t time_ns) {
    // The time in milliseconds as a double, then rounded to thousandths
    // from that double's exact value, halves to even, as "%.3f" rounds it.
    const double ms = static_cast<double>(time_ns) / 1e6;
    if (ms == 0) return 0;
    std::uint64_t bits;
    std::memcpy(&bits, &ms, sizeof bits);
    // The double is taken apart as IEEE 754 lays it out: 11 exponent bits above 52 fraction bits.
    // The 1075 below is the exponent bias 1023 plus those 52 bits, which makes the mantissa an
    // integer.
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    // The leading 1 of a normal double is not stored, so it is put back here.
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    // ms = mantissa * 2^-shift; below 2^45 milliseconds the shift is positive.
    const int shift = 1075 - exponent;
    // The mantissa is below 2^53 and 1000 below 2^10, so the product is exact and cannot overflow.
    const std::uint64_t scaled = mantissa * 1000; // below 2^63
    if (shift <= 0) return scaled << -shift;
    // This also keeps the shifts below under 64, beyond which they would be undefined. One
    // nanosecond ends here, with a shift of 72.
    if (shift >= 64) return 0; // under half a thousandth
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // A tie goes to the even neighbour. 62500 ns is exactly 0.0625 ms, or 62.5 thousandths, and
    // gives 62; 187500 ns is 187.5 thousandths and gives 188.
    return whole + (rest > half || (rest == half && (whole & 1)) ? 1 : 0);
}

void format_trace_time(std::uint64_t time_ns, char out[32]) {
    char line[40];
    // The 5 is the length of the " ms  " that put_time ends with; the two must change together.
    const char* end = put_time(line, trace_thousandths(time_ns)) - 5; // without " ms  "
    const auto n = static_cast<std::size_t>(end - line);
    std::memcpy(out, line, n);
    out[n] = '\0';
}

std::string format_trace_event(const TraceEvent& e) {
    std::string line;
    append_trace_event(e, line);
    return line;
}

// Grows out to the most the line can take, writes in place, then cuts it back to the real end. The
// pointer is taken after the first resize, which may move the characters. No newline is added,
// unlike in Trace::write.
void append_trace_event(const TraceEvent& e, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + line_room(e));
    char* p = out.data() + at;
    p = put_event(put_time(p, trace_thousandths(e.time_ns)), e);
    out.resize(static_cast<std::size_t>(p - out.data()));
}

namespace {
// The size the buffer starts with, 262,144 bytes; a single longer line makes it grow.
constexpr std::size_t TRACE_BUFFER = std::size_t{1} << 18;
} // namespace

void Trace::stream_to(std::FILE* out) {
    // Must come before out_ changes, so that lines held for the former stream go there and not to
    // the new one.
    flush();
    out_ = out;
    // With nullptr the writer is cleared, and Trace::add stores events in the vector again.
    writer_ = out ? &Trace::write : nullptr;
    have_time_ = false;
    if (out && buffer_.size() < TRACE_BUFFER) buffer_.resize(TRACE_BUFFER);
}

void Trace::flush() {
    if (used_ == 0 || !out_) return;
    // After a short write the held lines are dropped all the same, so the buffer does not grow
    // while a stream keeps failing. failed_ is not cleared here or in stream_to, so it tells of
    // any failure so far.
    if (std::fwrite(buffer_.data(), 1, used_, out_) != used_) failed_ = true;
    used_ = 0;
}

void Trace::write(Trace& t, const TraceEvent& e) {
    // One byte more than the line's own room, for the newline.
    const std::size_t room = line_room(e) + 1;
    if (t.buffer_.size() - t.used_ < room) {
        t.flush();
        // The flush has emptied the buffer, so this grows it only for a line larger than the whole
        // buffer.
        if (t.buffer_.size() < room) t.buffer_.resize(room);
    }
    // The time's text is made again only when its thousandths change.
    if (!t.have_time_ || e.time_ns != t.last_ns_) {
        // Two steps of reuse: an equal time_ns skips the rounding, and a different one with equal
        // thousandths, such as 1,000,000 and 1,000,200 ns, still keeps the text. have_time_ is
        // needed because 0 is a valid time and also the initial value of last_ns_.
        const std::uint64_t thousandths = trace_thousandths(e.time_ns);
        if (!t.have_time_ || thousandths != t.last_thousandths_) {
            t.time_length_ =
                static_cast<std::uint8_t>(put_time(t.time_text_, thousandths) - t.time_text_);
            t.last_thousandths_ = thousandths;
        }
        t.last_ns_ = e.time_ns;
        t.have_time_ = true;
    }
    char* p = t.buffer_.data() + t.used_;
    // Copies the whole array, not just the text in it. The reserved room is larger than that, and
    // put_event starts at time_length_, writing over the surplus; what remains of it lies past
    // used_ or is overwritten by the next line.
    std::memcpy(p, t.time_text_, sizeof t.time_text_);
    p = put_event(p + t.time_length_, e);
    *p++ = '\n';
    // Moved only once the line and its newline are complete, so a flush hands over whole lines.
    t.used_ = static_cast<std::size_t>(p - t.buffer_.data());
}

} // namespace korvex
