/*
 * Converts raw sample records into volts, frequencies and CSV rows. Samples arrive as unsigned
 * 16-bit values but are read as signed throughout, because the stretched readout can fall below
 * zero. summarize finds the swing first and uses it to set the middle level and hysteresis for the
 * crossing search that yields the frequency. Without a known sample rate the frequency and the CSV
 * times are left out, and the rest is still produced.
 */
#include "record_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace demo {
namespace {

constexpr std::array<double, 9> kVoltsPerDivision{0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};

// One range of timebases, both ends included, and its rates. Of the rows below, only the one for
// timebases 0 to 9 has a faster rate for a single channel.
struct RateRow {
    uint16_t firstTimebase;
    uint16_t lastTimebase;
    double megasamples;     // both channels
    double oneChannel;      // one channel alone, where it differs
};

// The instrument's sample rates in MS/s by timebase.
constexpr RateRow kRates[] = {
    {0, 9, 125, 250},   {10, 10, 100, 100},   {11, 11, 50, 50},     {12, 12, 25, 25},
    {13, 13, 10, 10},   {14, 14, 5, 5},       {15, 15, 2.5, 2.5},   {16, 16, 1, 1},
    {17, 17, 0.5, 0.5}, {18, 18, 0.25, 0.25}, {19, 19, 0.1, 0.1},   {20, 20, 0.05, 0.05},
    {21, 21, 0.025, 0.025}, {22, 22, 0.01, 0.01}, {23, 23, 0.005, 0.005},
    {24, 24, 0.0025, 0.0025},
};

// A stored 65535 stands for -1. Without this step a sample just below zero would look like the
// largest one.
int16_t value(uint16_t sample) { return static_cast<int16_t>(sample); }

// The position counts from the top of the screen, so 0 V lies at sample 255 - position, which is
// 175 for position 80.
double volts(uint16_t sample, uint16_t position, double perDivision) {
    return (value(sample) - (255.0 - position)) / kCountsPerDivision * perDivision;
}

// Rising crossings of the middle level, with a hysteresis of a tenth of the
// swing, at fractional sample indexes.
std::vector<double> risingCrossings(std::span<const uint16_t> samples, double middle, double band) {
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double previous = value(samples[i - 1]);
        const double current = value(samples[i]);
        // A crossing counts only after the signal has dropped below the band, so noise around the
        // middle is not counted several times. With middle 100 and band 10, the samples 120, 80,
        // 110 arm at 80 and cross at 1 + 20/30, about 1.67.
        if (current < middle - band) armed = true;
        if (armed && previous < middle && current >= middle) {
            crossings.push_back(static_cast<double>(i - 1) + (middle - previous) / (current - previous));
            armed = false;
        }
    }
    return crossings;
}

}  // namespace

double voltsPerDivision(uint32_t voltIndex) {
    // An index past the table gives the last entry, 5 V per division.
    return kVoltsPerDivision[std::min<std::size_t>(voltIndex, kVoltsPerDivision.size() - 1)];
}

std::optional<double> sampleRate(uint16_t timebase, uint16_t channelMode) {
    for (const RateRow &row : kRates) {
        if (timebase >= row.firstTimebase && timebase <= row.lastTimebase) {
            return 1e6 * (channelMode == 2 ? row.megasamples : row.oneChannel);
        }
    }
    // Timebases above 24 have no rate here, and callers must cope with its absence.
    return std::nullopt;
}

uint32_t triggerIndex(uint16_t triggerPosition, uint32_t length) {
    // At 100 percent the formula would give length itself, one past the last sample. Below that it
    // truncates: 50 percent of 10240 is 5120.
    if (triggerPosition >= 100) return length - 1;
    return static_cast<uint32_t>(triggerPosition * (length / 100.0));
}

ChannelSummary summarize(std::span<const uint16_t> samples, uint16_t position,
                         double perDivision, std::optional<double> rate) {
    ChannelSummary summary;
    // The readout extrapolates the first samples of some records; skip them.
    const auto body = samples.subspan(std::min<std::size_t>(2, samples.size()));
    if (body.empty()) return summary;
    // The comparison has to be signed too, or a sample of -1 would be picked as the maximum.
    const auto [low, high] = std::minmax_element(body.begin(), body.end(),
                                                 [](uint16_t a, uint16_t b) { return value(a) < value(b); });
    const int swing = value(*high) - value(*low);
    summary.peakToPeak = swing / kCountsPerDivision * perDivision;
    // The readout stretches samples about the position by 64/60.
    const auto stretched = [&](int raw) { return (raw - position) * 64 / 60 + position; };
    // The ends of the raw range, 0 and 255, are stretched the same way before comparing. At
    // position 80 they become -5 and 266 in integer arithmetic, so a sample at or beyond either
    // counts as clipped.
    summary.clipped = value(*high) >= stretched(255) || value(*low) <= stretched(0);
    // A swing under 4 counts is too flat to tell a period from noise, so the summary keeps its
    // amplitude but gets no frequency.
    if (!rate || swing < 4) return summary;
    const auto crossings = risingCrossings(body, (value(*high) + value(*low)) / 2.0, swing / 10.0);
    if (crossings.size() >= 2) {
        // n crossings enclose n - 1 periods, and averaging over all of them reduces the error of
        // each crossing. At 1 MS/s a period of 200 samples gives 5000 Hz.
        const double period =
            (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        summary.frequency = *rate / period;
    }
    return summary;
}

bool writeCsv(const std::string &path, const CsvChannel &ch1, const CsvChannel &ch2,
              std::optional<double> rate, uint32_t triggerAt) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fprintf(file, "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts\n");
    const std::size_t rows = std::max(ch1.samples.size(), ch2.samples.size());
    auto cell = [&](const CsvChannel &channel, std::size_t i) {
        if (i >= channel.samples.size()) {
            // Two commas keep the columns aligned when this channel's record is shorter than the
            // other's.
            std::fprintf(file, ",,");
            return;
        }
        std::fprintf(file, ",%d,%.5f", value(channel.samples[i]),
                     volts(channel.samples[i], channel.position, channel.voltsPerDivision));
    };
    for (std::size_t i = 0; i < rows; ++i) {
        std::fprintf(file, "%zu,", i);
        // Time 0 is the trigger sample: with the trigger at 5120 and 1 MS/s, row 0 is at -0.00512
        // s. The index is made a double before subtracting, since unsigned arithmetic would wrap
        // for rows before the trigger.
        if (rate) std::fprintf(file, "%.9g", (static_cast<double>(i) - triggerAt) / *rate);
        cell(ch1, i);
        cell(ch2, i);
        std::fprintf(file, "\n");
    }
    // Closing flushes what is still buffered, so a write that fails at this point is reported as
    // well.
    return std::fclose(file) == 0;
}

}  // namespace demo
