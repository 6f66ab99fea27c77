// SPDX-License-Identifier: MIT
// What every real-time host shares (the window, the terminal, the browser):
// the keyboard as the BIOS sees it and the virtual clock paced to real time.
// A host gives it a Wall (its clock, its sleep on events, its reasons to
// end) and keeps only what is its own: its events, its screen, its keys
// that never reach the program.
//
// Keyboard. Each press becomes the keystroke the BIOS would deliver
// (bios_keyboard.h), buffered as the BIOS does (15 keystrokes), repeated by
// the typematic (typematic.h; the host's own repeats are not passed on).
// With Alt held (and not Ctrl) the keypad's digits compose a character
// code, delivered when Alt goes up. A host whose keys come already made
// (the terminal's decoder) puts them in the buffer as they are.
//
// Pacing. At each frame's end while the program is busy, keep_pace sleeps
// until real time reaches the frame's end (the display runs at 70.086 Hz of
// real time, every fade takes its real length); a host that fell behind is
// forgiven (pacer.h). While the program waits for a key, virtual time
// passes in whole frames as far as real time has (catch_up), and it has
// caught up before a key is returned (take_key). Times are nanoseconds.
#pragma once

#include "host/bios_keyboard.h"
#include "host/pacer.h"
#include "host/typematic.h"
#include "platform/pc.h"

#include <cstdint>
#include <optional>

namespace korvex::host {

// What the shared part needs of a real-time host.
class Wall {
  public:
    virtual ~Wall() = default;
    // Real time, on a steady clock.
    virtual std::uint64_t real_now() = 0;
    // Sleeps until the host has an event or about `ns` have passed, and
    // takes the events that came.
    virtual void sleep_for(std::uint64_t ns) = 0;
    // Why the run is to end, if something has asked it to (the window
    // closed, a signal, the page's stop).
    virtual std::optional<EndReason> ending() = 0;
};

class RealTime {
  public:
    // Busy: the program runs and frames are paced. Waiting: in wait_key, the
    // wait draws. Holding: the final screen is held after the run.
    enum class Mode { Busy, Waiting, Holding };

    explicit RealTime(Wall& wall);

    Mode mode() const { return mode_; }
    // Waiting (or Holding) until the scope ends, then Busy again on every way
    // out. Holding stops the typematic.
    class Scope {
      public:
        explicit Scope(Mode& mode) : mode_(mode) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() { mode_ = Mode::Busy; }

      private:
        Mode& mode_;
    };
    [[nodiscard]] Scope waiting();
    [[nodiscard]] Scope holding();

    // A press of `key` with the shift states `s`: its typematic starts and
    // it is struck once. Ignored while the final screen is held.
    void press(PcKey key, ShiftState s);
    // A release of `key` (if the host knows it as a PC key): its repeat
    // stops. Releasing Alt delivers a composed code, but while holding.
    void release(std::optional<PcKey> key, bool alt);
    // The repeats due by now, struck with the shift states `s`.
    void take_repeats(ShiftState s);
    // The key's repeat stops (focus lost).
    void stop_repeat() { typematic_.stop(); }
    // When the next repeat is due (real time), if a key is held.
    std::optional<std::uint64_t> next_repeat() const { return typematic_.next_due(); }
    // A keystroke made by the host itself, into the buffer (dropped if full).
    void push(KeyStroke k) { buffer_.push(k); }
    bool keys_waiting() const { return !buffer_.empty(); }
    // The oldest buffered keystroke as it stands, for a host that looks at
    // keys itself (no catch-up of virtual time).
    std::optional<KeyStroke> pop_key() { return buffer_.pop(); }

    // At a frame's end while busy: sleeps while the program runs ahead of
    // real time. False if the run is to end: then the PC has been asked to
    // end it.
    bool keep_pace(EmulatedPc& pc);
    // In a wait: virtual time passes in whole frames as far as real time
    // has. Returns the virtual time that matches now.
    std::uint64_t catch_up(EmulatedPc& pc);
    // In a wait: the oldest buffered keystroke, virtual time caught up with
    // real time first.
    std::optional<KeyStroke> take_key(EmulatedPc& pc);
    // Keys were replayed before the host saw any (a position opened): real
    // time is taken up from the virtual time now reached.
    void replayed(const EmulatedPc& pc) { pacer_ = Pacer(wall_.real_now(), pc.now_ns()); }
    // A new run on the same host: the keys buffered, held or being composed
    // are dropped, and real time is taken up from virtual time 0.
    void restart();

  private:
    void strike(PcKey key, ShiftState s);

    Wall& wall_;
    Pacer pacer_;
    KeyBuffer buffer_;
    Typematic typematic_;
    AltCompose compose_;
    Mode mode_ = Mode::Busy;
};

} // namespace korvex::host
