#pragma once
// The demo's second half: the same instrument through scopekit's acquisition
// cycle and roll mode.

#include <cstdint>

#include "demo_options.h"
#include "scope/sim.h"

namespace demo {

// Runs a few auto-sweep captures with sdGetData, then roll mode on slow
// signals at a slow timebase, and prints what each produced. False when no
// capture completed.
bool runSdkCycle(uint32_t unit, const Options &options, ScopeSim *sim);

}  // namespace demo
