// The timebase table: sample rate returned, time per division written.
#include <gtest/gtest.h>

#include <optional>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/display/timebase_table.h"

namespace scope::test {
namespace {

constexpr double kUntouched = -7.5;

struct Sampling {
    double rate;
    std::optional<double> written;
};

Sampling sampling(uint32_t timebase, uint32_t flagA = 1, uint32_t flagB = 1, uint32_t mode = 0) {
    double secondsPerDivision = kUntouched;
    const double rate =
        sdDisplaySampling(flagA, flagB, mode, timebase, 0xDEAD, &secondsPerDivision);
    if (secondsPerDivision == kUntouched) return {rate, std::nullopt};
    return {rate, secondsPerDivision};
}

struct Row {
    uint32_t timebase;
    double rate;
    std::optional<double> written;
};

// With both flags set and mode 0 the zoom timebases give 125.
constexpr Row kRows[] = {
    {0, 125, 4e-9},
    {1, 125, 1e-8},
    {2, 125, 2e-8},
    {3, 125, 4e-8},
    {4, 125, 1e-7},
    {5, 125, 2e-7},
    {6, 125, std::nullopt},
    {7, 125, std::nullopt},
    {8, 125, std::nullopt},
    {9, 125, std::nullopt},
    {10, 100, 1e-5},
    {11, 50, 2e-5},
    {12, 25, 4e-5},
    {13, 10, 1e-4},
    {14, 5, 2e-4},
    {15, 2.5, std::nullopt},
    {16, 1, 1e-3},
    {17, 0.5, 2e-3},
    {18, 0.25, 4e-3},
    {19, 0.1, 0.01},
    {20, 0.05, 0.02},
    {21, 0.025, 0.04},
    {22, 0.01, 0.1},
    {23, 0.005, 0.2},
    {24, 0.0025, 0.4},
    {25, 20, 1.0},
    {30, 20, 1.0},
    {37, 20, 1.0},
    {38, 20, 1.0},
    {0xFFFF, 20, 1.0},
    {0x10000 + 12, 25, 4e-5},  // the index is the slot's low half
};

TEST(DisplaySampling, EveryRowReturnsItsRateAndWritesOnlyItsTime) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.timebase);
        const Sampling got = sampling(row.timebase);
        EXPECT_EQ(got.rate, row.rate);
        EXPECT_EQ(got.written, row.written);
        EXPECT_EQ(sdDisplaySampling(1, 1, 0, row.timebase, 0, nullptr), row.rate)
            << "without a double the result is the same";
    }
}

// The zoom timebases give 250 when the mode is 2 or either flag's low byte is
// 0, and 125 only with both flags set and another mode.
TEST(DisplaySampling, ZoomRateFollowsFlagsAndMode) {
    struct Case {
        uint32_t flagA, flagB, mode;
        double rate;
    };
    constexpr Case cases[] = {
        {1, 1, 0, 125}, {1, 1, 2, 250},        {1, 0x100, 0, 250},   {0x100, 1, 0, 250},
        {0, 0, 0, 250}, {0xFF, 0x201, 1, 125}, {1, 1, 0x10002, 250}, {1, 1, 3, 125},
    };
    for (uint32_t timebase : {0u, 3u, 5u, 9u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "timebase " << timebase << " flags " << c.flagA
                                            << ", " << c.flagB << " mode " << c.mode);
            const Sampling got = sampling(timebase, c.flagA, c.flagB, c.mode);
            EXPECT_EQ(got.rate, c.rate);
            EXPECT_EQ(got.written.has_value(), timebase <= 5);
        }
    }
    // The rule does not touch the other rows.
    EXPECT_EQ(sampling(12, 0, 0, 2).rate, 25);
    EXPECT_EQ(sampling(25, 0, 0, 2).rate, 20);
}

// The table and the instrument's sample rates agree: the same rates in
// megasamples per second, and from timebase 10 to 24 (15 has no time) 1000
// samples per division, the density of a short record's window on screen.
TEST(DisplaySampling, TableAgreesWithTheInstrumentsRates) {
    constexpr double kMega = 1e6;
    for (uint16_t timebase = 0; timebase <= instrument::kLastFullRecordTimebase; ++timebase) {
        SCOPED_TRACE(timebase);
        const display::TimebaseRow &row = display::timebaseRow(timebase);
        const instrument::SampleRate &rate = instrument::kSampleRates[timebase];
        if (timebase <= instrument::kLastZoomTimebase) {
            EXPECT_FALSE(row.megasamplesPerSecond);
            EXPECT_EQ(display::kZoomSharedRate, rate.bothChannels / kMega);
            EXPECT_EQ(display::kZoomFullRate, rate.oneChannel / kMega);
            continue;
        }
        ASSERT_TRUE(row.megasamplesPerSecond);
        EXPECT_EQ(*row.megasamplesPerSecond, rate.bothChannels / kMega);
        EXPECT_EQ(*row.megasamplesPerSecond, rate.oneChannel / kMega);
        if (timebase == 15) {
            EXPECT_FALSE(row.secondsPerDivision);
            continue;
        }
        ASSERT_TRUE(row.secondsPerDivision);
        EXPECT_DOUBLE_EQ(rate.bothChannels * *row.secondsPerDivision, 1000);
    }
}

}  // namespace
}  // namespace scope::test
