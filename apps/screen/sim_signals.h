#pragma once
// The options' signals on a simulated unit's inputs, shared by the demo and
// the viewer.

#include <cstdint>

#include "apps/screen/options.h"
#include "scope/sim.h"

namespace demo {

// Puts CH1's signal on CH1 and on the external input, and CH2's on CH2.
// The simulator refuses a signal it cannot model: then the option that set
// it ("--ch1" or "--ch2"), else null.
const char *attachSignals(ScopeSim *sim, uint32_t unit, const Options &o);

}  // namespace demo
