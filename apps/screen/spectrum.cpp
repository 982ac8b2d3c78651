/*
 * Reduces a channel's record to the input of scopelink's transform, runs it and words the result
 * for the screen. ch1Spectrum turns away settings without a spectrum, lets spectrumBinCount choose
 * the size and passes both to channelSpectrum, which calls dsoFFTGetSamples and then dsoFFT.
 * reductionStep and reducedSamples restate the reduction's arithmetic; the input rate, bin width
 * and buffer size rest on them.
 */
#include "apps/screen/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scope/scopelink.h"

namespace demo {
namespace {

// The reduction averages blocks below this b, picks samples at and above it.
constexpr uint32_t kFirstPickedCount = 4096;
// 4096 picks at a stride of 2.5 span 10240 samples, as do 8192 picks at 1.25.
constexpr double kPickedStride = 2.5;        // at b = 4096
constexpr double kDensePickedStride = 1.25;  // above
constexpr uint32_t kDensePickedValues = 8192;
// The signal's bin lies at most a quarter of the way up the band.
constexpr double kSignalShareOfBand = 0.25;

// Keeps 16 bits: a half of 32768 doubles to 0, just as 0 does, so callers test for 0 before
// dividing.
uint32_t doubledCount(uint32_t half) { return static_cast<uint16_t>(2 * half); }

std::string describeReduction(const Spectrum &s) {
    char text[64];
    // Block means have whole-number steps, so these two fractions identify picking. The exact
    // comparison holds because the step is copied from the same constants.
    if (s.step == kPickedStride || s.step == kDensePickedStride) {
        std::snprintf(text, sizeof text, "every %gth sample", s.step);
    } else {
        std::snprintf(text, sizeof text, "means of %g samples", s.step);
    }
    return text;
}

}  // namespace

std::optional<double> reductionStep(uint32_t half) {
    const uint32_t b = doubledCount(half);
    if (b == 0) return std::nullopt;
    // Whole-number division, as a block has whole samples: with 10240 samples, b = 1024 gives 10
    // and b = 3000 gives 3.
    if (b < kFirstPickedCount) return static_cast<double>(kReducedRecordSamples / b);
    return b == kFirstPickedCount ? kPickedStride : kDensePickedStride;
}

std::optional<double> transformInputRate(double recordRate, uint32_t half) {
    const auto step = reductionStep(half);
    if (!step) return std::nullopt;
    return recordRate / *step;
}

// The bins share the band up to half the input rate: 1 MS/s over 512 bins gives about 976.6 Hz.
// binCount must not be 0.
double binWidth(double inputRate, uint32_t binCount) { return inputRate / (2.0 * binCount); }

uint32_t reducedSamples(uint32_t half) {
    const uint32_t b = doubledCount(half);
    if (b == 0) return 0;
    // May exceed b: for b = 3000 the blocks hold 3 samples, and 10240 / 3 gives 3413 means.
    if (b < kFirstPickedCount) return kReducedRecordSamples / (kReducedRecordSamples / b);
    return b == kFirstPickedCount ? kFirstPickedCount : kDensePickedValues;
}

uint16_t spectrumBinCount(std::optional<double> frequency, double recordRate) {
    // Written as !(x > 0) so that NaN is caught along with zero and negative values.
    if (!frequency || !(*frequency > 0) || !(recordRate > 0)) return kUnknownFrequencyBins;
    // A bin is recordRate / 10240 wide at each doubling, so the signal's bin stays put while the
    // band grows. 100 kHz at 10 MS/s is bin 102.4 and asks for at least 409.6 bins, unless
    // kMostBins ends the search first.
    const double signalBin = *frequency * kReducedRecordSamples / recordRate;
    uint32_t bins = kFewestBins;
    while (bins < kMostBins && signalBin > bins * kSignalShareOfBand) bins *= 2;
    return static_cast<uint16_t>(bins);
}

std::optional<Spectrum> channelSpectrum(std::span<const uint16_t> record, uint16_t position,
                                        double voltsPerDivision, uint16_t window, uint16_t binCount,
                                        double recordRate) {
    const auto step = reductionStep(binCount);
    // dsoFFTGetSamples gets a bare pointer without a length, so a short record must be stopped
    // here.
    if (record.size() < kReducedRecordSamples || !step) return std::nullopt;
    // Room for the larger of the reduction's output and two values per bin: 3413 against 3000 for
    // 1500 bins, 8192 against 16384 for 8192 bins.
    std::vector<uint16_t> reduced(std::max<uint32_t>(reducedSamples(binCount), 2u * binCount));
    dsoFFTGetSamples(record.data(), binCount, reduced.data());
    const FftSetup setup{0, window, binCount, 0, voltsPerDivision};
    Spectrum spectrum;
    spectrum.volts.resize(binCount);
    if (dsoFFT(&setup, reduced.data(), position, spectrum.volts.data()) != 1) return std::nullopt;
    spectrum.window = window;
    spectrum.recordRate = recordRate;
    spectrum.step = *step;
    spectrum.inputRate = recordRate / *step;
    spectrum.binWidth = binWidth(spectrum.inputRate, binCount);
    // Bin 0 holds the constant part, which could outweigh the signal, so the search starts above
    // it. With a single bin it would return the end, hence the test for more than one.
    const auto above = std::next(spectrum.volts.begin());
    spectrum.peak = binCount > 1
                        ? static_cast<std::size_t>(std::max_element(above, spectrum.volts.end()) -
                                                   spectrum.volts.begin())
                        : 0;
    return spectrum;
}

// Returns either a spectrum or the reason there is none, never both.
SpectrumOutcome ch1Spectrum(const Options &o, std::span<const uint16_t> record,
                            const SampleRate &rate, std::optional<double> frequency) {
    if (!digitised(o, 0))
        return {std::nullopt, "the spectrum shows ch1, which --channels ch2 leaves out"};
    if (o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE) {
        return {std::nullopt, "the slow timebases read 256 samples, and the transform takes 10240"};
    }
    if (!rate.perSecond) return {std::nullopt, "the sample rate is not known"};
    const uint16_t bins = spectrumBinCount(frequency, *rate.perSecond);
    auto spectrum =
        channelSpectrum(screenSamples(record), o.ch1Position, voltsPerDivision(o.ch1Volt),
                        o.fftWindow, bins, *rate.perSecond);
    if (!spectrum) return {std::nullopt, "scopelink refused the transform"};
    return {std::move(spectrum), {}};
}

double decibelsVolt(double volts) {
    // Zero has no logarithm. Otherwise 1 V gives 0 and 0.1 V gives -20, down to the floor.
    if (!(volts > 0)) return kFloorDecibels;
    return std::max(20 * std::log10(volts), kFloorDecibels);
}

std::string formatHertz(double hertz) {
    struct Unit {
        double scale;
        const char *suffix;
    };
    constexpr Unit kUnits[] = {{1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const Unit &unit : kUnits) {
        // Takes the largest unit that the value reaches: 1500 becomes "1.5 kHz". The Hz entry
        // accepts the rest, so 0.5 becomes "0.5 Hz".
        if (hertz >= unit.scale || unit.scale == 1) {
            char text[32];
            std::snprintf(text, sizeof text, "%g %s", hertz / unit.scale, unit.suffix);
            return text;
        }
    }
    return {};
}

// Reads volts at the peak, so the spectrum must hold at least one bin.
std::string describeSpectrum(const Spectrum &s) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s spectrum: %s window, %zu bins of %.1f Hz up to %s (the %s record as %s, %s); "
                  "peak at %.1f Hz, %.1f dBV",
                  kChannelNames[s.channel], windowName(s.window), s.binCount(), s.binWidth,
                  formatHertz(s.band()).c_str(), formatRate(s.recordRate).c_str(),
                  describeReduction(s).c_str(), formatRate(s.inputRate).c_str(),
                  s.frequencyOf(s.peak), decibelsVolt(s.volts[s.peak]));
    return text;
}

std::vector<SettingsLine> spectrumSettingsLines(const Spectrum &s, double voltsPerDivision) {
    char bins[48], peak[32], level[32], scale[32];
    std::snprintf(bins, sizeof bins, "%zu of %.1f Hz", s.binCount(), s.binWidth);
    std::snprintf(peak, sizeof peak, "%.1f Hz", s.frequencyOf(s.peak));
    std::snprintf(level, sizeof level, "%.1f dBV", decibelsVolt(s.volts[s.peak]));
    std::snprintf(scale, sizeof scale, "%g V/div", voltsPerDivision);
    // The third member ties a line to the channel; lines about the transform as a whole have none.
    return {
        {kChannelNames[s.channel], scale, s.channel},
        {"window", windowName(s.window), std::nullopt},
        {"bins", bins, std::nullopt},
        {"band", "0 to " + formatHertz(s.band()), std::nullopt},
        {"record", formatRate(s.recordRate), std::nullopt},
        {"input", formatRate(s.inputRate) + ", " + describeReduction(s), std::nullopt},
        {"peak", peak, s.channel},
        {"level", level, s.channel},
        {"0 dBV", "1 V amplitude", std::nullopt},
    };
}

}  // namespace demo
