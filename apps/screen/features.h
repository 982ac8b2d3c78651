#pragma once
// What a screen adds to the instrument's settings: probe attenuation per
// channel, averaging, persistence, the math trace and two reference traces.
// Plain settings; averaging.h, persistence.h, math_trace.h, reference_traces.h
// and probe.h do the work, and setup.h saves them with the rest.

#include <array>
#include <cstdint>
#include <optional>

#include "scope/records.h"

namespace demo {

// The probe divides the signal before the input: the screen multiplies
// every volt it shows by this factor.
inline constexpr std::array<uint32_t, 3> kProbeFactors{1, 10, 100};

// The number of captures averaged; 1 is off.
inline constexpr uint32_t kAverageOff = 1;
inline constexpr uint32_t kFewestAveraged = 2;
inline constexpr uint32_t kMostAveraged = 256;

enum class PersistenceMode : uint8_t { Off, Infinite, Decay };
inline constexpr uint32_t kFewestDecayFrames = 2;
inline constexpr uint32_t kMostDecayFrames = 1000;
struct PersistenceSettings {
    PersistenceMode mode = PersistenceMode::Off;
    uint32_t frames = 8;  // a hit fades out over this many frames (Decay)
};

enum class MathOperation : uint8_t { Off, Add, Subtract, Multiply };
// The math trace's own scale: volts (volts squared for a product) per
// division, and the value at the screen's centre line.
inline constexpr double kSmallestMathScale = 1e-4;
inline constexpr double kLargestMathScale = 1e6;
inline constexpr double kLargestMathOffset = 1e7;
struct MathSettings {
    MathOperation operation = MathOperation::Off;
    double perDivision = 1.0;
    double offset = 0.0;
};

// A channel's trace stored for comparison: its 500 screen values and the
// scale they were taken at, so that it keeps its own place on the screen.
struct ReferenceTrace {
    uint32_t channel = 0;
    double voltsPerDivision = 0.5;  // at the probe tip
    uint16_t position = 128;        // the 0 V line it was stored with
    uint16_t timebase = 0;
    std::array<uint16_t, SCOPE_TRACE_VALUES> values{};
};
inline constexpr std::size_t kReferenceSlots = 2;

struct Features {
    std::array<uint32_t, SCOPE_CHANNEL_COUNT> probe{1, 1};
    uint32_t average = kAverageOff;
    PersistenceSettings persistence;
    MathSettings math;
    std::array<std::optional<ReferenceTrace>, kReferenceSlots> references;
};

}  // namespace demo
