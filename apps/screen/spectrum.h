#pragma once
// A channel's spectrum through scopelink's dsoFFTGetSamples and dsoFFT: how
// many bins, where each bin lies in Hz (the record's rate reduced as the
// sample reduction reduces it), the amplitudes in volts and their peak.
// Nothing here draws; pictures.h does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"

namespace demo {

// The sample reduction reads this many samples from the start of a record.
inline constexpr uint32_t kReducedRecordSamples = SCOPE_SHORT_RECORD_SAMPLES;

// How many record samples one input sample of the transform stands for, for
// the reduction's half count a (b = 2a, a 16-bit value): 10240 / b in whole
// samples below 4096 (the means of blocks that long), 2.5 at 4096 and 1.25
// above (samples picked at those strides). Empty when b is 0.
std::optional<double> reductionStep(uint32_t half);

// The sample rate of the transform's input for a record sampled at
// `recordRate`; empty when b is 0.
std::optional<double> transformInputRate(double recordRate, uint32_t half);

// The spacing of the bins in Hz: bin i lies at i x this, the input rate over
// the transform's 2n points.
double binWidth(double inputRate, uint32_t binCount);

// How many values the reduction writes for half count a (0 for b = 0).
uint32_t reducedSamples(uint32_t half);

// The bin counts the demo uses: powers of two from 32, where the reduction's
// blocks (160 samples) are short enough that their sums cannot wrap at 16
// bits, to 4096, the most that the reduction's 8192 values feed.
inline constexpr uint16_t kFewestBins = 32;
inline constexpr uint16_t kMostBins = 4096;
// When the record shows no frequency: the widest band of block means.
inline constexpr uint16_t kUnknownFrequencyBins = 1024;

// The smallest bin count that puts a signal of `frequency` in the lower
// quarter of the band, clear of both of its ends. Every power-of-two count
// reduces the same 10240 samples, so the signal's bin does not depend on it:
// the count sets only how far the band reaches.
uint16_t spectrumBinCount(std::optional<double> frequency, double recordRate);

struct Spectrum {
    std::vector<double> volts;  // the amplitude of each bin, in volts
    uint16_t window = kHannWindow;
    double recordRate = 0;  // samples per second of the record
    double step = 0;        // record samples per input sample of the transform
    double inputRate = 0;   // of the transform's input: recordRate / step
    double binWidth = 0;    // Hz
    std::size_t peak = 0;   // the largest bin above DC
    uint32_t channel = 0;   // whose record: 0 = CH1, 1 = CH2

    std::size_t binCount() const { return volts.size(); }
    double frequencyOf(std::size_t bin) const { return static_cast<double>(bin) * binWidth; }
    double band() const { return frequencyOf(binCount()); }
};

// The spectrum of the first 10240 samples of `record` (samples 0 to 255) of
// a channel at `position` and `voltsPerDivision`; empty when scopelink
// refuses the bin count or the record is shorter.
std::optional<Spectrum> channelSpectrum(std::span<const uint16_t> record, uint16_t position,
                                        double voltsPerDivision, uint16_t window, uint16_t binCount,
                                        double recordRate);

// CH1's spectrum for the options, or why there is none.
struct SpectrumOutcome {
    std::optional<Spectrum> spectrum;
    std::string absent;  // the reason when there is none
};
// `record` is CH1's whole record as read, `frequency` the one the demo
// measured in it.
SpectrumOutcome ch1Spectrum(const Options &o, std::span<const uint16_t> record,
                            const SampleRate &rate, std::optional<double> frequency);

// 20 log10 of the amplitude relative to 1 V; amplitudes below the floor
// count as the floor.
inline constexpr double kFloorDecibels = -200;
double decibelsVolt(double volts);

// "0 Hz", "976.6 Hz", "7.8125 kHz".
std::string formatHertz(double hertz);

// "CH1 spectrum: ..., peak at 976.6 Hz, -0.1 dBV".
std::string describeSpectrum(const Spectrum &spectrum);
// The text beside the spectrum.
std::vector<SettingsLine> spectrumSettingsLines(const Spectrum &spectrum, double voltsPerDivision);

}  // namespace demo
