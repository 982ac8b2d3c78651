#pragma once
// The analog signal sources that feed the inputs.

#include <cstdint>

#include "scope/sim.h"

namespace scope::sim {

using Nanoseconds = int64_t;

// Which input a value is drawn for; keeps the noise of the inputs apart.
enum class Input : uint8_t { Ch1 = 0, Ch2 = 1, External = 2 };

ScopeSimSignal flatSignal();

// True when every field is one the source can take: a known waveform,
// frequency 0 to SCOPESIM_MAX_FREQUENCY, amplitude and offset within
// +-SCOPESIM_MAX_VOLTS, noise 0 to SCOPESIM_MAX_VOLTS and a finite phase
// (NaN fails every test).
bool withinLimits(const ScopeSimSignal &signal);

// The input voltage at time t. AC coupling drops the offset and the DC level.
double signalVolts(const ScopeSimSignal &signal, Input input, Nanoseconds t, bool acCoupled);

// True when the signal repeats with its frequency and has no noise.
bool isPeriodic(const ScopeSimSignal &signal);

}  // namespace scope::sim
