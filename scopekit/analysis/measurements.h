#pragma once
// The two measurements autoset takes of a captured or displayed channel: the
// swing between its extremes and its period in samples. Both look at the
// first 10240 entries only.

#include <cstdint>
#include <span>

#include "common/instrument.h"

namespace scope::analysis {

using MeasuredSamples = std::span<const uint16_t, instrument::kShortRecordSamples>;

// The extremes are taken over entries 100 to 9899, away from both ends.
inline constexpr std::size_t kFirstMeasured = 100;
inline constexpr std::size_t kMeasuredEnd = 9900;
// The period when no full period is seen.
inline constexpr uint32_t kNoPeriod = instrument::kShortRecordSamples;
// How far beyond the middle a sample must lie to switch the level.
inline constexpr int kPeriodHysteresis = 6;

struct Extremes {
    uint16_t largest;
    uint16_t smallest;
};

// The largest sample, at least 0, and the smallest, at most 255.
inline Extremes measuredExtremes(MeasuredSamples samples) {
    Extremes extremes{0, static_cast<uint16_t>(instrument::kSampleMax)};
    for (std::size_t i = kFirstMeasured; i < kMeasuredEnd; ++i) {
        if (samples[i] > extremes.largest) extremes.largest = samples[i];
        if (samples[i] < extremes.smallest) extremes.smallest = samples[i];
    }
    return extremes;
}

inline uint16_t findPeakToPeak(MeasuredSamples samples) {
    const Extremes extremes = measuredExtremes(samples);
    return static_cast<uint16_t>(extremes.largest - extremes.smallest);
}

// The distance from a falling edge to the falling edge after the next rising
// one, with the level switching only beyond the middle +- the hysteresis.
// The level starts from entry 0 and the walk from entry 101.
inline uint32_t measurePeriod(MeasuredSamples samples) {
    const Extremes extremes = measuredExtremes(samples);
    const int middle = (extremes.largest + extremes.smallest) / 2;
    enum class Wait { FirstFall, Rise, SecondFall } wait = Wait::FirstFall;
    bool high = samples[0] > middle;
    std::size_t firstFall = 0;
    for (std::size_t i = kFirstMeasured + 1; i < samples.size(); ++i) {
        const bool wasHigh = high;
        if (samples[i] > middle + kPeriodHysteresis) high = true;
        if (samples[i] < middle - kPeriodHysteresis) high = false;
        if (wasHigh == high) continue;
        if (high) {
            if (wait == Wait::Rise) wait = Wait::SecondFall;
        } else if (wait == Wait::FirstFall) {
            firstFall = i;
            wait = Wait::Rise;
        } else if (wait == Wait::SecondFall) {
            return static_cast<uint32_t>(i - firstFall);
        }
    }
    return kNoPeriod;
}

}  // namespace scope::analysis
