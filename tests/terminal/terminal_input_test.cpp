// SPDX-License-Identifier: MIT
// Terminal input: one table of byte sequences and the keystrokes they give.
#include "backends/terminal/terminal_input.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

namespace korvex::terminal {
namespace {

// Feeds raw terminal bytes to a decoder and compares the keystrokes it appends with those parsed
// from a key script. The table checks whole sequences, each with a new decoder; the last test
// keeps one decoder across many reads, so its expected list grows from step to step. A timeout
// call settles input that could still become a longer sequence.
struct Case {
    const char* what;
    std::string bytes;
    std::string keys; // key script names; "" for none
    bool then_timeout = false;
};

TEST(TerminalInput, SequencesGiveTheKeystrokesOfTheirKeys) {
    // The non-ASCII row splits its literal because a hex escape takes in every hex digit after it:
    // joined, the 1 would become part of the escape.
    const Case cases[] = {
        {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
        {"SS3 arrows (application cursor mode)", "\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
        {"arrow with a modifier counts as the arrow", "\x1b[1;5B", "Down"},
        {"navigation block", "\x1b[5~\x1b[6~\x1b[H\x1b[4~\x1b[3~",
         "PageUp PageDown Home End Delete"},
        {"function keys; F11 and F12 are not delivered", "\x1bOP\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
         "F1 F5 F10"},
        {"keypad in application mode", "\x1bOx\x1bOr\x1bOM", "KP8 KP2 KPEnter"},
        {"CR and LF are Enter", "\r\n", "Enter Enter"},
        {"digits and letters", "2aZ", "2 a Z"},
        {"Ctrl-C reaches the program as the keyboard gives it", "\x03", "Ctrl-C"},
        {"a lone Esc after the timeout", "\x1b", "Esc", true},
        {"Esc then a sequence", "\x1b\x1b[A", "Esc Up"},
        {"Alt with a letter: scan code only", "\x1bx", "key:2D:00"},
        {"unknown sequences are dropped whole", "\x1b[200~\x1b[I\x1b[?1;2c\x1bOz9", "9"},
        {"non-ASCII characters are dropped",
         "\xc5\x91"
         "1",
         "1"},
        {"Backspace as DEL or BS, and Tab", "\x7f\x08\t", "Backspace Backspace Tab"},
    };
    for (const Case& c : cases) {
        InputDecoder d;
        std::vector<KeyStroke> got;
        d.feed(c.bytes, got);
        // An Esc byte alone may be the start of a sequence, so the decoder must hold it and give
        // no key until the timeout.
        if (c.then_timeout) {
            EXPECT_TRUE(d.pending()) << c.what;
            EXPECT_TRUE(got.empty()) << c.what;
            d.timeout(got);
        }
        EXPECT_FALSE(d.pending()) << c.what;
        const auto want = parse_key_script(c.keys);
        ASSERT_TRUE(want.ok()) << c.what << ": " << want.message();
        EXPECT_EQ(got, *want) << c.what;
    }
}

TEST(TerminalInput, ASequenceSplitAcrossReadsIsOneKey) {
    InputDecoder d;
    std::vector<KeyStroke> got;
    // The first four parts make one Up, its modifier ignored, and the last two one Down.
    for (const char* part : {"\x1b", "[", "1;2", "A", "\x1bO", "B"}) d.feed(part, got);
    EXPECT_EQ(got, *parse_key_script("Up Down"));
    EXPECT_FALSE(d.pending());
    // An unfinished sequence when the timeout passes: Esc, then its bytes as typed.
    d.feed("\x1b[", got);
    // The bracket held after Esc comes out as a key of its own, with 5B, its ASCII code, as the
    // character.
    d.timeout(got);
    EXPECT_EQ(got, *parse_key_script("Up Down Esc key:1A:5B"));
}

} // namespace
} // namespace korvex::terminal
