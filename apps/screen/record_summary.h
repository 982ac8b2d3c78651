#pragma once
// What the demo tells about a record: sample rate, peak-to-peak, frequency,
// and the CSV file with both channels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/options.h"

#include "scope/sim.h"

namespace demo {

// The sample rate of a record per channel, and where the demo learnt it:
// the instrument's table for timebases 0 to 24; the host is not told the
// rate of the slow timebases, so there the demo asks the simulator.
struct SampleRate {
    std::optional<double> perSecond;
    bool fromSimulator = false;
};
// The instrument's table: samples per second per channel at `timebase`, with
// both channels digitised or one alone; empty for the slow timebases.
std::optional<double> instrumentSampleRate(uint16_t timebase, bool bothChannels);
// "1 MS/s", "2.5 kS/s", "100 S/s".
std::string formatRate(double perSecond);

// True when a periodic signal lies at or above half the sample rate, where a
// record of it aliases; false when the rate is not known.
bool aliases(const ScopeSimSignal &signal, std::optional<double> sampleRate);

// The index of the trigger sample in a record of `length` samples.
uint32_t triggerIndex(uint16_t triggerPosition, uint32_t length);

// A sample in volts for a channel at `position` (its 0 V line at 255 - position).
double sampleVolts(uint16_t sample, uint16_t position, double voltsPerDivision);

struct ChannelSummary {
    std::optional<double> peakToPeak;  // volts; none when the record is clipped
    std::optional<double> frequency;
    bool clipped = false;
};

// The whole record of a channel at `position` (its first samples left
// out), as scopelink's readout gives it or, `readoutWords` false, as the
// SDK's cycle does; `clipped`: the converter's limits reached.
ChannelSummary summarize(std::span<const uint16_t> samples, uint16_t position,
                         double voltsPerDivision, std::optional<double> rate,
                         bool readoutWords = true);

// "peak-to-peak 2.00 V, frequency 1000.0 Hz", with "no stable period" or
// "frequency not measured (aliased)" in place of the figure, and "(clipped)".
std::string describe(const ChannelSummary &summary, bool aliased);

// One line per digitised channel of the full measurement set over what the
// screen shows: "CH1 on screen: Vmax 1.000 V, ..., Delay (needs both
// channels)", and "(over range)" at the end of one that leaves the screen.
// The records are whole (10240 or 32768 samples); `readoutWords`: as
// scopelink's readout gives them, else as the SDK's cycle does.
std::vector<std::string> measurementLines(const Options &o, std::span<const uint16_t> ch1,
                                          std::span<const uint16_t> ch2, std::optional<double> rate,
                                          bool readoutWords);

struct CsvChannel {
    std::span<const uint16_t> samples;  // empty: not digitised
    uint16_t position;
    double voltsPerDivision;
};

// The `metadata` lines (each starting with "#", see export_metadata.h), the
// column names, then one row per sample: index, time from the trigger, and
// each channel's sample and volts. False when the file cannot be written.
bool writeCsv(const std::string &path, const CsvChannel &ch1, const CsvChannel &ch2,
              std::optional<double> rate, uint32_t triggerAt,
              const std::vector<std::string> &metadata = {});

}  // namespace demo
