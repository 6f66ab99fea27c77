// SPDX-License-Identifier: MIT
// The browser backend's Host: keys from the page's key events, frames to the
// page's canvas, the virtual clock kept in step with real time. It talks to
// the page only through Page, so that it runs natively in tests as well.
//
// Frames. frame_done is called as each emulated frame completes. While the
// program runs ahead of real time (it computes far faster than a period PC)
// the host sleeps until real time reaches the frame's end, so the display
// runs at 70.086 Hz of real time. A frame is rendered and handed to the page
// only once the page has painted the one before (it paints on its display
// refresh), so at most one frame a refresh is drawn and none queue up; an
// unchanged screen is not handed over again.
//
// Keys. Each key press becomes the keystroke the BIOS would deliver
// (bios_keyboard.h), buffered as the BIOS does (15 keystrokes), with the
// typematic's repeats (the browser's own repeats are ignored). Events are
// taken at every frame, so a key pressed while the program works takes
// effect in the next frame.
//
// Waiting. wait_key shows the screen, hands the page its text (the live
// region's) and sleeps until an event arrives: a key, a stop, or, while a
// key is held or something blinks on the text screen, the next repeat or
// blink phase. Virtual time passes in whole frames to match real time. An
// idle menu therefore costs nothing between key presses.
//
// After the run, hold_final_screen keeps the last screen standing until a
// key asks to read again or the page stops the host. The screen's blink
// phases are rendered once and handed to the page, which shows them in
// turn: the closing screen's cursor costs no more program time than an idle
// menu.
#pragma once

#include "backends/web/accessible_text.h"
#include "host/bios_keyboard.h"
#include "host/pacer.h"
#include "host/typematic.h"
#include "platform/pc.h"
#include "platform/render.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::web {

using host::ShiftState;

// One key event of the page: KeyboardEvent.code, down or up, and the shift
// states and locks as the event reported them.
struct KeyEvent {
    std::string code;
    bool down = true;
    ShiftState shift;
};

// What the host needs of the page.
class Page {
  public:
    virtual ~Page() = default;
    // Real time in nanoseconds, on a steady clock.
    virtual std::uint64_t now_ns() = 0;
    // Sleeps until the page has an event for the host (a key event, a stop)
    // or `ns` have passed; without a time, until an event.
    virtual void sleep(std::optional<std::uint64_t> ns) = 0;
    // The oldest key event not yet taken.
    virtual std::optional<KeyEvent> take_event() = 0;
    // True when the page asks the run to end (another issue is loading).
    virtual bool stop_requested() = 0;
    // True when the last frame handed over has been painted.
    virtual bool painted() = 0;
    // A finished frame and the border colour (0xRRGGBB), to paint at the
    // next display refresh. The page copies the pixels.
    virtual void present(const RgbaImage& image, std::uint32_t border) = 0;
    // The program waits for key number `index` (from 1); `screen` is what
    // the screen says (accessible_text.h): its text, its announcement and,
    // at the menu, the page's rows.
    virtual void key_wait(int index, const ScreenInfo& screen) = 0;
    // The screen after the run blinks: `phases` are its looks in turn, the
    // first shown now, the next after `first_ns`, then one every
    // `period_ns`, round and round. Not called for a screen that does not
    // blink.
    virtual void blink(const std::vector<RgbaImage>& phases, std::uint64_t first_ns,
                       std::uint64_t period_ns) = 0;
};

// What the screen says, for the page (accessible_text.h); by default from
// the screen alone.
using Describer = std::function<ScreenInfo(const EmulatedPc&)>;

class WebHost final : public Host {
  public:
    explicit WebHost(Page& page);

    // The front end that knows the reader's state describes its screens.
    void set_describer(Describer d) { describe_ = std::move(d); }

    KeyStroke wait_key(EmulatedPc& pc) override;
    void frame_done(EmulatedPc& pc, std::uint64_t frame) override;
    // A position was opened: real time is taken up from the virtual time reached.
    void replayed(EmulatedPc& pc) override { pacer_ = host::Pacer(page_.now_ns(), pc.now_ns()); }
    // DOS standard output has nowhere to go in a page: the screen shows it.
    void write_stdout(std::string_view bytes) override { (void)bytes; }

    // After the run: keeps the final screen shown until a key asks to read
    // again (true) or the page stops the host (false).
    bool hold_final_screen(const EmulatedPc& pc);

    int key_waits() const { return waits_; }

  private:
    enum class Mode { Busy, Waiting, Holding };

    void take_events();
    void key_down(const KeyEvent& e);
    void key_up(const KeyEvent& e);
    void strike(host::PcKey key, ShiftState s);
    void take_repeats();
    // Renders the screen as it stands and hands it over if it changed.
    void show_screen(const EmulatedPc& pc, std::uint64_t frame);
    // When the text screen next looks different by blinking, if it blinks.
    std::optional<std::uint64_t> next_blink_ns(const EmulatedPc& pc, std::uint64_t frame) const;

    Page& page_;
    host::Pacer pacer_;
    host::KeyBuffer buffer_;
    host::Typematic typematic_;
    host::AltCompose compose_;
    ShiftState last_shift_;
    bool stopped_ = false;
    bool read_again_ = false;
    Mode mode_ = Mode::Busy;
    int waits_ = 0;

    RgbaImage frame_, shown_;
    bool shown_valid_ = false;
    std::uint32_t shown_border_ = 0;
    Describer describe_;
};

} // namespace korvex::web
