#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "apps/viewer/measurements.h"
#include "common/instrument.h"

namespace viewer {
namespace {

namespace instrument = scope::instrument;

constexpr uint16_t kPosition = 128;  // 0 V at sample 127
constexpr double kVoltsPerDivision = 1.0;

uint16_t sampleOf(double volts) {
    return static_cast<uint16_t>(
        std::lround(instrument::kSampleMax - kPosition + volts * instrument::kCountsPerDivision));
}

std::vector<uint16_t> record(double (*wave)(double), double periodSamples,
                             std::size_t length = 10240) {
    std::vector<uint16_t> samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = sampleOf(wave(static_cast<double>(i) / periodSamples));
    return samples;
}

TEST(ViewerMeasurements, FiguresOfKnownWaveforms) {
    struct Case {
        const char *name;
        double (*wave)(double);
        double peakToPeak, mean, rms;
    };
    const Case cases[] = {
        {"dc", [](double) { return 1.5; }, 0, 1.5, 1.5},
        {"square", [](double t) { return t - std::floor(t) < 0.5 ? 1.0 : -1.0; }, 2, 0, 1},
        {"offset square", [](double t) { return t - std::floor(t) < 0.5 ? 2.0 : 0.0; }, 2, 1,
         std::sqrt(2.0)},
        {"sine", [](double t) { return 2 * std::sin(2 * std::numbers::pi * t); }, 4, 0,
         std::sqrt(2.0)},
    };
    // A count is 1/32 of a division: the figures are good to about that.
    constexpr double kCount = kVoltsPerDivision / instrument::kCountsPerDivision;
    for (const Case &c : cases) {
        const Measurement m = measure(record(c.wave, 400), kPosition, kVoltsPerDivision, 1e6);
        EXPECT_NEAR(m.peakToPeak, c.peakToPeak, kCount) << c.name;
        EXPECT_NEAR(m.mean, c.mean, kCount) << c.name;
        EXPECT_NEAR(m.rms, c.rms, 2 * kCount) << c.name;
        EXPECT_FALSE(m.clipped) << c.name;
    }
}

TEST(ViewerMeasurements, FrequencyOnlyWhereThereIsAStablePeriod) {
    const auto sine = [](double t) { return std::sin(2 * std::numbers::pi * t); };
    const Measurement periodic = measure(record(sine, 500), kPosition, kVoltsPerDivision, 1e6);
    ASSERT_TRUE(periodic.frequency);
    EXPECT_NEAR(*periodic.frequency, 2000, 2);
    EXPECT_FALSE(measure(record([](double) { return 0.5; }, 500), kPosition, kVoltsPerDivision, 1e6)
                     .frequency);
    EXPECT_FALSE(measure(record(sine, 500), kPosition, kVoltsPerDivision, std::nullopt).frequency);
    EXPECT_EQ(measurementTexts(measure(record([](double) { return 0.5; }, 500), kPosition,
                                       kVoltsPerDivision, 1e6))[3],
              "no stable period");
}

TEST(ViewerMeasurements, NoSamplesGiveZeros) {
    const Measurement m = measure({}, kPosition, kVoltsPerDivision, 1e6);
    EXPECT_EQ(m.peakToPeak, 0);
    EXPECT_EQ(m.rms, 0);
    EXPECT_FALSE(m.frequency);
}

TEST(ViewerMeasurements, TextsKeepFourDigitsWithTheirPrefix) {
    const std::pair<double, const char *> volts[] = {{2, "2.000 V"},        {0.7071, "707.1 mV"},
                                                     {-0.012, "-12.00 mV"}, {12.5, "12.50 V"},
                                                     {0.00001, "0.000 V"},  {0.9999, "999.9 mV"}};
    for (const auto &[value, text] : volts) EXPECT_EQ(formatVolts(value), text) << value;
    const std::pair<double, const char *> hertz[] = {
        {1000, "1.000 kHz"}, {999.5, "999.5 Hz"}, {12345678, "12.35 MHz"}, {0.5, "500.0 mHz"}};
    for (const auto &[value, text] : hertz) EXPECT_EQ(formatFrequency(value), text) << value;
    Measurement clipped;
    clipped.peakToPeak = 8;
    clipped.clipped = true;
    EXPECT_EQ(measurementTexts(clipped)[0], "8.000 V (clipped)");
}

}  // namespace
}  // namespace viewer
