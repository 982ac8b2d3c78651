#pragma once
// The figures beside the screen, per channel: peak-to-peak, mean, RMS and
// frequency of the samples a capture shows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace viewer {

struct Measurement {
    double peakToPeak = 0;            // volts
    double mean = 0;                  // volts
    double rms = 0;                   // volts, of the whole signal (its DC part included)
    std::optional<double> frequency;  // Hz; none: no stable period
    bool clipped = false;
};

// `samples` in the record's scale (0 V at 255 - position, 32 counts a
// division); `rate` in samples per second, none when not known (then there
// is no frequency either).
Measurement measure(std::span<const uint16_t> samples, uint16_t position, double voltsPerDivision,
                    std::optional<double> rate);

// "1.23 V", "-12.0 mV", "1.000 kHz", with "no stable period" for no frequency.
std::string formatVolts(double volts);
std::string formatFrequency(std::optional<double> hertz);

// The four figures as the panel shows them, in the order peak-to-peak, mean,
// RMS, frequency; peak-to-peak ends in " (clipped)" when the trace clipped.
std::array<std::string, 4> measurementTexts(const Measurement &m);

}  // namespace viewer
