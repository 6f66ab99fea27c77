// SPDX-License-Identifier: MIT
// EmulatedPc: the PC of platform.h, with its VGA, text screen, keyboard,
// DOS files, port bus and display clock, as plain state that tests can read.
#pragma once

#include "platform/clock.h"
#include "platform/hardware.h"
#include "platform/platform.h"
#include "platform/trace.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class EmulatedPc;

// The backend: where keys come from and where finished frames go.
class Host {
  public:
    virtual ~Host() = default;
    // Blocks until a key is available and returns it, or throws RunEnded.
    virtual KeyStroke wait_key(EmulatedPc& pc) = 0;
    // Frame `frame` has been scanned out: the screen state now is what it showed.
    virtual void frame_done(EmulatedPc& pc, std::uint64_t frame) {
        (void)pc;
        (void)frame;
    }
    // Bytes the program wrote to DOS standard output.
    virtual void write_stdout(std::string_view bytes);
    // Keys were replayed before this host saw any (a position opened): the
    // frames until now were not shown, and a real-time host takes up real
    // time from the virtual time now reached.
    virtual void replayed(EmulatedPc& pc) { (void)pc; }
};

// An open file of the magazine directory.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    virtual std::uint32_t size() const = 0;
    // Reads up to count bytes at position; returns how many came.
    virtual std::size_t read_at(std::uint32_t position, std::uint8_t* dst, std::size_t count) = 0;
};

// The magazine directory. Names given here are already checked to be bare
// file names; matching ignores case.
class FileStore {
  public:
    virtual ~FileStore() = default;
    virtual std::unique_ptr<OpenFile> open(std::string_view name) = 0;
};

// A real directory of the host.
class DirectoryStore : public FileStore {
  public:
    explicit DirectoryStore(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::unique_ptr<OpenFile> open(std::string_view name) override;
    // The entry of dir whose name matches name without regard to case, if any.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& dir,
                                                     std::string_view name);

  private:
    std::filesystem::path dir_;
};

// Files held in memory (tests, fuzzing).
class MemoryStore : public FileStore {
  public:
    std::map<std::string, std::vector<std::uint8_t>> files; // name as stored, any case
    std::unique_ptr<OpenFile> open(std::string_view name) override;
};

// An emulated device on the port bus.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual bool claims(std::uint16_t port) const = 0;
    virtual std::uint8_t in8(std::uint16_t port) = 0;
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
    // A 16-bit write; by default the low byte to port, the high to port + 1.
    virtual void out16(std::uint16_t port, std::uint16_t value) {
        out8(port, static_cast<std::uint8_t>(value));
        out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
};

// Installs the devices that the configuration names (Sound Blaster, GUS).
void install_devices(EmulatedPc& pc, const HardwareConfig& config);

struct DacColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const DacColour&) const = default;
};

// Everything of the VGA that decides the picture.
struct VgaState {
    static constexpr std::size_t PLANE_BYTES = 65536;
    std::uint8_t mode = 0x03;
    std::array<std::vector<std::uint8_t>, 4> planes; // A000h, one per plane
    std::uint8_t map_mask = 0x0F;
    std::uint8_t seq_index = 0;
    std::uint8_t crtc_index = 0;
    std::uint8_t max_scan_line = 0x0F;
    std::array<std::uint8_t, 17> palette{}; // 16 registers and the border
    std::array<DacColour, 256> dac{};
    std::uint8_t dac_write_index = 0;
    std::uint8_t dac_component = 0; // 0 red, 1 green, 2 blue
    std::vector<std::uint8_t> text; // B800h, 32 KiB
    std::uint8_t cursor_row = 0, cursor_column = 0;
    // Counts the writes that may have changed the picture (memory, palette,
    // DAC, mode, cursor): a backend that sees the same count, and in text
    // mode the same blink phase, can show the last frame again as it was.
    std::uint64_t changes = 0;

    VgaState();
    std::uint8_t text_char(int row, int column) const { return text[(row * 80 + column) * 2]; }
    std::uint8_t text_attr(int row, int column) const { return text[(row * 80 + column) * 2 + 1]; }
    // The 80 characters of a text row, as they stand.
    std::string text_row(int row) const;
    // The byte at (row, byte column) of a plane.
    std::uint8_t plane_byte(int plane, int row, int column) const {
        return planes[plane][row * 80 + column];
    }
};

class EmulatedPc final : public Platform {
  public:
    EmulatedPc(Host& host, FileStore& files, HardwareConfig config = {});
    ~EmulatedPc() override;

    // --- Platform -------------------------------------------------------
    void set_video_mode(std::uint8_t mode) override;
    void set_cursor_position(std::uint8_t row, std::uint8_t column) override;
    void set_palette_registers(const std::uint8_t table[17]) override;
    void set_dac_register(std::uint8_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b) override;
    std::uint16_t read_display_combination() override;
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
    void wait_retrace() override;
    void vram_write(std::uint16_t offset, std::uint8_t value) override;
    void vram_write_block(std::uint16_t offset, const std::uint8_t* src,
                          std::size_t count) override;
    void vram_write_rows(std::uint16_t offset, const std::uint8_t* src, std::size_t count,
                         std::size_t rows, std::size_t src_stride) override;
    void vram_fill(std::uint16_t offset, std::uint8_t value, std::size_t count) override;
    void text_write_cell(std::uint16_t offset, std::uint16_t cell) override;
    KeyStroke bios_read_key() override;
    void dos_resize_memory(std::uint16_t paragraphs) override;
    std::optional<FileHandle> dos_open(std::string_view name) override;
    bool dos_seek(FileHandle handle, std::uint32_t position) override;
    std::size_t dos_read(FileHandle handle, std::uint8_t* dst, std::size_t count) override;
    void dos_close(FileHandle handle) override;
    std::uint32_t dos_file_size(FileHandle handle) override;
    std::uint8_t dos_read_char() override;
    void dos_print(std::string_view dollar_terminated) override;
    [[noreturn]] void dos_exit(std::uint8_t code) override;
    std::uint16_t cpu_flags_roundtrip(std::uint16_t written) override;
    std::uint16_t mouse_reset() override;

    // --- The machine, for backends and tests ------------------------------
    const VgaState& vga() const { return vga_; }
    const HardwareConfig& config() const { return config_; }
    Trace& trace() { return trace_; }
    const Trace& trace() const { return trace_; }
    // Everything the program wrote to DOS standard output.
    const std::string& stdout_bytes() const { return stdout_; }
    std::size_t open_file_count() const { return files_open_.size(); }

    std::uint64_t now_ns() const { return now_; }
    std::uint64_t frame() const { return now_ / cost::FRAME_NS; }
    bool in_retrace() const { return now_ % cost::FRAME_NS < cost::RETRACE_NS; }
    // Lets time pass, presenting every frame that completes.
    void advance(std::uint64_t ns);
    // Ends the run at the next service call (window closed, signal).
    void request_end(EndReason reason) { end_requested_ = reason; }

    void attach(std::unique_ptr<PortDevice> device) { devices_.push_back(std::move(device)); }
    PortDevice* device_for(std::uint16_t port) const;

  private:
    // Lets ns pass (presenting the frames that complete), then ends the run
    // if that was asked. Inside one frame it is an addition.
    void charge(std::uint64_t ns) {
        if (now_ + ns < frame_end_ && !end_requested_)
            now_ += ns;
        else
            charge_slow(ns);
    }
    void charge_slow(std::uint64_t ns);
    void check_end();
    void teletype(std::uint8_t c);
    void scroll_up();
    void load_standard_palette();

    Host& host_;
    FileStore& files_;
    HardwareConfig config_;
    VgaState vga_;
    Trace trace_;
    std::string stdout_;
    std::uint64_t now_ = 0;
    std::uint64_t frame_end_ = cost::FRAME_NS; // the end of the frame that now_ lies in
    std::optional<EndReason> end_requested_;
    std::vector<std::unique_ptr<PortDevice>> devices_;
    std::map<FileHandle, std::unique_ptr<OpenFile>> files_open_;
    std::map<FileHandle, std::uint32_t> positions_;
    FileHandle next_handle_ = 5; // 0-4 are DOS's standard handles
};

} // namespace korvex
