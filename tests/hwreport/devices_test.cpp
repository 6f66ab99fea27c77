// SPDX-License-Identifier: MIT
// The emulated sound cards on the port bus, driven port by port.
#include "support/harness.h"

#include "platform/devices/gravis.h"
#include "platform/devices/sound_blaster.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Plays short exchanges with an emulated Sound Blaster and an emulated Gravis card by reading and
// writing I/O ports. HardwareConfig fixes the base address of a card, and a port is that base plus
// an offset, so 246h is offset 6 of a card at 240h. A card keeps its state from line to line, so
// the order of the accesses is part of what is checked. Some of that state is read straight from
// the device object that device_for returns.
TEST(SoundBlasterDsp, AnswersTheResetHandshakeAtItsOwnBaseOnly) {
    HardwareConfig config;
    config.sb_base = 0x240;
    Machine m("", config);
    EmulatedPc& pc = m.pc;
    EXPECT_EQ(pc.in8(0x24E) & 0x80, 0) << "nothing waiting before a reset";
    pc.out8(0x246, 0x00); // a release without a reset first does nothing
    EXPECT_EQ(pc.in8(0x24E) & 0x80, 0);
    pc.out8(0x246, 0x01);
    pc.out8(0x24C, 0xE1); // ignored while in reset
    EXPECT_EQ(pc.in8(0x24E) & 0x80, 0);
    pc.out8(0x246, 0x00);
    EXPECT_EQ(pc.in8(0x24E) & 0x80, 0x80);
    EXPECT_EQ(pc.in8(0x24A), 0xAA);
    EXPECT_EQ(pc.in8(0x24A), 0xAA) << "with nothing waiting, the last byte again";
    EXPECT_EQ(pc.in8(0x24E) & 0x80, 0);
    EXPECT_EQ(pc.in8(0x24C) & 0x80, 0) << "always ready for a command";
    pc.out8(0x24C, 0xE1);
    EXPECT_EQ(pc.in8(0x24A), 0x02);
    EXPECT_EQ(pc.in8(0x24A), 0x01);
    pc.out8(0x24C, 0xD1);
    EXPECT_TRUE(dynamic_cast<SoundBlasterDsp*>(pc.device_for(0x24C))->speaker_on());
    pc.out8(0x226, 0x01);
    pc.out8(0x226, 0x00);
    EXPECT_EQ(pc.in8(0x22A), 0xFF) << "nothing answers at 220h";
}

TEST(GravisGf1, DramHoldsDataOnlyOutOfResetAndKeepsItThroughReset) {
    HardwareConfig config;
    config.gus_base = 0x250;
    Machine m("", config);
    EmulatedPc& pc = m.pc;
    auto select = [&](std::uint8_t reg) { pc.out8(0x353, reg); };
    // A DRAM address has 20 bits and goes out in two parts: for F1234h, register 43h takes 1234h
    // as a word and register 44h takes 0Fh as a byte.
    auto address = [&](std::uint32_t a) {
        select(0x43);
        pc.out16(0x354, static_cast<std::uint16_t>(a));
        select(0x44);
        pc.out8(0x355, static_cast<std::uint8_t>(a >> 16));
    };
    auto reset = [&](std::uint8_t v) {
        select(0x4C);
        pc.out8(0x355, v);
    };
    auto* gus = dynamic_cast<GravisGf1*>(pc.device_for(0x357));
    ASSERT_NE(gus, nullptr);
    EXPECT_TRUE(gus->in_reset()) << "powers up in reset";

    address(0x01234);
    pc.out8(0x357, 0x11);
    EXPECT_EQ(pc.in8(0x357), 0xFF);
    EXPECT_EQ(gus->dram(0x01234), 0x00) << "a write in reset is lost";

    reset(0x01);
    // No address is sent here: the one set during the reset is still held, so 22h lands at 01234h.
    pc.out8(0x357, 0x22);
    // Both addresses end in 1234h, so a card that dropped the upper four bits would overwrite the
    // 22h with 33h.
    address(0xF1234);
    pc.out8(0x357, 0x33);
    EXPECT_EQ(gus->dram_address(), 0xF1234u);
    address(0x01234);
    EXPECT_EQ(pc.in8(0x357), 0x22) << "all 20 address bits count";

    reset(0x00);
    EXPECT_EQ(pc.in8(0x357), 0xFF);
    reset(0x01);
    EXPECT_EQ(pc.in8(0x357), 0x22) << "kept through the reset";

    // Byte-wise writes of a 16-bit register, read back.
    select(0x43);
    // The high part is still 0 from the last address, so these two bytes, the low one first, give
    // 05678h.
    pc.out8(0x354, 0x78);
    pc.out8(0x355, 0x56);
    EXPECT_EQ(pc.in8(0x354), 0x78);
    EXPECT_EQ(pc.in8(0x355), 0x56);
    EXPECT_EQ(gus->dram_address(), 0x05678u);
    EXPECT_EQ(pc.in8(0x367), 0xFF) << "nothing at another base";
}

TEST(Devices, OnlyTheConfiguredCardsAreOnTheBus) {
    Machine none;
    EXPECT_EQ(none.pc.device_for(0x22A), nullptr);
    EXPECT_EQ(none.pc.device_for(0x347), nullptr);
    HardwareConfig both;
    both.sb_base = 0x220;
    both.gus_base = 0x240;
    Machine m("", both);
    EXPECT_NE(dynamic_cast<SoundBlasterDsp*>(m.pc.device_for(0x22A)), nullptr);
    EXPECT_NE(dynamic_cast<GravisGf1*>(m.pc.device_for(0x347)), nullptr);
    EXPECT_EQ(m.pc.device_for(0x300), nullptr);
}

} // namespace
} // namespace korvex::test
