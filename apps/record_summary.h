#pragma once
// What the demo tells about a record: sample rate, peak-to-peak, frequency,
// and the CSV file with both channels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace demo {

inline constexpr double kCountsPerDivision = 32.0;

// Volts per division for the volt/div indexes 0 to 8.
double voltsPerDivision(uint32_t voltIndex);
// Samples per second and channel for a timebase; empty for the slow
// timebases, whose rate the host is not told.
std::optional<double> sampleRate(uint16_t timebase, uint16_t channelMode);
// The index of the trigger sample in a record of `length` samples.
uint32_t triggerIndex(uint16_t triggerPosition, uint32_t length);

struct ChannelSummary {
    double peakToPeak = 0;  // volts
    std::optional<double> frequency;
    bool clipped = false;
};

// `position` tells where the converter's limits land after the readout.
ChannelSummary summarize(std::span<const uint16_t> samples, uint16_t position,
                         double voltsPerDivision, std::optional<double> rate);

struct CsvChannel {
    std::span<const uint16_t> samples;  // empty: not digitised
    uint16_t position;
    double voltsPerDivision;
};

// One row per sample: index, time from the trigger, and each channel's
// sample and volts. False when the file cannot be written.
bool writeCsv(const std::string &path, const CsvChannel &ch1, const CsvChannel &ch2,
              std::optional<double> rate, uint32_t triggerAt);

}  // namespace demo
