// SPDX-License-Identifier: MIT
// EmulatedPc: the services of platform.h over VGA planes, palette, DAC, text
// memory, keyboard, DOS files, ports and the display clock.
#include "platform/pc.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace korvex {

namespace {

// The EGA-compatible colours that the BIOS loads into DAC registers 0-63:
// bits 0-2 give blue, green and red at 2/3, bits 3-5 add 1/3.
DacColour ega_colour(int i) {
    // For i = 14h, bits 2 and 4 are set: red gets 42, green 21 and blue 0, which is brown. Both
    // bits together give 63, the top of the DAC's six-bit range.
    auto component = [&](int primary, int secondary) {
        return static_cast<std::uint8_t>(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// Each entry names a DAC register. Colour 6 goes to 14h (brown) instead of 06h, and colours 8-15
// go to the bright set at 38h-3Fh. The seventeenth entry is the border.
constexpr std::array<std::uint8_t, 17> TEXT_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                       0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                       0x3C, 0x3D, 0x3E, 0x3F, 0x00};

constexpr std::size_t TEXT_BYTES = 32768;

// count bytes of src into a plane from offset on, wrapping at its end.
void copy_wrapping(std::uint8_t* plane, std::size_t offset, const std::uint8_t* src,
                   std::size_t count) {
    // offset must lie below PLANE_BYTES, or the unsigned room left in the plane wraps round. Five
    // bytes at FFFEh go as two at the end and three from 0.
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min(count - done, VgaState::PLANE_BYTES - offset);
        std::memcpy(plane + offset, src + done, n);
        done += n;
        offset = 0;
    }
}

} // namespace

void Host::write_stdout(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// The state starts as a cleared mode 03h screen: blanks (20h) with attribute 07h. The palette and
// DAC values must stay the same as those of load_standard_palette.
VgaState::VgaState() : text(TEXT_BYTES, 0) {
    for (auto& p : planes) p.assign(PLANE_BYTES, 0);
    for (std::size_t i = 0; i < TEXT_BYTES; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
    }
    std::copy(TEXT_PALETTE.begin(), TEXT_PALETTE.end(), palette.begin());
    for (int i = 0; i < 64; ++i) dac[i] = ega_colour(i);
}

std::string VgaState::text_row(int row) const {
    std::string s(80, ' ');
    for (int c = 0; c < 80; ++c) s[c] = static_cast<char>(text_char(row, c));
    return s;
}

// The devices are attached in the body, once the members they are added to exist. Their order
// matters when two claim the same port, since device_for takes the first.
EmulatedPc::EmulatedPc(Host& host, FileStore& files, HardwareConfig config)
    : host_(host), files_(files), config_(config) {
    install_devices(*this, config_);
}

EmulatedPc::~EmulatedPc() = default;

// Moves the clock and reports each frame boundary it crosses, with now_ standing on that boundary
// during the callback. From 0, an advance of two frames reports frames 0 and 1. A boundary on
// which the clock already stands is not reported again, because next starts strictly after now_. A
// requested end is not raised here; check_end does that.
void EmulatedPc::advance(std::uint64_t ns) {
    const std::uint64_t target = now_ + ns;
    // Every frame start passed on the way is a finished frame.
    std::uint64_t next = (now_ / cost::FRAME_NS + 1) * cost::FRAME_NS;
    while (next <= target) {
        now_ = next;
        host_.frame_done(*this, next / cost::FRAME_NS - 1);
        next += cost::FRAME_NS;
    }
    now_ = target;
    // The start of the next frame, kept so that vram_write_rows can tell how much work fits before
    // it without dividing the clock again.
    frame_end_ = (now_ / cost::FRAME_NS + 1) * cost::FRAME_NS;
}

// Ends the program by exception, so the emulated code unwinds from whichever service it is in. The
// exit code is 0 because the program did not supply one.
void EmulatedPc::check_end() {
    if (end_requested_) throw RunEnded{*end_requested_, 0};
}

void EmulatedPc::charge_slow(std::uint64_t ns) {
    advance(ns);
    check_end();
}

// Only DAC registers 0-63 are reloaded; higher ones keep what the program put there.
void EmulatedPc::load_standard_palette() {
    std::copy(TEXT_PALETTE.begin(), TEXT_PALETTE.end(), vga_.palette.begin());
    for (int i = 0; i < 64; ++i) vga_.dac[i] = ega_colour(i);
}

// --- Video BIOS -------------------------------------------------------------

void EmulatedPc::set_video_mode(std::uint8_t mode) {
    // The time passes before the state changes, so a frame that ends during the mode set is
    // presented with the old screen. The other drawing services keep the same order.
    charge(cost::MODE_SET_NS);
    ++vga_.changes;
    // Any mode other than 03h and 0Eh leaves the screen state as it was, though the call still
    // costs time and is traced. Text memory and planes are separate here: each mode clears its own
    // and leaves the other alone.
    if (mode == 0x03) {
        vga_.mode = mode;
        for (std::size_t i = 0; i < vga_.text.size(); i += 2) {
            vga_.text[i] = 0x20;
            vga_.text[i + 1] = 0x07;
        }
        vga_.max_scan_line = 0x0F;
        vga_.cursor_row = 0;
        vga_.cursor_column = 0;
        load_standard_palette();
    } else if (mode == 0x0E) {
        vga_.mode = mode;
        for (auto& p : vga_.planes) std::fill(p.begin(), p.end(), 0);
        // All four planes are enabled again, so a mask left by earlier drawing does not limit the
        // first writes in the new mode.
        vga_.map_mask = 0x0F;
        vga_.max_scan_line = 0x01;
        vga_.cursor_row = 0;
        vga_.cursor_column = 0;
        load_standard_palette();
    }
    trace_.add({now_, Service::SetVideoMode, mode});
}

// The position is stored without a range check. A row of 25 or more, or a column of 80 or more,
// counts as a hidden cursor, which teletype moves back to the corner before it prints.
void EmulatedPc::set_cursor_position(std::uint8_t row, std::uint8_t column) {
    charge(cost::BIOS_CALL_NS);
    ++vga_.changes;
    vga_.cursor_row = row;
    vga_.cursor_column = column;
    trace_.add({now_, Service::SetCursor, row, column});
}

// table must hold 17 readable bytes. The palette keeps the low six bits of each, while the trace
// shows the bytes as passed.
void EmulatedPc::set_palette_registers(const std::uint8_t table[17]) {
    charge(cost::BIOS_CALL_NS);
    ++vga_.changes;
    for (int i = 0; i < 17; ++i) vga_.palette[i] = table[i] & 0x3F;
    if (trace_.enabled) {
        TraceEvent e{now_, Service::SetPaletteRegisters};
        constexpr char HEX[] = "0123456789ABCDEF";
        for (int i = 0; i < 17; ++i) {
            if (i) e.text += ' ';
            e.text += HEX[table[i] >> 4 & 0x0F];
            e.text += HEX[table[i] & 0x0F];
        }
        trace_.add(std::move(e));
    }
}

// Sets one register directly and leaves the port sequence (dac_write_index, dac_component)
// untouched. The trace records the components before they are cut to six bits.
void EmulatedPc::set_dac_register(std::uint8_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    charge(cost::BIOS_CALL_NS);
    ++vga_.changes;
    vga_.dac[n] = {static_cast<std::uint8_t>(r & 63), static_cast<std::uint8_t>(g & 63),
                   static_cast<std::uint8_t>(b & 63)};
    trace_.add({now_, Service::SetDacRegister, n, r, g, b});
}

std::uint16_t EmulatedPc::read_display_combination() {
    charge(cost::BIOS_CALL_NS);
    trace_.add({now_, Service::ReadDisplayCombination, config_.display_code});
    return config_.display_code;
}

// --- Ports ------------------------------------------------------------------

PortDevice* EmulatedPc::device_for(std::uint16_t port) const {
    for (const auto& d : devices_)
        if (d->claims(port)) return d.get();
    return nullptr;
}

std::uint8_t EmulatedPc::in8(std::uint16_t port) {
    charge(cost::PORT_NS);
    std::uint8_t v = 0xFF;
    // The VGA's ports are matched before any device is asked, and a port that nobody claims reads
    // FFh.
    switch (port) {
    case port::INPUT_STATUS_1:
        // Bit 3 is the vertical retrace and bit 0 says the display is off. Horizontal blanking is
        // not modelled, so bit 0 is never set alone.
        v = in_retrace() ? 0x09 : 0x00;
        break;
    case port::SEQ_INDEX:
        v = vga_.seq_index;
        break;
    case port::SEQ_DATA:
        v = vga_.seq_index == 2 ? vga_.map_mask : 0;
        break;
    case port::CRTC_INDEX:
        v = vga_.crtc_index;
        break;
    case port::CRTC_DATA:
        v = vga_.crtc_index == 9 ? vga_.max_scan_line : 0;
        break;
    default:
        if (auto* d = device_for(port)) v = d->in8(port);
    }
    if (trace_.enabled) trace_.add({now_, Service::In8, port, v});
    return v;
}

void EmulatedPc::out8(std::uint16_t port, std::uint8_t value) {
    charge(cost::PORT_NS);
    write_port(port, value);
    if (trace_.enabled) trace_.add({now_, Service::Out8, port, value});
}

void EmulatedPc::out16(std::uint16_t port, std::uint16_t value) {
    charge(cost::PORT_NS);
    // A device gets the word whole, because a 16-bit write can mean more than two byte writes: the
    // GF1 fills both data bytes from one write at its data-low port. Here devices are asked before
    // the VGA's ports.
    if (auto* d = device_for(port)) {
        d->out16(port, value);
    } else {
        // A VGA register pair (index, data) written in one go: one bus access.
        write_port(port, static_cast<std::uint8_t>(value));
        // For example, 0802h written to the sequencer index port selects register 2 and then sets
        // the map mask to 8, plane 3 alone.
        write_port(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
    trace_.add({now_, Service::Out16, port, value});
}

// Neither charges time nor traces; out8 and out16 do that once per bus access, even when out16
// calls this twice.
void EmulatedPc::write_port(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case port::SEQ_INDEX:
        vga_.seq_index = value;
        break;
    case port::SEQ_DATA:
        // The map mask stays within four bits, which the plane loops rely on to index only planes
        // 0-3. Changing it does not count in vga_.changes, since it affects later writes and not
        // the picture.
        if (vga_.seq_index == 2) vga_.map_mask = value & 0x0F;
        break;
    case port::CRTC_INDEX:
        vga_.crtc_index = value;
        break;
    case port::CRTC_DATA:
        if (vga_.crtc_index == 9) vga_.max_scan_line = value & 0x1F;
        ++vga_.changes;
        break;
    case port::DAC_WRITE_INDEX:
        vga_.dac_write_index = value;
        // Starting over at red keeps an unfinished triple from shifting the components that
        // follow.
        vga_.dac_component = 0;
        break;
    case port::DAC_DATA: {
        ++vga_.changes;
        DacColour& c = vga_.dac[vga_.dac_write_index];
        const std::uint8_t v = value & 63;
        if (vga_.dac_component == 0)
            c.r = v;
        else if (vga_.dac_component == 1)
            c.g = v;
        else
            c.b = v;
        // After blue the index moves on, so a run of colours needs one index write: index 10 and
        // then six data bytes set registers 10 and 11.
        if (++vga_.dac_component == 3) {
            vga_.dac_component = 0;
            ++vga_.dac_write_index;
        }
        break;
    }
    default:
        if (auto* d = device_for(port)) d->out8(port, value);
    }
}

// Waits by computing the time a polling loop would take. If the retrace is already on after the
// first poll, it returns at once, so two waits in a row can fall in the same frame.
void EmulatedPc::wait_retrace() {
    charge(cost::PORT_NS);
    if (!in_retrace()) {
        // The busy loop polls every PORT_NS until the next frame's retrace
        // begins; the first poll at or after that moment sees the flag.
        const std::uint64_t start = (now_ / cost::FRAME_NS + 1) * cost::FRAME_NS;
        // Rounded up to whole polls. With now_ at 1,000,000 the next frame starts 13,268,185 ns
        // later, which takes 13,269 polls and ends at 14,269,000, 815 ns into the retrace. The
        // overshoot is below PORT_NS, far shorter than the retrace.
        const std::uint64_t polls = (start - now_ + cost::PORT_NS - 1) / cost::PORT_NS;
        charge(polls * cost::PORT_NS);
    }
    if (trace_.enabled) trace_.add({now_, Service::WaitRetrace});
}

// --- Video memory -------------------------------------------------------------

void EmulatedPc::vram_write(std::uint16_t offset, std::uint8_t value) {
    charge(cost::VRAM_BYTE_NS);
    ++vga_.changes;
    // The byte goes to every plane whose mask bit is set: mask 5 writes planes 0 and 2. A 16-bit
    // offset cannot leave the plane.
    for (int p = 0; p < 4; ++p)
        if (vga_.map_mask & (1 << p)) vga_.planes[p][offset] = value;
    if (trace_.enabled) trace_.add({now_, Service::VramWrite, offset, value, vga_.map_mask});
}

// Block writes go through the 64 KiB window of each plane: past its end
// they wrap to the start, as a 16-bit offset does. Each piece that does not
// wrap is one copy.
void EmulatedPc::vram_write_block(std::uint16_t offset, const std::uint8_t* src,
                                  std::size_t count) {
    charge(cost::VRAM_BYTE_NS * count);
    ++vga_.changes;
    // Below 8 bytes the tail move would start before the data; above 16 the two moves would leave
    // a gap. For 10 bytes they cover 0-7 and 2-9.
    if (offset + count <= VgaState::PLANE_BYTES && count >= 8 && count <= 16) {
        // The common short row piece: two overlapping 8-byte moves a plane.
        std::uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + count - 8, 8);
        // m &= m - 1 drops the lowest set bit, so the loop visits only the enabled planes.
        for (unsigned m = vga_.map_mask; m; m &= m - 1) {
            std::uint8_t* at = vga_.planes[std::countr_zero(m)].data() + offset;
            std::memcpy(at, &head, 8);
            std::memcpy(at + count - 8, &tail, 8);
        }
    } else {
        for (unsigned m = vga_.map_mask; m; m &= m - 1)
            copy_wrapping(vga_.planes[std::countr_zero(m)].data(), offset, src, count);
    }
    if (trace_.enabled)
        trace_.add(
            {now_, Service::VramBlock, offset, static_cast<std::uint32_t>(count), vga_.map_mask});
}

void EmulatedPc::vram_write_rows(std::uint16_t offset, const std::uint8_t* src, std::size_t count,
                                 std::size_t rows, std::size_t src_stride) {
    constexpr std::size_t ROW = 80;
    // This must come before the range check below, where rows - 1 would wrap for zero rows.
    if (rows == 0) return;
    // The strip's rows (8 or 10 bytes) without a trace: the same charges and
    // writes, row by row, as vram_write_block makes them, without a call a row.
    if (trace_.enabled || count < 8 || count > 16 ||
        offset + ROW * (rows - 1) + count > VgaState::PLANE_BYTES) {
        Platform::vram_write_rows(offset, src, count, rows, src_stride);
        return;
    }
    std::uint8_t* planes[4];
    int n = 0;
    for (unsigned m = vga_.map_mask; m; m &= m - 1)
        planes[n++] = vga_.planes[std::countr_zero(m)].data() + offset;
    // Rows first..end-1: two overlapping 8-byte moves a row and plane.
    const auto copy_rows = [&](std::size_t first, std::size_t end) {
        // Going plane by plane is possible because no frame is presented within a batch, so nobody
        // sees the rows half done.
        for (int p = 0; p < n; ++p) {
            const std::uint8_t* from = src + first * src_stride;
            std::uint8_t* to = planes[p] + ROW * first;
            for (std::size_t r = first; r < end; ++r, from += src_stride, to += ROW) {
                std::uint64_t head, tail;
                std::memcpy(&head, from, 8);
                std::memcpy(&tail, from + count - 8, 8);
                std::memcpy(to, &head, 8);
                std::memcpy(to + count - 8, &tail, 8);
            }
        }
    };
    const std::uint64_t row_ns = cost::VRAM_BYTE_NS * count;
    for (std::size_t r = 0; r < rows;) {
        // The rows whose charges all end inside the current frame: no frame
        // is presented between them, so they are charged together.
        std::size_t fit = 0;
        // The - 1 keeps the last charge strictly before the frame's end. With 10-byte rows (2,500
        // ns) and 10,000 ns left, 9,999 / 2,500 gives 3 rows; the fourth would land on the
        // boundary and takes the slow path, which presents the frame before that row is written. A
        // requested end also takes the slow path, and the test on now_ keeps the unsigned
        // subtraction from wrapping.
        if (!end_requested_ && now_ < frame_end_)
            fit = static_cast<std::size_t>( // at most rows - r
                std::min<std::uint64_t>(rows - r, (frame_end_ - 1 - now_) / row_ns));
        if (fit == 0) {
            charge(row_ns); // presents the frames this row completes
            ++vga_.changes;
            copy_rows(r, r + 1);
            ++r;
            continue;
        }
        // The clock can be moved directly since no boundary is crossed, so frame_end_ stays valid.
        // changes grows by one a row, as it would with separate block writes.
        now_ += fit * row_ns;
        vga_.changes += fit;
        copy_rows(r, r + fit);
        r += fit;
    }
}

void EmulatedPc::vram_fill(std::uint16_t offset, std::uint8_t value, std::size_t count) {
    charge(cost::VRAM_BYTE_NS * count);
    ++vga_.changes;
    // The multiplication below repeats value in all eight bytes: 5Ah becomes 5A5A5A5A5A5A5A5Ah.
    // Fills under 8 bytes go byte by byte, because an 8-byte move would run past them.
    if (offset + count <= VgaState::PLANE_BYTES && count <= 16) {
        // The common short piece of a row: no wrap, at most two 8-byte moves a plane.
        const std::uint64_t bytes = 0x0101010101010101ull * value;
        for (unsigned m = vga_.map_mask; m; m &= m - 1) {
            std::uint8_t* at = vga_.planes[std::countr_zero(m)].data() + offset;
            if (count >= 8) {
                std::memcpy(at, &bytes, 8);
                std::memcpy(at + count - 8, &bytes, 8);
            } else {
                for (std::size_t i = 0; i < count; ++i) at[i] = value;
            }
        }
    } else {
        // A fill of a whole plane or more covers it all, whatever the start.
        const std::size_t total = std::min(count, VgaState::PLANE_BYTES);
        for (unsigned m = vga_.map_mask; m; m &= m - 1) {
            std::uint8_t* plane = vga_.planes[std::countr_zero(m)].data();
            std::size_t o = offset, done = 0;
            while (done < total) {
                const std::size_t n = std::min(total - done, VgaState::PLANE_BYTES - o);
                std::memset(plane + o, value, n);
                done += n;
                o = 0;
            }
        }
    }
    if (trace_.enabled)
        trace_.add({now_, Service::VramFill, offset, static_cast<std::uint32_t>(count), value,
                    vga_.map_mask});
}

void EmulatedPc::text_write_cell(std::uint16_t offset, std::uint16_t cell) {
    charge(2 * cost::VRAM_BYTE_NS);
    ++vga_.changes;
    // A cell is a character byte followed by its attribute, and both must fit. A cell outside text
    // memory is dropped but still charged and traced.
    if (offset + 1u < vga_.text.size()) {
        vga_.text[offset] = static_cast<std::uint8_t>(cell);
        vga_.text[offset + 1u] = static_cast<std::uint8_t>(cell >> 8);
    }
    if (trace_.enabled) trace_.add({now_, Service::TextCell, offset, cell});
}

// --- Keyboard -------------------------------------------------------------------

KeyStroke EmulatedPc::bios_read_key() {
    charge(cost::BIOS_CALL_NS);
    const KeyStroke k = host_.wait_key(*this);
    // One full frame of time crosses exactly one frame boundary, so the host is given one finished
    // frame between the key's arrival and the program's answer to it.
    charge(cost::KEY_NS);
    trace_.add({now_, Service::ReadKey, k.scan, k.ascii});
    return k;
}

std::uint8_t EmulatedPc::dos_read_char() {
    charge(cost::DOS_CALL_NS);
    const KeyStroke k = host_.wait_key(*this);
    charge(cost::KEY_NS);
    trace_.add({now_, Service::DosReadChar, k.scan, k.ascii});
    if (k.ascii == 0x03) {
        // DOS break handling: the program is ended where it stands.
        dos_print("^C\r\n$");
        throw RunEnded{EndReason::Break, 0};
    }
    return k.ascii;
}

// --- DOS files --------------------------------------------------------------------

namespace {

// Accepts a plain file name only. Separators, drive colons, NULs and the directory names are
// refused, so a name cannot lead to another directory by its path.
bool is_bare_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

} // namespace

void EmulatedPc::dos_resize_memory(std::uint16_t paragraphs) {
    charge(cost::DOS_CALL_NS);
    trace_.add({now_, Service::DosResize, paragraphs});
}

std::optional<FileHandle> EmulatedPc::dos_open(std::string_view name) {
    charge(cost::DOS_CALL_NS);
    std::optional<FileHandle> result;
    if (is_bare_name(name)) {
        if (auto f = files_.open(name)) {
            // A handle is used up only by a successful open and is not given out again after a
            // close. files_open_ and positions_ must hold the same handles: dos_seek looks in one,
            // dos_read in the other.
            const FileHandle h = next_handle_++;
            files_open_[h] = std::move(f);
            positions_[h] = 0;
            result = h;
        }
    }
    // A failed open, whether refused or not found, is traced as -1, that is FFFFFFFFh.
    TraceEvent e{now_, Service::DosOpen, static_cast<std::uint32_t>(result.value_or(-1))};
    e.text = std::string(name);
    trace_.add(std::move(e));
    return result;
}

bool EmulatedPc::dos_seek(FileHandle handle, std::uint32_t position) {
    charge(cost::DOS_CALL_NS);
    const auto it = positions_.find(handle);
    const bool ok = it != positions_.end();
    // The position is absolute and is not checked against the file's size.
    if (ok) it->second = position;
    trace_.add({now_, Service::DosSeek, static_cast<std::uint32_t>(handle), position});
    return ok;
}

std::size_t EmulatedPc::dos_read(FileHandle handle, std::uint8_t* dst, std::size_t count) {
    charge(cost::DOS_CALL_NS);
    std::size_t got = 0;
    const auto it = files_open_.find(handle);
    if (it != files_open_.end()) {
        std::uint32_t& pos = positions_[handle];
        got = it->second->read_at(pos, dst, count);
        // Moves by the bytes delivered, not by those asked for, so a short read leaves the
        // position right after the last byte read. An unknown handle reads 0 bytes, the same
        // result as the end of the file.
        pos += static_cast<std::uint32_t>(got);
        charge(cost::DOS_READ_BYTE_NS * got);
    }
    trace_.add({now_, Service::DosRead, static_cast<std::uint32_t>(handle),
                static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(got)});
    return got;
}

void EmulatedPc::dos_close(FileHandle handle) {
    charge(cost::DOS_CALL_NS);
    files_open_.erase(handle);
    positions_.erase(handle);
    trace_.add({now_, Service::DosClose, static_cast<std::uint32_t>(handle)});
}

// Takes no emulated time and leaves no trace. 0 means either an empty file or an unknown handle.
std::uint32_t EmulatedPc::dos_file_size(FileHandle handle) {
    const auto it = files_open_.find(handle);
    return it == files_open_.end() ? 0 : it->second->size();
}

// --- DOS output -------------------------------------------------------------------

void EmulatedPc::scroll_up() {
    auto& t = vga_.text;
    // The regions overlap, hence memmove: rows 1-24 (160 bytes each) move up by one. The cursor is
    // left to the caller.
    std::memmove(t.data(), t.data() + 160, 160 * 24);
    for (int i = 160 * 24; i < 160 * 25; i += 2) {
        t[i] = 0x20;
        t[i + 1] = 0x07;
    }
}

void EmulatedPc::teletype(std::uint8_t c) {
    auto& row = vga_.cursor_row;
    auto& col = vga_.cursor_column;
    if (row >= 25 || col >= 80) { // a hidden cursor: output starts at the corner
        row = 0;
        col = 0;
    }
    switch (c) {
    case 0x07:
        // The bell makes no sound and takes no cell.
        return;
    case 0x08:
        if (col > 0) --col;
        return;
    case 0x0D:
        col = 0;
        return;
    case 0x0A:
        if (row == 24)
            scroll_up();
        else
            ++row;
        return;
    default:
        // Only the character byte is written, so the cell keeps the attribute it had. Row 1,
        // column 2 is byte 164.
        vga_.text[(row * 80 + col) * 2] = c;
        // The cursor wraps as soon as column 79 is filled. A full 80-character line followed by CR
        // LF therefore leaves an empty row below it.
        if (++col == 80) {
            col = 0;
            if (row == 24)
                scroll_up();
            else
                ++row;
        }
    }
}

void EmulatedPc::dos_print(std::string_view s) {
    charge(cost::DOS_CALL_NS);
    const std::size_t end = s.find('$');
    // Without a $ the search gives npos, and the whole string is printed.
    const std::string_view text = s.substr(0, end);
    ++vga_.changes;
    for (char c : text) {
        // advance does not raise a requested end, so the string reaches the screen, stdout_, the
        // host and the trace complete before check_end runs.
        advance(cost::TELETYPE_CHAR_NS);
        if (vga_.mode == 0x03) teletype(static_cast<std::uint8_t>(c));
    }
    stdout_.append(text);
    host_.write_stdout(text);
    TraceEvent e{now_, Service::DosPrint, static_cast<std::uint32_t>(text.size())};
    e.text = std::string(text);
    trace_.add(std::move(e));
    check_end();
}

void EmulatedPc::dos_exit(std::uint8_t code) {
    // With advance, an end requested meanwhile does not replace the program's own exit and its
    // code.
    advance(cost::DOS_CALL_NS);
    trace_.add({now_, Service::DosExit, code});
    throw RunEnded{EndReason::Exit, code};
}

// --- Processor and drivers --------------------------------------------------------

std::uint16_t EmulatedPc::cpu_flags_roundtrip(std::uint16_t written) {
    std::uint16_t back = written;
    switch (config_.cpu) {
    case CpuClass::i8086:
        back = static_cast<std::uint16_t>(written | 0xF000);
        break; // 12-15 always set
    case CpuClass::i286:
        back = static_cast<std::uint16_t>(written & 0x0FFF);
        break; // cleared in real mode
    case CpuClass::i386:
        back = static_cast<std::uint16_t>(written & 0x7FFF);
        break; // bit 15 stays clear
    }
    back =
        static_cast<std::uint16_t>((back & 0xFFD7) | 0x0002); // reserved bits 1 (set), 3, 5 (clear)
    trace_.add({now_, Service::CpuFlags, written, back});
    return back;
}

std::uint16_t EmulatedPc::mouse_reset() {
    charge(cost::BIOS_CALL_NS);
    // FFFFh tells the program that a mouse driver is installed, 0 that there is none.
    const std::uint16_t ax = config_.mouse ? 0xFFFF : 0x0000;
    trace_.add({now_, Service::MouseReset, ax});
    return ax;
}

} // namespace korvex
