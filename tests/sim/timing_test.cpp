// Every timebase the libraries program reads back as its sample rate, on both
// trigger paths, wherever the wire tells the settings apart.
#include <gtest/gtest.h>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Samples per second and channel in the record.
double expectedRate(uint16_t timebase, bool oneChannel) {
    // Indexed by timebase minus 10, so timebase 16 gives entry 6, 1 MS/s. The 16 entries end at
    // timebase 25.
    constexpr double kRates[] = {100e6, 50e6,  25e6, 10e6, 5e6,  2.5e6, 1e6,   500e3,
                                 250e3, 100e3, 50e3, 25e3, 10e3, 5e3,   2.5e3, 1e3};
    // The ten fastest timebases share one rate, which doubles when a single channel is captured.
    if (timebase <= 9) return oneChannel ? 250e6 : 125e6;
    if (timebase <= 25) return kRates[timebase - 10];
    return 100.0;
}

uint16_t expectedTimebase(uint16_t timebase) {
    // Settings with the same rate cannot be told apart when read back, so each group is reported
    // as one member: 7 reads as 0, and 30 as 26.
    if (timebase <= 9) return 0;
    if (timebase >= 26) return 26;
    return timebase;
}

// Sends the setup by one of the two trigger paths and returns what the simulator made of it.
ScopeSimStatus programmed(SimScope &scope, const CaptureSetup &setup, bool combined) {
    if (combined) {
        dsoSetTriggerAndSampleRate(0, 0, &setup);
    } else {
        dsoSetTriggerAndSampleRateNew(0, 0, &setup, 0, 0, 0, 0, 2);
    }
    // Zeroed, so that a status call that wrote nothing would show up as zeros in the checks.
    ScopeSimStatus status{};
    scopesimGetStatus(scope.sim(), 0, &status);
    return status;
}

// One scope serves all the combinations, so each setup must fully override the one before it; a
// bit left over from the previous mode or record length would fail the next check.
TEST(Timing, EveryTimebaseReadsBackOnTheSplitPath) {
    SimScope scope;
    for (uint16_t record : std::to_array<uint16_t>({0, 3})) {
        for (uint16_t timebase = 0; timebase <= 37; ++timebase) {
            for (uint16_t mode : std::to_array<uint16_t>({0, 1, 2})) {
                // Timebase 11 with one channel reads as 10 (they share a packet).
                if (timebase == 11 && mode != 2) continue;
                const CaptureSetup setup{1, mode, timebase, 37, record, 0};
                const ScopeSimStatus status = programmed(scope, setup, false);
                // Names the combination in any failure, since the loops share the same check
                // lines.
                SCOPED_TRACE(testing::Message() << "timebase " << timebase << " mode " << mode
                                                << " record " << record);
                EXPECT_EQ(status.timebase, expectedTimebase(timebase));
                EXPECT_DOUBLE_EQ(status.sampleRate, expectedRate(timebase, mode != 2));
                EXPECT_EQ(status.longRecord, record != 0);
                EXPECT_EQ(status.channelInput, mode);
                // Position 37 differs from the 50 and 64 used elsewhere, so a stale or default
                // value would stand out.
                EXPECT_EQ(status.triggerPosition, 37u);
            }
        }
    }
}

// This path is tried with both channels and timebases up to 24, hence the fixed mode 2 and the
// two-channel rates.
TEST(Timing, TheCombinedPacketReadsBackWhereItsRowsDiffer) {
    SimScope scope;
    for (uint16_t record : std::to_array<uint16_t>({0, 3})) {
        for (uint16_t timebase = 0; timebase <= 24; ++timebase) {
            // Long-record rows of 14 to 17 repeat rows of faster timebases.
            if (record && timebase >= 14 && timebase <= 17) continue;
            const CaptureSetup setup{0, 2, timebase, 64, record, 0};
            const ScopeSimStatus status = programmed(scope, setup, true);
            SCOPED_TRACE(testing::Message() << "timebase " << timebase << " record " << record);
            EXPECT_EQ(status.timebase, expectedTimebase(timebase));
            EXPECT_DOUBLE_EQ(status.sampleRate, expectedRate(timebase, false));
            EXPECT_EQ(status.longRecord, record != 0);
            EXPECT_EQ(status.triggerPosition, 64u);
        }
    }
}

}  // namespace
}  // namespace scope::simtest
