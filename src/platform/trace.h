// SPDX-License-Identifier: MIT
// A record of every platform service call, for tests and --trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvex {

enum class Service : std::uint8_t {
    SetVideoMode,
    SetCursor,
    SetPaletteRegisters,
    SetDacRegister,
    ReadDisplayCombination,
    In8,
    Out8,
    Out16,
    WaitRetrace,
    VramWrite,
    VramBlock,
    VramFill,
    TextCell,
    ReadKey,
    DosResize,
    DosOpen,
    DosSeek,
    DosRead,
    DosClose,
    DosReadChar,
    DosPrint,
    DosExit,
    CpuFlags,
    MouseReset,
};

const char* service_name(Service s);

struct TraceEvent {
    std::uint64_t time_ns = 0; // virtual time when the call returned
    Service service{};
    std::uint32_t a = 0, b = 0, c = 0, d = 0; // the call's numbers, as format_trace shows them
    std::string text;                         // names, printed text, palette tables
};

// One line: time in milliseconds, the service and its arguments.
std::string format_trace_event(const TraceEvent& e);
// The same line appended to out.
void append_trace_event(const TraceEvent& e, std::string& out);
// The line's time: milliseconds to three decimals, right-aligned in 12
// characters, the text printf's "%12.3f" makes of time_ns / 1e6 (written
// without its floating-point formatting, which took half of a long trace's
// time). out holds up to 31 characters and the terminating zero.
void format_trace_time(std::uint64_t time_ns, char out[32]);
// time_ns / 1e6 rounded to thousandths of a millisecond as "%.3f" rounds it.
std::uint64_t trace_thousandths(std::uint64_t time_ns);

// The events are kept in `events` for a test to read, or, once a stream is
// set, written to it as they come, one line each, and not kept: a long run
// then traces in bounded memory. The lines are gathered in a buffer of the
// trace's own and reach the stream in large writes: flush() (or stream_to)
// hands over what is held.
class Trace {
  public:
    bool enabled = false;
    std::vector<TraceEvent> events;

    void add(TraceEvent e) {
        if (!enabled) return;
        if (writer_)
            writer_(*this, e);
        else
            events.push_back(std::move(e));
    }
    void clear() { events.clear(); }
    // From now on each event goes to out (which the caller keeps open and
    // closes), none to `events`; nullptr goes back to keeping them. The
    // lines held for the stream before are written to it first.
    // (Out of line, so that a program that never streams, such as the
    // browser's, links no formatter.)
    void stream_to(std::FILE* out);
    // Writes the lines held to the stream (the stream's own buffer is not
    // flushed).
    void flush();
    // Whether a write to the stream has failed.
    bool stream_failed() const { return failed_; }

  private:
    static void write(Trace& t, const TraceEvent& e);

    std::FILE* out_ = nullptr;
    std::vector<char> buffer_; // lines not yet written, buffer_[0, used_)
    std::size_t used_ = 0;
    // The time text of the last line (with " ms  "), kept while the time
    // in thousandths stays the same.
    std::uint64_t last_ns_ = 0, last_thousandths_ = 0;
    bool have_time_ = false;
    std::uint8_t time_length_ = 0;
    char time_text_[40] = {};
    void (*writer_)(Trace&, const TraceEvent&) = nullptr;
    bool failed_ = false;
};

} // namespace korvex
