// SPDX-License-Identifier: MIT
// What the terminal is sent, and when: the screen as text (or as sixel or
// kitty pixels), centred in the terminal, updates merged to keep within a
// byte budget.
//
// Budget. Each update of n bytes holds the next one back for n / budget
// seconds (and at least a minimum interval), so a fade, whose every frame
// changes the colour of all the text, goes out as a few updates rather
// than one a frame; what lies between is merged into the next update,
// which always shows the screen as it stands then. An update forced at a
// key wait goes out at once (the reader must see the screen the program
// waits on) and is paid for by the updates after it.
//
// Size. The 80x25 screen stands in the middle of a larger terminal. A
// terminal of 80x24 (the most common default) shows its rows 0 to 23: the
// 25th row holds nothing of the magazine's but the bottom 16 pixel lines of
// the backdrop (the menu and the articles leave their last text row empty,
// and the closing screen fills only its first 14 rows). In a smaller one a
// message, wrapped to its width, names the size needed and the size it has,
// and nothing else is drawn.
#pragma once

#include "backends/terminal/terminal_screen.h"
#include "backends/terminal/tty.h"
#include "platform/pc.h"
#include "platform/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::terminal {

enum class Output : std::uint8_t { Text, Sixel, Kitty };

struct TerminalSettings {
    Output output = Output::Text;
    ColourDepth depth = ColourDepth::TrueColour;
    GraphicsCells cells = GraphicsCells::Blocks;
    // Bytes a second that updates may use, and the shortest time between two.
    std::uint64_t budget = 16'000;
    std::uint64_t min_interval_ns = 20'000'000;

    // The defaults of each output: text at 16 KB/s, at most 50 updates a
    // second; pixels (sixel, or kitty's PNG) at 400 KB/s, at most 5 a second.
    static TerminalSettings for_output(Output output, ColourDepth depth);
};

// The smallest terminal the reader is drawn in.
inline constexpr int MIN_COLUMNS = 80, MIN_ROWS = 24;

// The message shown in a terminal smaller than that, as lines of at most
// `size.columns` characters (broken between words where it can), at most
// `size.rows` of them.
std::vector<std::string> too_small_message(const TtySize& size);

class TerminalPresenter {
  public:
    explicit TerminalPresenter(TerminalSettings settings);

    // The terminal's size changed (or is first known): appends a clear of
    // the screen and, when it is too small, the message.
    void resize(const TtySize& size, std::string& out);
    bool too_small() const { return too_small_; }

    // At `now_ns`: when an update is due (or `force`), appends the bytes
    // that show the screen as `vga` holds it and returns true. `frame`
    // decides text mode's blink phase in pixel output.
    bool update(const VgaState& vga, std::uint64_t frame, std::uint64_t now_ns, bool force,
                std::string& out);
    // When the next update may go out.
    std::uint64_t next_due_ns() const { return next_due_; }

    const TerminalSettings& settings() const { return settings_; }
    std::uint64_t bytes_sent() const { return bytes_; }

  private:
    void paint_pixels(const VgaState& vga, std::uint64_t frame, std::string& out);

    TerminalSettings settings_;
    ScreenPainter painter_;
    bool too_small_ = false;
    TtySize size_{};
    int origin_row_ = 0, origin_column_ = 0;
    std::uint64_t next_due_ = 0;
    std::uint64_t bytes_ = 0;
    RgbaImage image_, shown_image_;
    bool image_valid_ = false;
};

} // namespace korvex::terminal
