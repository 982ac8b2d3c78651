#pragma once
// Roll mode's timing, the same for the demo and the viewer: sdGetScrollData
// makes a step every fiftieth of its interval, and on the simulated
// instrument a step takes one capture-state poll of simulated time.

#include "scope/sim.h"

namespace demo {

// sdGetScrollData makes a step every interval / kRollStepsPerInterval.
inline constexpr double kRollStepsPerInterval = 50;
// Every step polls the capture state once, and the simulator's clock moves
// SCOPESIM_POLL_STEP_MS at each such poll: on the simulated instrument a step
// takes that long.
inline constexpr double kRollStepSeconds = SCOPESIM_POLL_STEP_MS / 1000.0;
// The interval that makes a step of each poll on the simulator.
inline constexpr double kSimulatorRollInterval = kRollStepSeconds * kRollStepsPerInterval;
// How long after a step falls due the roll polls for it, in seconds.
inline constexpr double kRollPollDelay = 0.001;

}  // namespace demo
