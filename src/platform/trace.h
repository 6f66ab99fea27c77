// A record of every platform service call, for tests and --trace.
#pragma once

#include <cstdint>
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

class Trace {
  public:
    bool enabled = false;
    std::vector<TraceEvent> events;

    void add(TraceEvent e) {
        if (enabled) events.push_back(std::move(e));
    }
    void clear() { events.clear(); }
};

} // namespace korvex
