#pragma once
// The demo's second half: the same instrument through scopekit's acquisition
// cycle and roll mode.

#include <cstdint>

#include "apps/screen/options.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/roll_timing.h"
#include "scope/sim.h"

namespace demo {

// Roll mode takes one sample per channel per step. The demo's roll clock is
// the simulator's: a step takes kRollStepSeconds.
inline constexpr uint16_t kRollTimebase = 30;
inline constexpr int kRollSteps = 100;
inline constexpr double kRollStepRate = 1 / kRollStepSeconds;
// A signal too fast to roll is replaced by the same waveform at this
// frequency: one cycle in the whole roll.
inline constexpr double kRollSubstituteFrequency = 1 / (kRollSteps * kRollStepSeconds);

// Runs a few auto-sweep captures with sdGetData, then roll mode, and prints
// what each produced for the digitised channels. False when no capture
// completed or the simulator refused a roll signal.
bool runSdkCycle(uint32_t unit, const Options &options, const SampleRate &rate, ScopeSim *sim);

}  // namespace demo
