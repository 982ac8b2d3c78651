/*
 * Turns raw sample records into figures, text and a CSV file. Single-channel figures run from
 * summarize() to describe(), while measurementLines() cuts each digitised channel to its on-screen
 * window and measures the channels in one call. The measuring itself is left to measureChannel()
 * and measureChannels(); the code here picks the samples and words the results. A missing sample
 * rate or figure travels as an empty optional, and each formatter has its own wording or blank
 * cell for it.
 */
#include "apps/screen/record_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "apps/screen/measurements.h"
#include "apps/screen/probe.h"
#include "scope/records.h"

namespace demo {
namespace {

// Samples are read as signed, so a stored 0xFFFF counts as -1, just below the range, and not as
// 65535.
int16_t value(uint16_t sample) { return static_cast<int16_t>(sample); }

struct TableRate {
    double bothChannels;
    double oneChannel;
};
constexpr TableRate kSampleRates[] = SCOPE_SAMPLE_RATES;
// Ties the table to the timebases below the first slow one, so that instrumentSampleRate() is
// empty from exactly there on.
static_assert(std::size(kSampleRates) == SCOPE_FIRST_SLOW_TIMEBASE);

struct RateUnit {
    double scale;
    const char *suffix;
};
// Largest first, as formatRate() takes the first unit that fits; the row of scale 1 must stay
// last, where it also catches rates below 1.
constexpr RateUnit kRateUnits[] = {{1e6, "MS/s"}, {1e3, "kS/s"}, {1, "S/s"}};

// Four significant digits, and at least one decimal: the figure is good to a
// fraction of a per cent.
int frequencyDecimals(double hz) {
    constexpr int kSignificant = 4;
    // 50 Hz has 2 integer digits and gets 2 decimals, 12345 Hz gets the minimum of 1. Below 1 Hz
    // the logarithm is negative, or infinite at 0, so one digit is assumed.
    const int integerDigits = hz >= 1 ? static_cast<int>(std::floor(std::log10(hz))) + 1 : 1;
    return std::max(1, kSignificant - integerDigits);
}

}  // namespace

std::optional<double> instrumentSampleRate(uint16_t timebase, bool bothChannels) {
    if (timebase >= std::size(kSampleRates)) return std::nullopt;
    const TableRate &rate = kSampleRates[timebase];
    return bothChannels ? rate.bothChannels : rate.oneChannel;
}

std::string formatRate(double perSecond) {
    for (const RateUnit &unit : kRateUnits) {
        if (perSecond >= unit.scale || unit.scale == 1) {
            char text[32];
            std::snprintf(text, sizeof text, "%g %s", perSecond / unit.scale, unit.suffix);
            return text;
        }
    }
    return {};
}

bool aliases(const ScopeSimSignal &signal, std::optional<double> sampleRate) {
    const bool periodic =
        signal.waveform != SCOPESIM_DC && signal.waveform != SCOPESIM_NOISE && signal.frequency > 0;
    // Exactly half the sample rate already counts as aliased; with no known rate the answer is
    // false.
    return periodic && sampleRate && signal.frequency >= *sampleRate / 2;
}

uint32_t triggerIndex(uint16_t triggerPosition, uint32_t length) {
    if (triggerPosition >= SCOPE_LAST_TRIGGER_POSITION) return length - 1;
    // The position is a percentage: 50 of 10240 samples gives 5120. Dividing by 100.0 keeps the
    // fraction; whole-number division would give 5100.
    return static_cast<uint32_t>(triggerPosition * (length / 100.0));
}

double sampleVolts(uint16_t sample, uint16_t position, double perDivision) {
    return (value(sample) - (SCOPE_SAMPLE_MAX - position)) / SCOPE_COUNTS_PER_DIVISION *
           perDivision;
}

ChannelSummary summarize(std::span<const uint16_t> samples, uint16_t position, double perDivision,
                         std::optional<double> rate, bool readoutWords) {
    // The min() keeps a record shorter than the unreliable lead within bounds: it becomes an empty
    // span.
    const auto body = samples.subspan(std::min(kUnreliableLeadingSamples, samples.size()));
    const Measurements m = measureChannel({body, position, perDivision, 1, readoutWords}, rate);
    return {m[Quantity::Vpp].value, m[Quantity::Frequency].value, m.saturated};
}

std::string describe(const ChannelSummary &summary, bool aliased) {
    char text[96];
    int length = summary.peakToPeak ? std::snprintf(text, sizeof text, "peak-to-peak %.2f V, ",
                                                    *summary.peakToPeak)
                                    : std::snprintf(text, sizeof text, "peak-to-peak over range, ");
    // The second half is written at the end of the first, into what is left of the buffer.
    // Aliasing is tested first, because a frequency measured from an aliased record would be a
    // false one.
    const auto rest = sizeof text - static_cast<std::size_t>(length);
    if (aliased) {
        length += std::snprintf(text + length, rest, "frequency not measured (aliased)");
    } else if (summary.frequency) {
        length += std::snprintf(text + length, rest, "frequency %.*f Hz",
                                frequencyDecimals(*summary.frequency), *summary.frequency);
    } else {
        length += std::snprintf(text + length, rest, "no stable period");
    }
    return std::string(text) + (summary.clipped ? " (clipped)" : "");
}

std::vector<std::string> measurementLines(const Options &o, std::span<const uint16_t> ch1,
                                          std::span<const uint16_t> ch2, std::optional<double> rate,
                                          bool readoutWords) {
    const std::span<const uint16_t> records[] = {ch1, ch2};
    std::array<std::optional<ChannelSamples>, SCOPE_CHANNEL_COUNT> channels;
    // Channels that are not digitised stay empty here and get no line below.
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!digitised(o, channel)) continue;
        const SampleWindow window = measuredWindow(o, Extent::Screen, records[channel].size());
        channels[channel] = ChannelSamples{
            records[channel].subspan(window.start, window.length), positionOf(o, channel),
            channelScale(o, channel).voltsPerDivision(), 1, readoutWords};
    }
    std::vector<std::string> lines;
    const auto measured = measureChannels(channels, rate);
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!measured[channel]) continue;
        std::string line = std::string(kChannelNames[channel]) + " on screen:";
        const char *separator = " ";
        for (const QuantityInfo &q : kQuantities) {
            line += separator + std::string(q.label) + " " +
                    formatFigure((*measured[channel])[q.quantity], q.unit);
            separator = ", ";
        }
        lines.push_back(line + (measured[channel]->clipped ? " (over range)" : ""));
    }
    return lines;
}

bool writeCsv(const std::string &path, const CsvChannel &ch1, const CsvChannel &ch2,
              std::optional<double> rate, uint32_t triggerAt,
              const std::vector<std::string> &metadata) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    for (const std::string &line : metadata) std::fprintf(file, "%s\n", line.c_str());
    std::fprintf(file, "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts\n");
    const std::size_t rows = std::max(ch1.samples.size(), ch2.samples.size());
    auto cell = [&](const CsvChannel &channel, std::size_t i) {
        if (i >= channel.samples.size()) {
            // Past the end of the shorter record two empty cells keep the row at six columns.
            std::fprintf(file, ",,");
            return;
        }
        std::fprintf(file, ",%d,%.5f", value(channel.samples[i]),
                     sampleVolts(channel.samples[i], channel.position, channel.voltsPerDivision));
    };
    for (std::size_t i = 0; i < rows; ++i) {
        std::fprintf(file, "%zu,", i);
        // Time is zero at the trigger and negative before it: index 0 with the trigger at 5120 and
        // 1 MS/s gives -0.00512. The cast comes before the subtraction, which would wrap in
        // unsigned arithmetic. Without a rate the cell stays empty.
        if (rate) std::fprintf(file, "%.9g", (static_cast<double>(i) - triggerAt) / *rate);
        cell(ch1, i);
        cell(ch2, i);
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0;
}

}  // namespace demo
