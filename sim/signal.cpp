/*
 * Computes input voltages as a pure function of signal, input and time. Even the noise is hashed
 * from these instead of drawn from a running generator, so a sample has the same value however
 * often and in whatever order it is computed. The trigger search and the later readout of a record
 * rely on this to see the same signal. signalVolts adds offset, DC level and noise to the bare
 * waveform.
 */
#include "sim/signal.h"

#include <cmath>
#include <numbers>

namespace scope::sim {
namespace {

// The splitmix64 mixing step; its unsigned arithmetic is meant to wrap.
uint64_t splitmix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A uniform number in (0, 1), the same for the same seed, input, time and draw.
double uniform(uint32_t seed, Input input, Nanoseconds t, uint32_t draw) {
    uint64_t key = splitmix(seed);
    // The input sits above the 32 bits of the draw number, so different pairs give different keys.
    key = splitmix(key ^ (static_cast<uint64_t>(input) << 32 | draw));
    key = splitmix(key ^ static_cast<uint64_t>(t));
    // Keeps the top 53 bits, as many as a double holds. The added half keeps the result above 0,
    // so the logarithm in gaussian stays finite.
    return (static_cast<double>(key >> 11) + 0.5) * 0x1.0p-53;
}

// Box-Muller transform of two uniform draws, giving mean 0 and deviation 1. Draw 3 is left to the
// noise waveform, which keeps the two kinds of noise apart.
double gaussian(uint32_t seed, Input input, Nanoseconds t) {
    const double u1 = uniform(seed, input, t, 1);
    const double u2 = uniform(seed, input, t, 2);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Fraction of the period reached at time t, 0 <= phase < 1.
double phaseAt(const ScopeSimSignal &signal, Nanoseconds t) {
    const double cycles = signal.frequency * static_cast<double>(t) * 1e-9 + signal.phase / 360.0;
    // floor keeps the phase in range before time 0 as well: -0.25 cycles becomes 0.75.
    return cycles - std::floor(cycles);
}

double waveformVolts(const ScopeSimSignal &signal, Input input, Nanoseconds t) {
    const double a = signal.amplitude;
    const double phase = phaseAt(signal, t);
    switch (signal.waveform) {
    case SCOPESIM_SINE: return a * std::sin(2.0 * std::numbers::pi * phase);
    case SCOPESIM_SQUARE: return phase < 0.5 ? a : -a;
    case SCOPESIM_TRIANGLE:
        // Rises from 0 to the amplitude at 0.25, falls through 0 at 0.5 to the negative peak at
        // 0.75, then returns to 0; the pieces meet at both bounds.
        if (phase < 0.25) return 4.0 * a * phase;
        if (phase < 0.75) return a * (2.0 - 4.0 * phase);
        return a * (4.0 * phase - 4.0);
    case SCOPESIM_SAWTOOTH: return a * (2.0 * phase - 1.0);
    case SCOPESIM_NOISE: return a * (2.0 * uniform(signal.seed, input, t, 3) - 1.0);
    // DC gives 0 here, as signalVolts adds its level where coupling allows.
    default: return 0.0;
    }
}

}  // namespace

ScopeSimSignal flatSignal() {
    ScopeSimSignal signal{};
    signal.waveform = SCOPESIM_DC;
    return signal;
}

bool withinLimits(const ScopeSimSignal &signal) {
    const auto within = [](double value, double low, double high) {
        return value >= low && value <= high;
    };
    constexpr double kVolts = SCOPESIM_MAX_VOLTS;
    return signal.waveform <= SCOPESIM_NOISE &&
           within(signal.frequency, 0.0, SCOPESIM_MAX_FREQUENCY) &&
           within(signal.amplitude, -kVolts, kVolts) && within(signal.offset, -kVolts, kVolts) &&
           within(signal.noise, 0.0, kVolts) && std::isfinite(signal.phase);
}

double signalVolts(const ScopeSimSignal &signal, Input input, Nanoseconds t, bool acCoupled) {
    double volts = waveformVolts(signal, input, t);
    if (!acCoupled) {
        volts += signal.offset;
        if (signal.waveform == SCOPESIM_DC) volts += signal.amplitude;
    }
    // Added after the coupling, so AC coupling does not remove it; the noise field is its standard
    // deviation in volts.
    if (signal.noise > 0.0) volts += signal.noise * gaussian(signal.seed, input, t);
    return volts;
}

bool isPeriodic(const ScopeSimSignal &signal) {
    // scanLimit divides by the frequency and stops after about two periods on the strength of this
    // test, so zero frequency and noise must fail it.
    return signal.noise <= 0.0 && signal.waveform != SCOPESIM_NOISE &&
           signal.waveform != SCOPESIM_DC && signal.frequency > 0.0;
}

}  // namespace scope::sim
