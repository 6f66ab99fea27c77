// SPDX-License-Identifier: MIT
// The emulated hardware's port devices, plugged in as the hardware list says.
#include "platform/devices/gravis.h"
#include "platform/devices/sound_blaster.h"
#include "platform/pc.h"

namespace korvex {

void install_devices(EmulatedPc& pc, const HardwareConfig& config) {
    if (config.sb_base) pc.attach(std::make_unique<SoundBlasterDsp>(*config.sb_base));
    if (config.gus_base) pc.attach(std::make_unique<GravisGf1>(*config.gus_base));
}

} // namespace korvex
