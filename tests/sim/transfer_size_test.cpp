// 64- and 512-byte transfers carry the same record.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Acquires the same two signals over high-speed and full-speed transfers and requires equal
// records, then checks in the simulator's log that the packet size really changed. The cases cover
// two-channel, long, single-channel and slow readouts.
struct ReadoutCase {
    const char *name;
    uint16_t timebase;
    uint16_t channelMode;
    uint16_t recordLength;
};

class TransferSize : public ::testing::TestWithParam<ReadoutCase> {};

// Each call builds a fresh scope, so both speeds start from the same state and the speed is the
// one difference between the two records.
Channels acquireAt(const ReadoutCase &c, bool highSpeed) {
    SimScope scope;
    scopesimSetHighSpeed(scope.sim(), 0, highSpeed);
    scope.setSignal(0, SCOPESIM_SINE, 1234.5, 0.8);
    scope.setSignal(1, SCOPESIM_TRIANGLE, 3210.0, 0.6);
    Acquisition a;
    a.setup = {0, c.channelMode, c.timebase, 30, c.recordLength, 0};
    a.positions = {90, 170, 90, 170, 128};
    return scope.acquire(a);
}

TEST_P(TransferSize, FullAndHighSpeedGiveTheSameRecord) {
    const Channels high = acquireAt(GetParam(), true);
    const Channels full = acquireAt(GetParam(), false);
    // Checked first, because two failed readouts could also be equal.
    ASSERT_EQ(high.status, 1);
    EXPECT_TRUE(high == full);
}

INSTANTIATE_TEST_SUITE_P(Readouts, TransferSize,
                         ::testing::Values(ReadoutCase{"two_channel", 17, 2, 0},
                                           ReadoutCase{"two_channel_long", 17, 2, 3},
                                           ReadoutCase{"single_channel", 8, 0, 0},
                                           ReadoutCase{"slow", 30, 2, 0}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(TransferSize, ReadsComeInTheUnitsPacketSize) {
    for (const bool highSpeed : {true, false}) {
        SimScope scope;
        scopesimSetHighSpeed(scope.sim(), 0, highSpeed);
        Acquisition a;
        scope.program(a);
        const int64_t address = scope.capture();
        // Cleared after the capture, so that the lines searched below come from the readout alone.
        scopesimLogClear(scope.sim());
        scope.read(a, static_cast<uint32_t>(address));
        // Both lines describe the same amount of data: 512 * 40 and 64 * 320 are each 20480 bytes.
        const std::string expected = highSpeed ? "unit 0: read 512: 512 bytes of the record (x40)"
                                               : "unit 0: read 64: 64 bytes of the record (x320)";
        bool seen = false;
        char line[160];
        for (uint32_t i = 0; i < scopesimLogSize(scope.sim()); ++i) {
            scopesimLogLine(scope.sim(), i, line, sizeof line);
            seen = seen || expected == line;
        }
        // Outside the search loop, so the line may stand anywhere in the log but must be there.
        EXPECT_TRUE(seen) << expected;
    }
}

}  // namespace
}  // namespace scope::simtest
