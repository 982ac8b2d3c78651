#pragma once
// The measurements of a channel: levels (Vmax, Vmin, Vpp, mean, RMS, top and
// base from the histogram), the cycle figures, frequency and period, the
// edges (rise and fall time from 10 to 90 %, widths at the mid-level, duty,
// overshoot and preshoot) and the delay between CH1 and CH2. Each one is a
// number or the reason there is none. The Python package computes the same
// set; tests/fixtures/measurement_cases.json holds the cases both must meet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/screen/options.h"

namespace demo {

enum class Quantity : uint8_t {
    Vmax,
    Vmin,
    Vpp,
    Mean,
    Rms,
    CycleMean,
    CycleRms,
    Amplitude,
    Top,
    Base,
    Frequency,
    Period,
    RiseTime,
    FallTime,
    PosWidth,
    NegWidth,
    Duty,
    Overshoot,
    Preshoot,
    Delay,
};
inline constexpr std::size_t kQuantityCount = static_cast<std::size_t>(Quantity::Delay) + 1;

enum class Unit : uint8_t { Volts, Seconds, Hertz, Percent };

struct QuantityInfo {
    Quantity quantity;
    std::string_view key;    // "rise_time": the case table's and Python's name
    std::string_view label;  // "Rise": what the screen shows
    Unit unit;
};
inline constexpr std::array<QuantityInfo, kQuantityCount> kQuantities{{
    {Quantity::Vmax, "vmax", "Vmax", Unit::Volts},
    {Quantity::Vmin, "vmin", "Vmin", Unit::Volts},
    {Quantity::Vpp, "vpp", "Vpp", Unit::Volts},
    {Quantity::Mean, "mean", "Mean", Unit::Volts},
    {Quantity::Rms, "rms", "RMS", Unit::Volts},
    {Quantity::CycleMean, "cycle_mean", "CycMean", Unit::Volts},
    {Quantity::CycleRms, "cycle_rms", "CycRMS", Unit::Volts},
    {Quantity::Amplitude, "amplitude", "Ampl", Unit::Volts},
    {Quantity::Top, "top", "Top", Unit::Volts},
    {Quantity::Base, "base", "Base", Unit::Volts},
    {Quantity::Frequency, "frequency", "Freq", Unit::Hertz},
    {Quantity::Period, "period", "Period", Unit::Seconds},
    {Quantity::RiseTime, "rise_time", "Rise", Unit::Seconds},
    {Quantity::FallTime, "fall_time", "Fall", Unit::Seconds},
    {Quantity::PosWidth, "pos_width", "+Width", Unit::Seconds},
    {Quantity::NegWidth, "neg_width", "-Width", Unit::Seconds},
    {Quantity::Duty, "duty", "Duty", Unit::Percent},
    {Quantity::Overshoot, "overshoot", "Over", Unit::Percent},
    {Quantity::Preshoot, "preshoot", "Pre", Unit::Percent},
    {Quantity::Delay, "delay", "Delay", Unit::Seconds},
}};

// Why a figure is missing; the same words in Python's notes.
namespace reason {
inline constexpr std::string_view kClipped = "clipped";
inline constexpr std::string_view kNoStablePeriod = "no stable period";
inline constexpr std::string_view kTooFewSamples = "too few samples";
inline constexpr std::string_view kNoRate = "sample rate not known";
inline constexpr std::string_view kFlat = "flat signal";
inline constexpr std::string_view kNoEdge = "no edge";
inline constexpr std::string_view kEdgeTooFast = "edge within one sample";
inline constexpr std::string_view kOneChannel = "needs both channels";
}  // namespace reason

struct Figure {
    std::optional<double> value;
    std::string_view why;  // set when there is no value
};

struct Measurements {
    std::array<Figure, kQuantityCount> figures{};
    bool clipped = false;  // a sample touched 0 or 255: the signal leaves the screen
    // A sample reached the converter's limit: the figures that the clipping
    // moves say "clipped". With the SDK's samples the same as `clipped`.
    bool saturated = false;
    std::size_t samples = 0;

    const Figure &operator[](Quantity q) const { return figures[static_cast<std::size_t>(q)]; }
    Figure &operator[](Quantity q) { return figures[static_cast<std::size_t>(q)]; }
};

// One channel's samples to measure, in the record's scale (0 V at
// 255 - position, 32 counts a division, a word taken as signed).
struct ChannelSamples {
    std::span<const uint16_t> samples;
    uint16_t position = 0;
    double voltsPerDivision = 1;
    double probe = 1;  // the probe's attenuation, above 0: every volt figure is multiplied by it
    // The words of scopelink's readout, which keep what its vertical
    // expansion (64/60 about the position) puts beyond 0..255: there the
    // converter's limits lie beyond the screen's. The SDK's samples are
    // clamped to 0..255, so there the screen's limits are the converter's.
    bool readoutWords = false;
};

// `samplesPerSecond` none: the figures in seconds and hertz say so.
Measurements measureChannel(const ChannelSamples &channel, std::optional<double> samplesPerSecond);

// Both channels, sampled at the same instants; the delay (from CH1's rising
// mid-level crossing to CH2's nearest one) goes into both.
std::array<std::optional<Measurements>, 2> measureChannels(
    const std::array<std::optional<ChannelSamples>, 2> &channels,
    std::optional<double> samplesPerSecond);

// What is measured: the samples the screen shows, or the whole record.
enum class Extent : uint8_t { Screen, Record };

// The readout extrapolates the first samples of some records: no window
// of the measurements takes them.
inline constexpr std::size_t kUnreliableLeadingSamples = 2;

struct SampleWindow {
    std::size_t start;
    std::size_t length;
};
// The part of a record of `recordLength` samples the measurements take for
// the options. The record's first samples are left out: the readout
// extrapolates them.
SampleWindow measuredWindow(const Options &o, Extent extent, std::size_t recordLength);

// "1.234 V", "-12.00 mV", "1.000 kHz", "250.0 ns", "50.00 %": four
// significant digits with an SI prefix.
std::string formatValue(double value, Unit unit);
// The figure, or its reason in parentheses.
std::string formatFigure(const Figure &figure, Unit unit);

}  // namespace demo
