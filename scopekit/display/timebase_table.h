#pragma once
// What the display shows for each timebase: the sample rate in megasamples per
// second and the time per division in seconds. The one table both values
// come from.

#include <array>
#include <cstdint>
#include <optional>

#include "common/instrument.h"

namespace scope::display {

struct TimebaseRow {
    // Empty for the zoom timebases, whose rate follows the channel use.
    std::optional<double> megasamplesPerSecond;
    // Empty where the caller's time per division is left as it was.
    std::optional<double> secondsPerDivision;
};

// Indexes 0 to 24, then one row for every slower timebase.
inline constexpr std::size_t kTimebaseRows = instrument::kFirstSlowTimebase + 1;

inline constexpr std::array<TimebaseRow, kTimebaseRows> kTimebaseTable{{
    {std::nullopt, 4e-9},          // 0
    {std::nullopt, 1e-8},          // 1
    {std::nullopt, 2e-8},          // 2
    {std::nullopt, 4e-8},          // 3
    {std::nullopt, 1e-7},          // 4
    {std::nullopt, 2e-7},          // 5
    {std::nullopt, std::nullopt},  // 6
    {std::nullopt, std::nullopt},  // 7
    {std::nullopt, std::nullopt},  // 8
    {std::nullopt, std::nullopt},  // 9
    {100, 1e-5},                   // 10
    {50, 2e-5},                    // 11
    {25, 4e-5},                    // 12
    {10, 1e-4},                    // 13
    {5, 2e-4},                     // 14
    {2.5, std::nullopt},           // 15
    {1, 1e-3},                     // 16
    {0.5, 2e-3},                   // 17
    {0.25, 4e-3},                  // 18
    {0.1, 0.01},                   // 19
    {0.05, 0.02},                  // 20
    {0.025, 0.04},                 // 21
    {0.01, 0.1},                   // 22
    {0.005, 0.2},                  // 23
    {0.0025, 0.4},                 // 24
    {20, 1.0},                     // 25 and above
}};

// The zoom timebases' rate: the full rate unless both flags are set and the
// mode is not 2.
inline constexpr double kZoomFullRate = 250;
inline constexpr double kZoomSharedRate = 125;
inline constexpr uint16_t kZoomFullRateMode = 2;

const TimebaseRow &timebaseRow(uint16_t timebase);

struct SamplingQuery {
    uint8_t flagA;
    uint8_t flagB;
    uint16_t mode;
    uint16_t timebase;
};

// The sample rate for the query; writes the time per division where the
// timebase's row has one and the pointer is not null.
double displaySampling(const SamplingQuery &query, double *secondsPerDivision);

}  // namespace scope::display
