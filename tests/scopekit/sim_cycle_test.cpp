// The SDK's acquisition cycle and roll mode against the simulated instrument:
// repeated sdGetData calls in each sweep mode give calibrated records of the
// simulated signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/sim_scope.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 0;
constexpr uint32_t kHalfVolt = 5;  // volts-per-division index of 0.5 V
constexpr uint32_t kDcCoupling = 1;
constexpr uint32_t kRecord = 10240;
constexpr uint16_t kUntouched = 0xFFFF;

// At 0.5 V per division a channel shows 64 counts per volt about its 0 V line
// 255 - position.
const ChannelPositions kPositions{128, 100, 128, 128, 128};
constexpr int kCh1Zero = 127, kCh2Zero = 155;

// The SDK driving the simulated unit as an application does.
struct SimulatedSdk {
    simtest::SimScope simulator;
    ScopeSim *sim = simulator.sim();
    uint16_t levels[instrument::kLevelEntries] = {};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(instrument::kGroundLineEntries, kUntouched);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(instrument::kGroundLineEntries, kUntouched);

    void signal(uint32_t channel, uint32_t waveform, double frequency, double amplitude) {
        ASSERT_EQ(simulator.setSignal(channel, waveform, frequency, amplitude, kUnit), 1);
    }

    // What an application does before it starts polling.
    void program(CaptureSetup &setup, const TriggerSettings &trigger, bool enableTrigger = true) {
        sdInitLevelRange(kUnit);
        ASSERT_EQ(sdGetChannelLevel(kUnit, levels, instrument::kLevelEntries), 1);
        sdSetVoltageAndCoupling(kUnit, kHalfVolt, kHalfVolt, kDcCoupling, kDcCoupling,
                                setup.triggerSource);
        sdSetFilt(kUnit, &trigger);
        sdSetTriggerAndSampleRate(kUnit, trigger.triggerSlope, &setup, trigger.triggerFilter);
        sdSetOffset(kUnit, &kPositions, kHalfVolt, kHalfVolt, setup.triggerSource, levels);
        sdCaptureStart(kUnit);
        if (enableTrigger) sdTriggerEnabled(kUnit);
    }

    void clearBuffers() {
        std::fill(ch1.begin(), ch1.end(), kUntouched);
        std::fill(ch2.begin(), ch2.end(), kUntouched);
    }

    uint16_t poll(CaptureSetup &setup, const TriggerSettings &trigger, uint32_t arm = 0) {
        return sdGetData(kUnit, kHalfVolt, kHalfVolt, ch1.data(), ch2.data(), &setup, &trigger,
                         &kPositions, levels, arm);
    }

    // Polls until a read has rewritten the buffers; the number of polls, 0 if
    // none came within the limit.
    int pollUntilRead(CaptureSetup &setup, const TriggerSettings &trigger, uint16_t *result,
                      uint32_t arm = 0, int limit = 400) {
        clearBuffers();
        for (int polls = 1; polls <= limit; ++polls) {
            const uint16_t r = poll(setup, trigger, arm);
            if (ch1[1] != kUntouched) {
                if (result) *result = r;
                return polls;
            }
        }
        return 0;
    }
};

struct Span {
    int low;
    int high;
};

Span spanOf(const std::vector<uint16_t> &buffer, uint32_t from, uint32_t to) {
    const auto [low, high] = std::minmax_element(buffer.begin() + from, buffer.begin() + to);
    return {*low, *high};
}

// A 1 V sine about CH1's 0 V line, rising through it at the trigger point.
void expectTriggeredSine(const std::vector<uint16_t> &ch1, uint32_t triggerIndex) {
    const Span span = spanOf(ch1, 1, kRecord);
    EXPECT_NEAR(span.low, kCh1Zero - 64, 2);
    EXPECT_NEAR(span.high, kCh1Zero + 64, 2);
    EXPECT_NEAR(ch1[triggerIndex], kCh1Zero, 2);
    EXPECT_LT(ch1[triggerIndex - 20], ch1[triggerIndex + 20]);
    EXPECT_EQ(ch1[0], ch1[1]);
}

// A 0.5 V square wave about CH2's 0 V line: only its two levels, apart from
// the edges.
void expectSquare(const std::vector<uint16_t> &ch2) {
    const Span span = spanOf(ch2, 1, kRecord);
    EXPECT_NEAR(span.low, kCh2Zero - 32, 2);
    EXPECT_NEAR(span.high, kCh2Zero + 32, 2);
    const auto atALevel = std::count_if(ch2.begin() + 1, ch2.begin() + kRecord, [](int v) {
        return std::abs(v - (kCh2Zero - 32)) <= 2 || std::abs(v - (kCh2Zero + 32)) <= 2;
    });
    EXPECT_GT(atALevel, static_cast<long>(kRecord) - 20);
    EXPECT_EQ(ch2[0], ch2[1]);
}

// Timebase 16 samples at 1 MS/s: a 1 kHz sine shows ten periods in a record.
CaptureSetup sineSetup() { return CaptureSetup{0, 2, 16, 50, 10, 0}; }
TriggerSettings sweep(uint16_t mode) { return TriggerSettings{0, 0, 0, mode, 0}; }

class SimCycle : public ::testing::Test {
protected:
    void SetUp() override {
        scope.signal(0, SCOPESIM_SINE, 1000, 1.0);
        scope.signal(1, SCOPESIM_SQUARE, 500, 0.5);
    }
    SimulatedSdk scope;
};

TEST_F(SimCycle, AutoAndNormalSweepReadTriggeredRecordsAgainAndAgain) {
    for (uint16_t mode : {uint16_t{0}, uint16_t{1}}) {
        CaptureSetup setup = sineSetup();
        const TriggerSettings trigger = sweep(mode);
        scope.program(setup, trigger);
        for (int read = 0; read < 3; ++read) {
            ASSERT_GT(scope.pollUntilRead(setup, trigger, nullptr), 0)
                << "mode " << mode << " read " << read;
            expectTriggeredSine(scope.ch1, kRecord / 2);
            expectSquare(scope.ch2);
            EXPECT_EQ(setup.recordLength, 10);
        }
    }
    EXPECT_EQ(scopesimOpenHandles(scope.sim), 0u);
}

TEST_F(SimCycle, SingleSweepWaitsForTheArmFlag) {
    CaptureSetup setup = sineSetup();
    const TriggerSettings trigger = sweep(2);
    scope.program(setup, trigger, false);
    EXPECT_EQ(scope.pollUntilRead(setup, trigger, nullptr, 0, 20), 0);
    ASSERT_GT(scope.pollUntilRead(setup, trigger, nullptr, 1), 0);
    expectTriggeredSine(scope.ch1, kRecord / 2);
    expectSquare(scope.ch2);
}

TEST_F(SimCycle, TriggerPositionPlacesTheTriggerPoint) {
    for (uint16_t position : {uint16_t{10}, uint16_t{90}}) {
        CaptureSetup setup = sineSetup();
        setup.triggerPosition = position;
        const TriggerSettings trigger = sweep(0);
        scope.program(setup, trigger);
        ASSERT_GT(scope.pollUntilRead(setup, trigger, nullptr), 0);
        expectTriggeredSine(scope.ch1, kRecord * position / 100);
    }
}

TEST_F(SimCycle, OnASignalThatNeverCrossesAutoSweepForcesAndNormalSweepWaits) {
    scope.signal(0, SCOPESIM_DC, 0, 1.0);
    CaptureSetup setup = sineSetup();
    const TriggerSettings automatic = sweep(0);
    scope.program(setup, automatic);
    ASSERT_GT(scope.pollUntilRead(setup, automatic, nullptr), 0);  // the count starts at 0
    // Five polls enable the trigger, the sixth forces it, the seventh reads.
    EXPECT_EQ(scope.pollUntilRead(setup, automatic, nullptr), 7);
    const Span span = spanOf(scope.ch1, 0, kRecord);
    EXPECT_NEAR(span.low, kCh1Zero + 64, 2);
    EXPECT_NEAR(span.high, kCh1Zero + 64, 2);

    const TriggerSettings normal = sweep(1);
    EXPECT_EQ(scope.pollUntilRead(setup, normal, nullptr, 0, 300), 0);
}

TEST_F(SimCycle, AlternateTriggerRefreshesTheChannelsInTurn) {
    CaptureSetup setup = sineSetup();
    setup.alternateTrigger = 1;
    const TriggerSettings trigger = sweep(0);
    scope.program(setup, trigger);
    uint16_t previous = 2;
    for (int read = 0; read < 4; ++read) {
        uint16_t result = 0;
        ASSERT_GT(scope.pollUntilRead(setup, trigger, &result), 0) << "read " << read;
        EXPECT_NE(result, previous);
        previous = result;
        // 0: the read filed CH1's record (the next capture triggers on CH2).
        if (result == 0) {
            EXPECT_EQ(setup.triggerSource, 1);
            const Span span = spanOf(scope.ch1, 1, kRecord);
            EXPECT_NEAR(span.low, kCh1Zero - 64, 2);
            EXPECT_NEAR(span.high, kCh1Zero + 64, 2);
        } else {
            EXPECT_EQ(setup.triggerSource, 0);
            expectSquare(scope.ch2);
        }
    }
}

TEST(SimFailedRead, UnpluggedUnitKeepsTheLastRecordAndRollRepeatsItsSample) {
    SimulatedSdk scope;
    uint16_t table[44];
    scopesimFactoryLevelTable(table);
    table[40] = 12000;  // gains 1.2: a record scaled twice would show it
    table[41] = 12000;
    ASSERT_EQ(scopesimSetLevelTable(scope.sim, kUnit, table), 1);
    scope.signal(0, SCOPESIM_SINE, 1000, 1.0);
    CaptureSetup setup = sineSetup();
    scope.program(setup, sweep(0));
    ASSERT_GT(scope.pollUntilRead(setup, sweep(0), nullptr), 0);
    const Span span = spanOf(scope.ch1, 1, kRecord);
    EXPECT_NEAR(span.high, kCh1Zero + 77, 2);
    EXPECT_NEAR(span.low, kCh1Zero - 77, 2);
    const std::vector<uint16_t> ch1 = scope.ch1, ch2 = scope.ch2;

    ASSERT_EQ(scopesimPlug(scope.sim, kUnit, 0), 1);
    // Sweep mode 3 goes to the read even though the unit reports no capture.
    for (int poll = 1; poll <= 4; ++poll) {
        scope.poll(setup, sweep(3));
        ASSERT_EQ(scope.ch1, ch1) << "poll " << poll;
        ASSERT_EQ(scope.ch2, ch2) << "poll " << poll;
        EXPECT_EQ(setup.recordLength, 10);
    }
    std::vector<uint16_t> ch1Roll(501, 0), ch2Roll(501, 0);
    RollTiming timing{10, 50, 0, 1.0};
    for (int step = 1; step <= 3; ++step) {
        sdGetScrollData(kUnit, &setup, &kPositions, &timing, 0, 0, scope.ch1.data(),
                        scope.ch2.data(), ch1Roll.data(), ch2Roll.data(), 0, 0, 0);
        ASSERT_EQ(scope.ch1, ch1) << "step " << step;
    }
    EXPECT_EQ(timing.lastStep, 3.0);
    for (uint32_t i = 498; i <= 500; ++i) {
        EXPECT_EQ(ch1Roll[i], ch1[0]) << i;
        EXPECT_EQ(ch2Roll[i], ch2[0]) << i;
    }
    EXPECT_EQ(scopesimOpenHandles(scope.sim), 0u);
}

// Lines of the simulator's log that name a read of the record moving `bytes`.
std::size_t recordReadsOf(ScopeSim *sim, uint32_t bytes) {
    const std::string moved = ": " + std::to_string(bytes) + " bytes of the record";
    std::size_t found = 0;
    char line[256];
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        scopesimLogLine(sim, i, line, sizeof line);
        if (std::string(line).find(moved) != std::string::npos) ++found;
    }
    return found;
}

// Reads of the record that report success with fewer bytes than asked are
// failed reads: the cycle gives no samples, instead of taking the zeros of the
// unfilled blocks for a signal, and the next whole read brings the sine.
TEST(SimShortRead, RecordReadsThatComeShortGiveNoSamples) {
    SimulatedSdk scope;
    scope.signal(0, SCOPESIM_SINE, 1000, 1.0);
    CaptureSetup setup = sineSetup();
    scope.program(setup, sweep(0));
    for (const uint32_t bytes : {256u, 511u}) {
        // Every bulk read brings at most `bytes`: a state answer whole, a block short.
        ASSERT_EQ(scopesimShortReads(scope.sim, kUnit, 0, 1000000, bytes), 1);
        scopesimLogClear(scope.sim);
        EXPECT_EQ(scope.pollUntilRead(setup, sweep(0), nullptr, 0, 60), 0) << bytes;
        EXPECT_GT(recordReadsOf(scope.sim, bytes), 0u) << "the record was read, " << bytes;
        const auto untouched = std::vector<uint16_t>(scope.ch1.size(), kUntouched);
        EXPECT_EQ(scope.ch1, untouched) << bytes;
        EXPECT_EQ(scope.ch2, untouched) << bytes;
        EXPECT_EQ(setup.recordLength, 10);
        scopesimClearFaults(scope.sim);
    }
    ASSERT_GT(scope.pollUntilRead(setup, sweep(0), nullptr), 0);
    expectTriggeredSine(scope.ch1, kRecord / 2);
    EXPECT_EQ(scopesimOpenHandles(scope.sim), 0u);
}

TEST(SimRoll, StepsAppendTheSignalAndTheGroundLevel) {
    SimulatedSdk scope;
    scope.signal(0, SCOPESIM_DC, 0, 0.5);
    CaptureSetup setup{0, 2, 30, 50, 10, 0};
    const TriggerSettings trigger = sweep(0);
    scope.program(setup, trigger);
    std::vector<uint16_t> ch1Roll(501, 0), ch2Roll(501, 0);
    RollTiming timing{0, 50, 0, 0};
    for (int call = 0; call < 4; ++call) {
        timing.now += 1.5;
        EXPECT_EQ(sdGetScrollData(kUnit, &setup, &kPositions, &timing, 0, 0, scope.ch1.data(),
                                  scope.ch2.data(), ch1Roll.data(), ch2Roll.data(), 0, 0, 1),
                  1);
    }
    // The first call starts the record; each of the three others makes a step.
    EXPECT_EQ(timing.lastStep, 1.5 + 3);
    for (uint32_t i = 498; i <= 500; ++i) {
        EXPECT_NEAR(ch1Roll[i], kCh1Zero + 32, 2) << i;
        EXPECT_EQ(ch2Roll[i], 256 - kPositions.ch2Position) << i;
    }
    EXPECT_EQ(ch1Roll[497], 0);
    EXPECT_EQ(setup.recordLength, 10);
}

}  // namespace
}  // namespace scope::test
