#include "platform/pc.h"

namespace korvex {

// The sound cards are added as their emulations land; until then a PC has
// none, whatever the configuration asks for.
void install_devices(EmulatedPc& pc, const HardwareConfig& config) {
    (void)pc;
    (void)config;
}

} // namespace korvex
