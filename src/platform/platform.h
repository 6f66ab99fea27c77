// SPDX-License-Identifier: MIT
// The PC as the magazine logic sees it.
//
// Every service the reader uses of DOS, the BIOS, the VGA adapter, the
// keyboard and the other hardware it probes is one method of Platform. The
// logic never reaches the host machine any other way: no SDL, no host files,
// no clocks. EmulatedPc (pc.h) is the one implementation; backends (headless,
// window) only feed it keys and take its finished frames.
//
// Time. Nothing in the logic takes time by itself. Time passes only inside
// these services, on a virtual display clock (clock.h): each port access,
// BIOS or DOS call and byte written to video memory has a small fixed cost,
// wait_retrace() waits for the next vertical retrace, and key reads wait for
// a key. Results are therefore the same, byte for byte, on every run with
// the same keys.
//
// Ending a run. dos_exit() does not return, and neither does a key read,
// retrace wait or other service once the run has been ended from outside
// (a key script that has run out, a closed window, a signal): such a service
// unwinds straight to the run's entry (run_magazine, app/program.h), which
// is the only place that catches the RunEnded it throws. The logic keeps no
// resources that would need cleaning up on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex {

// How a run ended, when it did not end through dos_exit with a code of its own.
enum class EndReason : std::uint8_t {
    Exit,          // dos_exit: the program's own end
    Break,         // Ctrl-C at a DOS character read
    KeysExhausted, // the key script ran out at a key wait
    Closed,        // the window was closed
    Signal,        // SIGINT or SIGTERM
    Restart,       // the front end starts the run again (a new build to show)
};

// Thrown by a service to end the run; caught only by run_magazine.
struct RunEnded {
    EndReason reason = EndReason::Exit;
    std::uint8_t code = 0;
};

// How a run ended, as run_magazine reports it to the front end.
struct RunOutcome {
    EndReason reason = EndReason::Exit;
    std::uint8_t code = 0; // the program's return code (EndReason::Exit)
};

// A keystroke as the BIOS keyboard service delivers it.
struct KeyStroke {
    std::uint8_t scan = 0;  // PC scan code (AH of INT 16h function 00h)
    std::uint8_t ascii = 0; // character code (AL)
    bool operator==(const KeyStroke&) const = default;
};

using FileHandle = int;

// Standard VGA register ports used by the logic.
namespace port {
inline constexpr std::uint16_t SEQ_INDEX = 0x3C4; // sequencer index (2 = map mask)
inline constexpr std::uint16_t SEQ_DATA = 0x3C5;
inline constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr std::uint16_t DAC_DATA = 0x3C9;
inline constexpr std::uint16_t CRTC_INDEX = 0x3D4; // CRT controller index (9 = maximum scan line)
inline constexpr std::uint16_t CRTC_DATA = 0x3D5;
inline constexpr std::uint16_t INPUT_STATUS_1 = 0x3DA; // bit 3: vertical retrace in progress
} // namespace port

class Platform {
  public:
    virtual ~Platform() = default;

    // --- Video BIOS (INT 10h) ---------------------------------------------

    // AH=00h. Mode 03h: 80x25 colour text, page 0 shown, every cell a blank
    // in attribute 07h, the standard text palette registers and colours
    // loaded, the cursor at row 0, column 0. Mode 0Eh: 640x200 16-colour
    // planar graphics with every row shown twice (maximum scan line 1), all
    // plane memory zero, the map mask enabling all four planes, the standard
    // 16-colour palette. Setting the CRTC maximum scan line to 0 afterwards
    // shows 400 rows of 80 bytes from offset 0, each once. Other modes are
    // not provided and leave the screen as it is.
    virtual void set_video_mode(std::uint8_t mode) = 0;

    // AH=02h, page 0. Moves the text cursor; a position off the 80x25 screen
    // (row 100, column 100) hides it.
    virtual void set_cursor_position(std::uint8_t row, std::uint8_t column) = 0;

    // AX=1002h. Loads palette registers 0-15 from table[0..15] and the border
    // (overscan) register from table[16]. Takes effect at once.
    virtual void set_palette_registers(const std::uint8_t table[17]) = 0;

    // AX=1010h. Sets colour register n to the 6-bit components (bits above
    // bit 5 are ignored). Takes effect at once.
    virtual void set_dac_register(std::uint8_t n, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) = 0;

    // AX=1A00h. Returns BX: BL the active display's combination code (08h:
    // VGA with analogue colour display), BH the alternate display's.
    virtual std::uint16_t read_display_combination() = 0;

    // --- I/O ports ----------------------------------------------------------

    // Port reads and writes. The VGA's own registers are part of the PC:
    //   3C4h/3C5h sequencer, index 2 the map mask (bits 0-3: planes written);
    //   3C8h/3C9h DAC: writing 3C8h sets the register; each three writes to
    //                  3C9h (red, green, blue) fill it and move to the next;
    //   3D4h/3D5h CRTC, index 9 the maximum scan line (bits 0-4);
    //   3DAh      input status 1, bit 3 set during vertical retrace.
    // Other ports reach the emulated devices on the port bus; a port that
    // nothing answers reads FFh and ignores writes.
    virtual std::uint8_t in8(std::uint16_t port) = 0;
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
    // A 16-bit OUT: the low byte to port, the high byte to port + 1, in one
    // bus access as a device on a 16-bit port sees it.
    virtual void out16(std::uint16_t port, std::uint16_t value) = 0;

    // Reads input status 1 until bit 3 is set. Returns as soon as the flag is
    // set, at once (after one poll) if it already is; it never waits for the
    // start of a new retrace, so calls made back to back within one retrace
    // all return at once. The time of the polls is charged as the busy loop
    // would have spent it.
    virtual void wait_retrace() = 0;

    // --- Video memory ------------------------------------------------------

    // Graphics memory at A000h:offset. A byte written reaches every plane
    // that the map mask enables; the logic never reads screen memory.
    virtual void vram_write(std::uint16_t offset, std::uint8_t value) = 0;
    // count bytes from src to offset, offset + 1, ...; offsets wrap at 64 KiB
    // as a real-mode segment does.
    virtual void vram_write_block(std::uint16_t offset, const std::uint8_t* src,
                                  std::size_t count) = 0;
    // `rows` screen rows of count bytes: row r from src + r * src_stride to
    // offset + 80 r. Exactly vram_write_block once a row, top row first, in
    // effect, time and trace; a backend may do it in one go.
    virtual void vram_write_rows(std::uint16_t offset, const std::uint8_t* src, std::size_t count,
                                 std::size_t rows, std::size_t src_stride) {
        for (std::size_t r = 0; r < rows; ++r)
            vram_write_block(static_cast<std::uint16_t>(offset + 80 * r), src + r * src_stride,
                             count);
    }
    virtual void vram_fill(std::uint16_t offset, std::uint8_t value, std::size_t count) = 0;

    // Text memory at B800h:offset (offset even): one cell as a little-endian
    // word, character in the low byte, attribute in the high byte. Page 0,
    // the page shown, is offsets 0-3999. Text memory is 32 KiB; a write at
    // an offset beyond it is dropped.
    virtual void text_write_cell(std::uint16_t offset, std::uint16_t cell) = 0;

    // --- Keyboard BIOS (INT 16h) -----------------------------------------

    // AH=00h. Waits for a key and returns its scan code and character code.
    virtual KeyStroke bios_read_key() = 0;

    // --- DOS (INT 21h) ----------------------------------------------------

    // AH=4Ah. Resizes the program's memory block; nothing to do here.
    virtual void dos_resize_memory(std::uint16_t paragraphs) = 0;

    // AH=3Dh, read access. Opens a file of the magazine directory by bare
    // name, matched without regard to case. A name with a path separator,
    // a drive, "." or "..", or one that names a directory never opens, so
    // no name reaches outside the magazine directory.
    virtual std::optional<FileHandle> dos_open(std::string_view name) = 0;
    // AH=42h, AL=0. Moves the file position to an absolute position (past
    // the end is allowed; reads there deliver nothing). False on a bad handle.
    virtual bool dos_seek(FileHandle handle, std::uint32_t position) = 0;
    // AH=3Fh. Reads up to count bytes at the file position and returns how
    // many came (0 at the end of the file or on a bad handle).
    virtual std::size_t dos_read(FileHandle handle, std::uint8_t* dst, std::size_t count) = 0;
    // AH=3Eh.
    virtual void dos_close(FileHandle handle) = 0;
    // File size, for the loader's bounds (what a seek to the end would say).
    virtual std::uint32_t dos_file_size(FileHandle handle) = 0;

    // AH=08h. Waits for one character from the keyboard without echo. Ctrl-C
    // (character 03h) ends the program as DOS break handling does: "^C" and a
    // new line are printed and the run ends, leaving the screen as it is.
    virtual std::uint8_t dos_read_char() = 0;

    // AH=09h. Writes the text up to (not including) the first '$' to
    // standard output: on the text screen at the cursor by teletype (0Ah
    // moves down a line, 0Dh returns to column 0, 07h rings, 08h backs up;
    // the screen scrolls at the bottom row) and to the host's standard
    // output stream, byte for byte.
    virtual void dos_print(std::string_view dollar_terminated) = 0;

    // AH=4Ch. Ends the program with the return code. Does not return.
    [[noreturn]] virtual void dos_exit(std::uint8_t code) = 0;

    // --- Processor and drivers -------------------------------------------

    // PUSH value / POPF / PUSHF / POP: writes FLAGS and returns what reads
    // back, as the emulated processor class keeps or forces its bits.
    virtual std::uint16_t cpu_flags_roundtrip(std::uint16_t written) = 0;

    // INT 33h AX=0000h. Returns AX: FFFFh when a mouse driver is installed.
    virtual std::uint16_t mouse_reset() = 0;
};

} // namespace korvex
