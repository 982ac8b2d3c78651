// A sine read back through scopelink has the amplitude, period and 0 V line
// that its range, timebase and position call for.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Puts a sine of known frequency and amplitude on one channel, acquires a record and measures it
// against figures worked out from the settings. Each case gives the range, timebase, channel mode
// and signal; the test derives the swing in counts, the 0 V line and the samples per period, and
// widens its tolerances by the noise the case adds. The range index picks the volts per division
// from a table, so both must keep the same order.
struct SineCase {
    const char *name;
    uint32_t voltIndex;
    uint16_t timebase;
    uint16_t channelMode;  // 0 CH1, 1 CH2, 2 both
    uint16_t recordLength;
    double frequency;
    double amplitude;
    double samplesPerPeriod;
    double noise = 0.0;  // V rms
};

constexpr double kVoltsPerDivision[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};

void PrintTo(const SineCase &c, std::ostream *os) { *os << c.name; }

class SineReadback : public ::testing::TestWithParam<SineCase> {};

TEST_P(SineReadback, HasItsAmplitudePeriodAndZeroLine) {
    const SineCase &c = GetParam();
    SimScope scope;
    const uint32_t channel = c.channelMode == 1 ? 1 : 0;
    ScopeSimSignal sine;
    scopesimSignalInit(&sine, SCOPESIM_SINE, c.frequency, c.amplitude);
    sine.noise = c.noise;
    // A fixed seed makes the noisy case repeatable.
    sine.seed = 7;
    scopesimSetSignal(scope.sim(), 0, channel, &sine);

    Acquisition a;
    a.ch1Volt = a.ch2Volt = c.voltIndex;
    a.setup = {static_cast<uint16_t>(channel), c.channelMode, c.timebase, 50, c.recordLength, 0};
    a.positions = {100, 150, 100, 150, 128};
    const Channels read = scope.acquire(a);
    ASSERT_EQ(read.status, 1);
    const auto &samples = channel == 0 ? read.ch1 : read.ch2;
    const uint16_t position = channel == 0 ? a.positions.ch1Position : a.positions.ch2Position;

    // Sample 0 of a single-channel record is extrapolated by the readout.
    const std::size_t from = 2;
    const std::size_t to = samples.size();
    // One division is 32 counts. For 1 V at 0.5 V/div the swing is 2 * 32 * 1 / 0.5 = 128 counts.
    const double expected = 2.0 * 32.0 * c.amplitude / kVoltsPerDivision[c.voltIndex];
    const double noiseCounts = 32.0 * c.noise / kVoltsPerDivision[c.voltIndex];
    // Each peak may stray by 4.5 times the rms noise. In the noisy case that is 0.32 counts, so
    // the tolerance is 2 + 2.88.
    EXPECT_NEAR(peakToPeak(samples, from, to), expected, 2.0 + 9.0 * noiseCounts);
    // The readout counts upwards while positions count down from 255: position 100 puts the line
    // at 155.
    EXPECT_NEAR(midLevel(samples, from, to), 255.0 - position, 1.0 + 4.5 * noiseCounts);

    const auto crossings = risingCrossings(samples, 255.0 - position, expected / 4, from, to);
    ASSERT_GE(crossings.size(), 3u);
    // Noise moves each crossing by its level over the sine's slope there.
    const double slope = expected / 2 * 2 * std::numbers::pi / c.samplesPerPeriod;
    // A period is the difference of two noisy crossings, hence the root of two. The noisy case has
    // a slope of 0.40 counts per sample, which allows about 5.6 samples of jitter.
    const double jitter = 5.0 * std::sqrt(2.0) * noiseCounts / slope;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        EXPECT_NEAR(crossings[i] - crossings[i - 1], c.samplesPerPeriod, 1.0 + jitter)
            << "period " << i;
    }
    const double mean =
        (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    // No jitter term: just the first and last crossings count, and their error is divided by the
    // number of periods.
    EXPECT_NEAR(mean, c.samplesPerPeriod, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    RangesAndTimebases, SineReadback,
    ::testing::Values(SineCase{"half_volt_1MSps", 5, 16, 2, 0, 1000.0, 1.0, 1000.0},
                      SineCase{"50mV_25MSps", 2, 12, 2, 0, 100e3, 0.1, 250.0},
                      SineCase{"5V_50kSps", 8, 20, 2, 0, 100.0, 7.0, 500.0},
                      SineCase{"10mV_CH2_alone_5MSps", 0, 14, 1, 0, 20e3, 0.025, 250.0},
                      SineCase{"one_channel_interleaved_250MSps", 4, 5, 0, 0, 10e6, 0.3, 25.0},
                      SineCase{"CH2_interleaved_100MSps", 6, 10, 1, 0, 4e6, 1.5, 25.0},
                      SineCase{"both_channels_100MSps", 3, 10, 2, 0, 1e6, 0.2, 100.0},
                      SineCase{"long_record_500kSps", 7, 17, 2, 3, 2000.0, 3.0, 250.0},
                      SineCase{"with_noise", 5, 16, 2, 0, 1000.0, 1.0, 1000.0, 0.005}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace scope::simtest
