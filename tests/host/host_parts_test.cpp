// SPDX-License-Identifier: MIT
// The host layer the front ends share: the BIOS keyboard, the
// typematic, the layout, the terminal dump, screenshot names, the pacer, the
// real-time hosts' keyboard and pacing.
#include "host/ansi_screen.h"
#include "host/bios_keyboard.h"
#include "host/capture.h"
#include "host/geometry.h"
#include "host/pacer.h"
#include "host/real_time.h"
#include "host/typematic.h"
#include "platform/keys.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvex::host {
namespace {

// Tests the host parts one by one on made-up input, then joined in RealTime. Table-driven cases
// turn PC keys and shift states into BIOS keystrokes, and further tests cover the Alt compose, the
// key buffer and the repeat of held keys. The layout, the text dump and the capture paths are
// checked as plain results of their arguments. No test waits on a real clock: times are passed in
// as nanoseconds, or come from a StepWall that moves only when it is told to sleep or the test
// sets it.
constexpr ShiftState NONE{};
constexpr ShiftState SHIFT{.shift = true};
constexpr ShiftState CTRL{.ctrl = true};
constexpr ShiftState ALT{.alt = true};
constexpr ShiftState NUM{.num_lock = true};
constexpr ShiftState NUM_SHIFT{.shift = true, .num_lock = true};
constexpr ShiftState CAPS{.caps_lock = true};
constexpr ShiftState CAPS_SHIFT{.shift = true, .caps_lock = true};

// The flag tells apart keys that share a make code: {0x48} is the keypad's 8, grey(0x48) the
// separate Up key.
constexpr PcKey grey(std::uint8_t make) {
    return {make, true};
}

// A keystroke is a scan code and a character; an empty expected means that the key delivers
// nothing at all, which differs from a character of 0.
struct StrokeCase {
    const char* what;
    PcKey key;
    ShiftState state;
    std::optional<KeyStroke> expected;
};

// Some keys change their scan code with the shift state: F1 is 3Bh alone, 54h with Shift and 5Eh
// with Ctrl, and Alt+2 gives 79h where the key's make code is 03h. On the keypad Shift reverses
// NumLock, so 8 comes from either one alone and Up from both or neither.
const StrokeCase STROKES[] = {
    {"a", {0x1E}, NONE, KeyStroke{0x1E, 'a'}},
    {"Shift+a", {0x1E}, SHIFT, KeyStroke{0x1E, 'A'}},
    {"CapsLock a", {0x1E}, CAPS, KeyStroke{0x1E, 'A'}},
    {"CapsLock Shift+a", {0x1E}, CAPS_SHIFT, KeyStroke{0x1E, 'a'}},
    {"CapsLock leaves digits", {0x02}, CAPS, KeyStroke{0x02, '1'}},
    {"Ctrl+c", {0x2E}, CTRL, KeyStroke{0x2E, 0x03}},
    {"Alt+x", {0x2D}, ALT, KeyStroke{0x2D, 0x00}},
    {"2", {0x03}, NONE, KeyStroke{0x03, '2'}},
    {"Shift+2", {0x03}, SHIFT, KeyStroke{0x03, '@'}},
    {"Ctrl+2 is NUL", {0x03}, CTRL, KeyStroke{0x03, 0x00}},
    {"Alt+2", {0x03}, ALT, KeyStroke{0x79, 0x00}},
    {"Ctrl+1 gives nothing", {0x02}, CTRL, std::nullopt},
    {"Shift+=", {0x0D}, SHIFT, KeyStroke{0x0D, '+'}},
    {"Ctrl+[", {0x1A}, CTRL, KeyStroke{0x1A, 0x1B}},
    {"Enter", {0x1C}, NONE, KeyStroke{0x1C, 0x0D}},
    {"Ctrl+Enter", {0x1C}, CTRL, KeyStroke{0x1C, 0x0A}},
    {"keypad Enter", grey(0x1C), NONE, KeyStroke{0x1C, 0x0D}},
    {"Esc", {0x01}, NONE, KeyStroke{0x01, 0x1B}},
    {"Alt+Esc is enhanced only", {0x01}, ALT, std::nullopt},
    {"Backspace", {0x0E}, NONE, KeyStroke{0x0E, 0x08}},
    {"Ctrl+Backspace", {0x0E}, CTRL, KeyStroke{0x0E, 0x7F}},
    {"Shift+Tab", {0x0F}, SHIFT, KeyStroke{0x0F, 0x00}},
    {"Space with Alt", {0x39}, ALT, KeyStroke{0x39, 0x20}},
    {"grey Up", grey(0x48), NONE, KeyStroke{0x48, 0x00}},
    {"grey Up ignores NumLock", grey(0x48), NUM, KeyStroke{0x48, 0x00}},
    {"Shift+grey Up", grey(0x48), SHIFT, KeyStroke{0x48, 0x00}},
    {"keypad 8 without NumLock", {0x48}, NONE, KeyStroke{0x48, 0x00}},
    {"keypad 8 with NumLock", {0x48}, NUM, KeyStroke{0x48, '8'}},
    {"keypad 8, NumLock and Shift", {0x48}, NUM_SHIFT, KeyStroke{0x48, 0x00}},
    {"keypad 8, Shift alone", {0x48}, SHIFT, KeyStroke{0x48, '8'}},
    {"keypad 5 without NumLock", {0x4C}, NONE, std::nullopt},
    {"keypad 5 with NumLock", {0x4C}, NUM, KeyStroke{0x4C, '5'}},
    {"keypad . with NumLock", {0x53}, NUM, KeyStroke{0x53, '.'}},
    {"grey Delete", grey(0x53), NUM, KeyStroke{0x53, 0x00}},
    {"Ctrl+grey Home", grey(0x47), CTRL, KeyStroke{0x77, 0x00}},
    {"Ctrl+keypad PgUp", {0x49}, CTRL, KeyStroke{0x84, 0x00}},
    {"Ctrl+grey Up is enhanced only", grey(0x48), CTRL, std::nullopt},
    {"Alt+grey Left is enhanced only", grey(0x4B), ALT, std::nullopt},
    {"keypad /", grey(0x35), NONE, KeyStroke{0x35, '/'}},
    {"keypad *", {0x37}, NONE, KeyStroke{0x37, '*'}},
    {"keypad -", {0x4A}, NUM, KeyStroke{0x4A, '-'}},
    {"F1", {0x3B}, NONE, KeyStroke{0x3B, 0x00}},
    {"Shift+F1", {0x3B}, SHIFT, KeyStroke{0x54, 0x00}},
    {"Ctrl+F1", {0x3B}, CTRL, KeyStroke{0x5E, 0x00}},
    {"Alt+F10", {0x44}, ALT, KeyStroke{0x71, 0x00}},
    {"F11 is enhanced only", {0x57}, NONE, std::nullopt},
    {"Shift alone", {0x2A}, SHIFT, std::nullopt},
    {"Ctrl alone", {0x1D}, CTRL, std::nullopt},
    {"right Alt alone", grey(0x38), ALT, std::nullopt},
    {"NumLock", {0x45}, NONE, std::nullopt},
    {"Ctrl+Break", PAUSE_KEY, CTRL, KeyStroke{0x00, 0x00}},
    {"Pause", PAUSE_KEY, NONE, std::nullopt},
};

TEST(BiosKeyboard, DeliversWhatFunction00hDelivers) {
    for (const auto& c : STROKES) EXPECT_EQ(bios_keystroke(c.key, c.state), c.expected) << c.what;
}

// Typing a key in the window gives what the key script's name for it gives.
TEST(BiosKeyboard, AgreesWithTheKeyScriptNames) {
    struct Named {
        const char* name;
        PcKey key;
        ShiftState state;
    };
    // The keypad's digits are listed with NumLock on, since without it the same keys move the
    // cursor. Letters show the shift state in the name itself: q is unshifted, Q needs SHIFT.
    const Named named[] = {
        {"Up", grey(0x48), NONE},     {"Down", grey(0x50), NONE},   {"Left", grey(0x4B), NONE},
        {"Right", grey(0x4D), NONE},  {"Enter", {0x1C}, NONE},      {"KPEnter", grey(0x1C), NONE},
        {"Esc", {0x01}, NONE},        {"Space", {0x39}, NONE},      {"Tab", {0x0F}, NONE},
        {"Backspace", {0x0E}, NONE},  {"PageUp", grey(0x49), NONE}, {"PageDown", grey(0x51), NONE},
        {"Home", grey(0x47), NONE},   {"End", grey(0x4F), NONE},    {"Insert", grey(0x52), NONE},
        {"Delete", grey(0x53), NONE}, {"F1", {0x3B}, NONE},         {"F10", {0x44}, NONE},
        {"KP0", {0x52}, NUM},         {"KP5", {0x4C}, NUM},         {"KP9", {0x49}, NUM},
        {"KP.", {0x53}, NUM},         {"KP+", {0x4E}, NUM},         {"KP-", {0x4A}, NUM},
        {"KP*", {0x37}, NUM},         {"KP/", grey(0x35), NUM},     {"Ctrl-C", {0x2E}, CTRL},
        {"0", {0x0B}, NONE},          {"3", {0x04}, NONE},          {"q", {0x10}, NONE},
        {"Q", {0x10}, SHIFT},         {"m", {0x32}, NONE},
    };
    for (const auto& n : named) {
        const auto scripted = key_by_name(n.name);
        // An unknown name stops the test here. Otherwise a name without a keystroke could match a
        // key that delivers nothing, and the comparison would pass without proving anything.
        ASSERT_TRUE(scripted) << n.name;
        EXPECT_EQ(bios_keystroke(n.key, n.state), scripted) << n.name;
    }
}

TEST(BiosKeyboard, AltKeypadComposesOnRelease) {
    struct Case {
        std::vector<int> digits;
        std::optional<KeyStroke> expected;
    };
    // Each digit multiplies the code by ten and adds itself, so 6 then 5 is 65, the letter A. 321
    // less 256 is 65 again. The scan code is 0, as no single key made the character.
    const Case cases[] = {
        {{6, 5}, KeyStroke{0x00, 'A'}},
        {{3, 2, 1}, KeyStroke{0x00, 'A'}}, // 321 modulo 256
        {{2, 5, 6}, std::nullopt},         // 0 is not delivered
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        AltCompose compose;
        for (int d : c.digits) compose.digit(d);
        EXPECT_EQ(compose.release(), c.expected) << c.digits.size() << " digits";
        // The first release clears the digits, so the next Alt starts from nothing.
        EXPECT_EQ(compose.release(), std::nullopt) << "a second release composes nothing";
    }
    // A keypad key counts as a digit by its make code alone, with no regard to NumLock. The
    // keypad's point and the grey keys that share codes with digits are refused.
    EXPECT_EQ(keypad_digit({0x47}), 7);
    EXPECT_EQ(keypad_digit({0x52}), 0);
    EXPECT_EQ(keypad_digit({0x53}), std::nullopt);
    EXPECT_EQ(keypad_digit(grey(0x47)), std::nullopt) << "grey Home is no digit";
}

TEST(BiosKeyboard, BufferHoldsFifteenInOrder) {
    KeyBuffer b;
    // The sixteenth push, i = 15, is refused and leaves the queue as it was: the pops below give 0
    // to 14 in order and then nothing. The keystroke {0, 0} counts as a real entry.
    for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(b.push({i, i}), i < 15);
    EXPECT_EQ(b.size(), 15u);
    for (std::uint8_t i = 0; i < 15; ++i) EXPECT_EQ(b.pop(), (KeyStroke{i, i}));
    EXPECT_EQ(b.pop(), std::nullopt);
    EXPECT_TRUE(b.push({1, 1})); // wraps round
    EXPECT_EQ(b.pop(), (KeyStroke{1, 1}));
}

// Steps the clock from 0 to until, both included, 1 ms at a time by default, and drains every
// repeat due at each step.
int repeats_until(Typematic& t, std::uint64_t until, std::uint64_t step = 1'000'000) {
    int n = 0;
    for (std::uint64_t now = 0; now <= until; now += step)
        while (t.take_due(now)) ++n;
    return n;
}

TEST(Typematic, RepeatsAfterHalfASecondAboutTenTimesASecond) {
    Typematic t;
    const PcKey down = grey(0x50);
    t.press(down, 0);
    // The delay is inclusive: nothing a nanosecond before it, one repeat exactly on it. Asking
    // again at the same time gives nothing, because taking a repeat moves the next one on by a
    // period.
    EXPECT_FALSE(t.take_due(Typematic::DELAY_NS - 1));
    EXPECT_TRUE(t.take_due(Typematic::DELAY_NS));
    EXPECT_FALSE(t.take_due(Typematic::DELAY_NS));
    Typematic held;
    // The first repeat comes at 0.5 s and the eleventh ten periods later, at about 1.417 s. A
    // twelfth would fall at about 1.509 s, past the end.
    held.press(down, 0);
    // Held 1.5 s: repeats at 0.5 s and every 1/10.9 s after, 11 in all.
    EXPECT_EQ(repeats_until(held, 1'500'000'000), 11);
    // Late polling catches up with every repeat that fell due.
    Typematic late;
    late.press(down, 0);
    int n = 0;
    while (late.take_due(1'500'000'000)) ++n;
    EXPECT_EQ(n, 11);
}

TEST(Typematic, OnlyTheLastKeyPressedRepeats) {
    Typematic t;
    const PcKey a{0x1E}, b{0x30};
    t.press(a, 0);
    t.press(b, 100'000'000);
    EXPECT_EQ(t.held(), b);
    t.release(a); // releasing the earlier key leaves b repeating
    EXPECT_EQ(t.held(), b);
    // The delay counts from the press of b at 100 ms, not from that of a: 100 + 500 = 600 ms.
    EXPECT_EQ(t.next_due(), 600'000'000u);
    t.release(b);
    EXPECT_EQ(t.held(), std::nullopt);
    EXPECT_FALSE(t.take_due(10'000'000'000));
}

TEST(Geometry, FitsThePictureSharplyWithItsProportions) {
    // With square pixels the picture keeps 640 to 400, a ratio of 1.6; without them it is
    // stretched to 4:3.
    struct Case {
        int w, h;
        bool square;
    };
    // Besides common window and screen sizes there are a tall and a wide window, which bound the
    // picture on different sides, and a window of a single pixel.
    const Case cases[] = {{656, 497, false},   {1312, 828, true},  {640, 400, true},
                          {1920, 1080, false}, {1920, 1080, true}, {3840, 2160, false},
                          {300, 700, false},   {1, 1, true},       {2000, 500, false}};
    for (const auto& c : cases) {
        const Layout l = fit_picture(c.w, c.h, c.square);
        const Rect& p = l.picture;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.square ? " square" : " 4:3"));
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.w, c.w);
        EXPECT_LE(p.y + p.h, c.h);
        // Twice the left margin plus the width may miss the window's width by one, because an odd
        // remainder cannot be split evenly.
        EXPECT_LE(std::abs(2 * p.x + p.w - c.w), 1) << "centred";
        EXPECT_LE(std::abs(2 * p.y + p.h - c.h), 1) << "centred";
        // In a tiny picture rounding to whole pixels outweighs the ratio, so it is not checked
        // there.
        if (p.w > 20) {
            EXPECT_NEAR(double(p.w) / p.h, c.square ? 1.6 : 4.0 / 3, 0.02);
        }
        // The nearest-neighbour pass is the smallest whole multiple that covers the picture.
        EXPECT_GE(PICTURE_W * l.upscale_x, p.w);
        // One multiple less must fall short of the picture. At 640x480 the height needs 2, since
        // 400 is less than 480 and 800 covers it, while the width needs only 1.
        EXPECT_LT(PICTURE_W * (l.upscale_x - 1), p.w);
        EXPECT_GE(PICTURE_H * l.upscale_y, p.h);
        EXPECT_LT(PICTURE_H * (l.upscale_y - 1), p.h);
        // Smoothing is for the remainder: a picture that is an exact multiple both ways stays
        // unsmoothed.
        EXPECT_EQ(l.smoothed, p.w != PICTURE_W * l.upscale_x || p.h != PICTURE_H * l.upscale_y);
    }
    // The starting sizes: exact at whole scales, with the overscan border round.
    EXPECT_EQ(fit_picture(1312, 828, true), (Layout{{16, 14, 1280, 800}, 2, 2, false}));
    // The height leaves 497 - 480 = 17 rows, so 8 go above and 9 below. 480 is no multiple of 400,
    // hence the smoothing.
    EXPECT_EQ(fit_picture(656, 497, false), (Layout{{8, 8, 640, 480}, 1, 2, true}));
    // A picture of 1280x960 at scale 2, with 32 columns and 34 rows of border in all.
    EXPECT_EQ(framed_size(2, false), (Rect{0, 0, 1312, 994}));
    // Scale 2 needs 1312x994 and fits; at scale 3 the picture alone would be 1920 wide.
    EXPECT_EQ(largest_whole_scale(1584, 1152, false), 2);
    EXPECT_EQ(largest_whole_scale(600, 300, true), 1) << "never below 1";
}

TEST(AnsiScreen, PrintsCharactersAndColoursDownToTheCursor) {
    VgaState vga;
    // A cell is two bytes, the character and then its attribute, in rows of 80 cells.
    auto put = [&](int row, int col, std::uint8_t ch, std::uint8_t attr) {
        vga.text[(row * 80 + col) * 2] = ch;
        vga.text[(row * 80 + col) * 2 + 1] = attr;
    };
    put(0, 0, 'H', 0x07);
    put(0, 1, 0x82, 0x07); // é
    put(1, 0, 0xC9, 0x1E); // ╔ yellow on blue
    put(1, 1, 0xCD, 0x1E); // ═
    put(1, 2, ' ', 0x04);  // a red blank on black: not visible
    put(2, 3, ' ', 0x40);  // a blank on red: visible
    put(3, 0, '*', 0x8C);  // blinking light red
    vga.cursor_row = 6;
    vga.cursor_column = 0;
    // An attribute holds the background in its high half and the foreground in its low half. VGA
    // and ANSI number red and blue the other way round, so 1Eh becomes 93 on 44 and 40h becomes 30
    // on 41. In 8Ch the top bit is the blink, written as 5, and leaves 91 on 40. Cells in 07h need
    // no escape at all.
    const std::string rows = "Hé\n"
                             "\x1b[0;93;44m╔═\x1b[0m\n"
                             "   \x1b[0;30;41m \x1b[0m\n"
                             "\x1b[0;91;40;5m*\x1b[0m\n";
    // With the cursor on row 6, rows 0 to 5 are printed: the four with something on them and two
    // empty lines.
    EXPECT_EQ(ansi_text_screen(vga), rows + "\n\n") << "down to the row above the cursor";
    vga.cursor_row = 100; // hidden: only the rows with something on them
    EXPECT_EQ(ansi_text_screen(vga), rows);
    // What the font draws; code page 437's pictures where it names nothing.
    const std::pair<std::uint8_t, const char*> chars[] = {
        {0x00, " "}, {'A', "A"},  {0xB0, "░"}, {0xC9, "╔"}, {0x93, "ő"}, {0x01, "⬆"},
        {0x0A, "◙"}, {0x0D, "♪"}, {0x06, "♠"}, {0x7F, " "}, {0xFF, " "},
    };
    // 93h shows that the font goes first: it gives ő, where code page 437 has ô.
    for (const auto& [byte, utf8] : chars) EXPECT_EQ(screen_char_utf8(byte), utf8) << int(byte);
}

TEST(AnsiScreen, PlainAndNarrowTerminals) {
    VgaState vga;
    auto put = [&](int row, int col, std::uint8_t c, std::uint8_t a) {
        vga.text[(row * 80 + col) * 2] = c;
        vga.text[(row * 80 + col) * 2 + 1] = a;
    };
    for (int c = 0; c < 80; ++c) put(0, c, static_cast<std::uint8_t>('0' + c % 10), 0x1E);
    put(1, 2, 0xC9, 0x1E); // ╔ yellow on blue
    put(1, 3, ' ', 0x40);  // a blank on red: visible only in colour
    vga.cursor_row = 100;
    const std::string digits = "01234567890123456789012345678901234567890123456789"
                               "012345678901234567890123456789";
    // Without colour the red blank at the end of the second row has nothing to show and is trimmed
    // with the other trailing blanks.
    EXPECT_EQ(ansi_text_screen(vga, {false, 80}), digits + "\n  ╔\n");
    EXPECT_EQ(ansi_text_screen(vga, {false, 12}), digits.substr(0, 12) + "\n  ╔\n")
        << "each row cut at the terminal's width";
    // At three columns the second row ends with the ╔ in column 2; the red blank in column 3 is
    // cut off.
    EXPECT_EQ(ansi_text_screen(vga, {true, 3}),
              "\x1b[0;93;44m012\x1b[0m\n  \x1b[0;93;44m╔\x1b[0m\n");

    struct Case {
        const char *no_color, *term;
        int terminal_columns;
        const char* columns_env;
        bool colour;
        int columns;
    };
    // The terminal's own width goes before the environment's, so 40 beats 60, and 0 means that it
    // is unknown. The width never exceeds the screen's 80 columns, and a value such as 6x that is
    // not a number falls back to 80. A dumb terminal gets no colour, but a missing terminal name
    // does not turn it off.
    const Case cases[] = {
        {nullptr, "xterm", 120, nullptr, true, 80}, {"", "xterm", 0, nullptr, true, 80},
        {"1", "xterm", 0, nullptr, false, 80},      {nullptr, "dumb", 60, nullptr, false, 60},
        {nullptr, nullptr, 0, "60", true, 60},      {nullptr, "xterm", 40, "60", true, 40},
        {nullptr, "xterm", 0, "6x", true, 80},      {nullptr, "xterm", 0, "99999", true, 80},
    };
    for (const Case& c : cases) {
        const TerminalStyle t =
            terminal_style(c.no_color, c.term, c.terminal_columns, c.columns_env);
        // Streaming a null character pointer is undefined, so the missing values are shown as a
        // dash.
        EXPECT_EQ(t.colour, c.colour)
            << (c.no_color ? c.no_color : "-") << " " << (c.term ? c.term : "-");
        EXPECT_EQ(t.columns, c.columns)
            << c.terminal_columns << " " << (c.columns_env ? c.columns_env : "-");
    }
}

TEST(Capture, TheDefaultFolderIsKorvexInThePicturesFolder) {
    const auto dir = test::scratch_dir("capture-default");
    const auto home = dir / "home";
    std::filesystem::create_directories(home / ".config");
    const auto config = dir / "config";
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(config / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pictures\"\n";
    const std::string h = home.string(), c = config.string();
    // The arguments are the pictures folder, the config folder and the home folder. An absolute
    // pictures folder wins over both user-dirs files.
    EXPECT_EQ(default_capture_dir("/data/pics", c.c_str(), h.c_str()), "/data/pics/Korvex");
    // A relative pictures folder is passed over for the entry in the config folder's file, with
    // $HOME filled in from the third argument.
    EXPECT_EQ(default_capture_dir("relative", c.c_str(), h.c_str()), home / "Bilder" / "Korvex");
    // With no config folder given, the file in .config under the home folder is read.
    EXPECT_EQ(default_capture_dir(nullptr, nullptr, h.c_str()), "/srv/pictures/Korvex");
    // Where the config folder has no such file, the default is Pictures under the home folder; the
    // file in .config is not tried.
    EXPECT_EQ(default_capture_dir(nullptr, (dir / "none").c_str(), h.c_str()),
              home / "Pictures" / "Korvex");
    EXPECT_EQ(default_capture_dir(nullptr, nullptr, nullptr),
              std::filesystem::current_path() / "Korvex");
}

TEST(Capture, NumbersFollowTheHighestThere) {
    const auto dir = test::scratch_dir("window-capture");
    // A folder that does not exist counts as an empty one, so numbering starts at 1.
    EXPECT_EQ(next_capture_path(dir / "missing").filename(), "korvex-0001.png");
    EXPECT_EQ(next_capture_path(dir).filename(), "korvex-0001.png");
    // Only the first two names count. The others have too few digits, a letter among them, another
    // extension or another prefix.
    for (const char* name : {"korvex-0001.png", "korvex-0007.png", "korvex-12.png",
                             "korvex-00x9.png", "korvex-0099.txt", "other-0050.png"})
        std::ofstream(dir / name) << "x";
    // One more than the highest number, 7; the gap from 2 to 6 is not filled.
    EXPECT_EQ(next_capture_path(dir).filename(), "korvex-0008.png");
    // Four digits are the least, not the most, so numbering can go on past 9999.
    EXPECT_EQ(capture_number("korvex-12345.png"), 12345);
    // 0 stands for a name without a number, which is why captures start at 1.
    EXPECT_EQ(capture_number("korvex-.png"), 0);
    // Recordings are numbered on their own, whatever the screenshots' numbers.
    EXPECT_EQ(next_capture_path(dir, ".gif").filename(), "korvex-0001.gif");
    std::ofstream(dir / "korvex-0003.gif") << "x";
    EXPECT_EQ(next_capture_path(dir, ".gif").filename(), "korvex-0004.gif");
    EXPECT_EQ(next_capture_path(dir).filename(), "korvex-0008.png");
}

TEST(Pacer, FollowsRealTimeAndForgivesOnlyLongLags) {
    constexpr std::uint64_t MS = 1'000'000;
    // Real time 1000 ms is tied to virtual time 0, so real 1250 ms means virtual 250 ms.
    Pacer p(1000 * MS, 0);
    EXPECT_EQ(p.virtual_at(1250 * MS), 250 * MS);
    EXPECT_EQ(p.lead(300 * MS, 1250 * MS), 50 * MS) << "ahead: the backend sleeps 50 ms";
    EXPECT_FALSE(p.forgive_lag(200 * MS, 1250 * MS)) << "50 ms behind: catch up";
    // Forgiving ties virtual 100 ms to real 1250 ms. The lead is then 0, and 14 ms of real time
    // later virtual time stands at 114 ms.
    EXPECT_TRUE(p.forgive_lag(100 * MS, 1250 * MS)) << "150 ms behind: move on from here";
    EXPECT_EQ(p.lead(100 * MS, 1250 * MS), 0);
    EXPECT_EQ(p.virtual_at(1264 * MS), 114 * MS);
}

// A host's clock that moves only when the shared part sleeps.
struct StepWall : Wall {
    std::uint64_t now = 0;
    std::vector<std::uint64_t> sleeps;
    std::optional<EndReason> end;
    std::uint64_t real_now() override { return now; }
    // Moves the clock by exactly the time asked for and records it, so a test can check both the
    // number of sleeps and their length.
    void sleep_for(std::uint64_t ns) override {
        sleeps.push_back(ns);
        now += ns;
    }
    std::optional<EndReason> ending() override { return end; }
};

TEST(RealTime, SleepsWhileAheadAndCatchesUpBeforeAKeyIsReturned) {
    constexpr std::uint64_t MS = 1'000'000;
    test::Machine m;
    StepWall wall;
    RealTime rt(wall);

    // Busy and three frames ahead of real time: one sleep to the frame's end.
    m.pc.advance(3 * cost::FRAME_NS);
    EXPECT_TRUE(rt.keep_pace(m.pc));
    EXPECT_EQ(wall.sleeps, std::vector<std::uint64_t>{3 * cost::FRAME_NS});
    wall.sleeps.clear();
    // Real time is now half a millisecond past virtual time.
    wall.now += MS / 2; // less than a millisecond behind: no sleep
    EXPECT_TRUE(rt.keep_pace(m.pc));
    EXPECT_TRUE(wall.sleeps.empty());

    // A wait: a key struck while real time ran five frames on comes back
    // with virtual time moved on in whole frames first.
    {
        // The mode lasts as long as this object: the end of the block puts the host back to Busy.
        const auto waiting = rt.waiting();
        EXPECT_EQ(rt.mode(), RealTime::Mode::Waiting);
        EXPECT_EQ(rt.take_key(m.pc), std::nullopt);
        rt.press(grey(0x50), NONE);
        // The stroke is queued at the press, so a release before it is taken does not lose it.
        rt.release(grey(0x50), false);
        wall.now = 8 * cost::FRAME_NS + 2 * MS;
        EXPECT_EQ(rt.take_key(m.pc), (KeyStroke{0x50, 0x00}));
        // Virtual time goes from frame 3 to frame 8; the 2 ms of a frame not yet complete are left
        // out.
        EXPECT_EQ(m.pc.now_ns(), 8 * cost::FRAME_NS);
    }
    EXPECT_EQ(rt.mode(), RealTime::Mode::Busy);

    // Alt with keypad digits composes a code, delivered on Alt's release;
    // held keys repeat at the typematic's times; nothing is struck while the
    // final screen is held.
    rt.press({0x4D}, ALT);
    // The keypad's 6 and 5 are held back as digits of a code, so no key is waiting until Alt goes
    // up.
    rt.press({0x4C}, ALT);
    EXPECT_FALSE(rt.keys_waiting());
    rt.release(std::nullopt, true);
    EXPECT_EQ(rt.take_key(m.pc), (KeyStroke{0x00, 'A'}));
    rt.press({0x1E}, NONE);
    // Long enough for two repeats, one after the delay and one a period later. With the press
    // itself that makes three strokes of a.
    wall.now += Typematic::DELAY_NS + Typematic::PERIOD_NS;
    rt.take_repeats(NONE);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rt.take_key(m.pc), (KeyStroke{0x1E, 'a'})) << i;
    EXPECT_EQ(rt.take_key(m.pc), std::nullopt);
    {
        // The a key was never released, so without the hold its next repeat would still be due.
        const auto holding = rt.holding();
        EXPECT_EQ(rt.next_repeat(), std::nullopt) << "holding stops the repeat";
        rt.press({0x1E}, NONE);
        EXPECT_FALSE(rt.keys_waiting());
    }

    // Asked to end while ahead: no sleep, and the PC ends the run.
    m.pc.advance(10 * cost::FRAME_NS);
    wall.end = EndReason::Closed;
    wall.sleeps.clear();
    // The false result alone ends nothing: the exception comes from the PC at its next wait for
    // the retrace, which unwinds the run from there.
    EXPECT_FALSE(rt.keep_pace(m.pc));
    EXPECT_TRUE(wall.sleeps.empty());
    EXPECT_THROW(m.pc.wait_retrace(), RunEnded);
}

} // namespace
} // namespace korvex::host
