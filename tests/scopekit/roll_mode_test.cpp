// Roll mode: step timing, the catch-up, the appended samples and ground levels.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "scope/scopekit.h"
#include "tests/kit/sdk_scope.h"
#include "tests/kit/silent_calls.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 3;  // gains as loaded with the library
const ChannelPositions kPositions{128, 200, 0, 0, 0};

// One roll-mode caller: the setup, two capture buffers and two 501-entry roll records, whose
// newest sample is at index 500. The roll records start as zeros, so an appended non-zero value
// stands out. A test can change unit or setup before it calls step().
struct Roll {
    uint32_t unit = kUnit;
    CaptureSetup setup{0, 2, 30, 50, kShortRecord, 0};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(kBufferSamples, 0);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(kBufferSamples, 0);
    std::vector<uint16_t> ch1Roll = std::vector<uint16_t>(501, 0);
    std::vector<uint16_t> ch2Roll = std::vector<uint16_t>(501, 0);

    // The library updates timing in place, so a test that passes the same object again continues
    // the same roll, and lastStep shows how far it has come.
    uint16_t step(RollTiming &timing, uint32_t ch1Grounded = 0, uint32_t ch2Grounded = 0) {
        return sdGetScrollData(unit, &setup, &kPositions, &timing, 0, 0, ch1.data(), ch2.data(),
                               ch1Roll.data(), ch2Roll.data(), 0, ch1Grounded, ch2Grounded);
    }
};

// Counts the packets that force the next capture. A step sends one of them, even when its readout
// is refused, so the count equals the steps made on a connected unit.
std::size_t stepsTaken(const SdkScope &scope) {
    std::size_t forced = 0;
    for (const auto &packet : scope.writes()) forced += packet == "02 00";
    return forced;
}

TEST(RollMode, FirstCallOnlyStartsTheRecord) {
    // Only exactly 1.0 means started; 0.999 and 2.0 begin the record anew just as 0.0 does.
    for (double started : {0.0, 2.0, 0.999}) {
        SdkScope scope;
        Roll roll;
        RollTiming timing{123.5, 50, 7, started};
        EXPECT_EQ(roll.step(timing), 1);
        EXPECT_EQ(timing.lastStep, 123.5);
        EXPECT_EQ(timing.started, 1.0);
        // Starting sets lastStep to the current time and leaves the unit alone; the first capture
        // is read by a later call.
        EXPECT_TRUE(scope.driver.events().empty());
    }
}

TEST(RollMode, StepsOnlyWhenAStepTimeHasPassed) {
    struct Case {
        double now;
        std::size_t steps;
        double lastStep;
    };
    // The step time here is 1 and must be exceeded: 101 after 100 is not yet a step, 101.5 is. A
    // step moves lastStep on by 1 rather than to the current time, so at 250 it becomes 101 and
    // the remaining time stays owed.
    for (const Case c :
         {Case{101, 0, 100}, Case{101.5, 1, 101}, Case{100, 0, 100}, Case{250, 1, 101}}) {
        SdkScope scope;
        Roll roll;
        RollTiming timing{c.now, 50, 100, 1.0};
        EXPECT_EQ(roll.step(timing), 1);
        EXPECT_EQ(stepsTaken(scope), c.steps) << c.now;
        EXPECT_EQ(timing.lastStep, c.lastStep) << c.now;
    }
}

TEST(RollMode, LateCallerCatchesUpOneStepPerCall) {
    SdkScope scope;
    Roll roll;
    RollTiming timing{110, 50, 100, 1.0};
    for (int call = 1; call <= 9; ++call) {
        roll.step(timing);
        EXPECT_EQ(stepsTaken(scope), static_cast<std::size_t>(call));
        EXPECT_EQ(timing.lastStep, 100.0 + call);
    }
    // After nine steps lastStep is 109, and 110 - 109 is exactly one step time, which is not
    // enough for a tenth.
    roll.step(timing);
    EXPECT_EQ(stepsTaken(scope), 9u);
    EXPECT_EQ(timing.lastStep, 109.0);
}

TEST(RollMode, StepReadsACalibratedCaptureAndForcesTheNext) {
    SdkScope scope;
    Roll roll;
    scope.queueCalibration(255, 0);
    scope.queueState(0, 0);
    // Two time units have passed since lastStep, so this single call makes one step and its whole
    // traffic can be compared in order.
    RollTiming timing{2, 50, 0, 1.0};
    roll.step(timing);
    // Timebase 30 reads 512 bytes whatever the record length.
    EXPECT_EQ(scope.steps(),
              (std::vector<std::string>{"vendor in A2 0060: ff 00", "write 06 00", "read 512",
                                        "write 05 00", "read 512", "write 02 00"}));
    // The caller's setup must come back with its own record length code, or the next call would
    // run with a different one.
    EXPECT_EQ(roll.setup.recordLength, kShortRecord);
    EXPECT_EQ(scope.driver.openHandles(), 0u);
}

TEST(RollMode, AppendsTheNewestSampleAtTheEnd) {
    SdkScope scope;
    Roll roll;
    // Distinct rising values make a shift by the wrong distance, or a mix-up of the two channels,
    // visible at every index.
    std::iota(roll.ch1Roll.begin(), roll.ch1Roll.end(), 0);
    std::iota(roll.ch2Roll.begin(), roll.ch2Roll.end(), 1000);
    // Pair 1 lands at index 1, which the calibrated read copies to index 0:
    // CH1 143 expands about 128 to 144; CH2 200 about 200 stays 200, and
    // (200 + 200 - 255) + 55 scales to itself.
    scope.queueState(2);
    scope.streamPairs({0, 143}, {0, 200}, 256, 128);
    RollTiming timing{2, 50, 0, 1.0};
    roll.step(timing);
    std::vector<uint16_t> ch1(501), ch2(501);
    // Each old entry moves one place towards the front: the oldest values, 0 and 1000, drop out
    // and index 500 becomes free for the new sample.
    std::iota(ch1.begin(), ch1.end(), 1);
    std::iota(ch2.begin(), ch2.end(), 1001);
    ch1[500] = 144;
    ch2[500] = 200;
    EXPECT_EQ(roll.ch1Roll, ch1);
    EXPECT_EQ(roll.ch2Roll, ch2);
}

TEST(RollMode, GroundedChannelAppendsItsGroundLevel) {
    // The ground level is 256 - position, hence 256 - 128 = 128 and 256 - 200 = 56. Flag 0x100 has
    // a low byte of 0 and leaves CH1 live, while 0x2 grounds CH2, so any non-zero low byte counts
    // and not just 1.
    struct Case {
        uint32_t ch1Flag;
        uint32_t ch2Flag;
        uint16_t ch1Value;
        uint16_t ch2Value;
    };
    // Positions 128 and 200 give ground levels 128 and 56; the captured
    // samples are 144 and 200. Only the low byte of a flag counts.
    for (const Case c : {Case{0, 1, 144, 56}, Case{1, 0, 128, 200}, Case{0x100, 0x2, 144, 56}}) {
        SdkScope scope;
        Roll roll;
        scope.queueState(2);
        scope.streamPairs({0, 143}, {0, 200}, 256, 128);
        RollTiming timing{2, 50, 0, 1.0};
        roll.step(timing, c.ch1Flag, c.ch2Flag);
        EXPECT_EQ(roll.ch1Roll[500], c.ch1Value) << c.ch1Flag;
        EXPECT_EQ(roll.ch2Roll[500], c.ch2Value) << c.ch2Flag;
    }
}

TEST(RollMode, FailedReadAppendsTheLastSampleAgainAndKeepsTheBuffers) {
    // Gains other than 1.0, so that scaling a kept buffer again would show.
    // Gray 0x3C00 is address 10240, past the short record: the readout
    // refuses it before sending anything.
    struct Case {
        const char *name;
        bool unplugged;
        std::vector<std::string> stepTraffic;
    };
    const Case cases[] = {
        {"unplugged unit", true, {}},
        {"address past the record",
         false,
         {"vendor in A2 0060: 00 00", "write 06 00", "read 512", "write 02 00"}},
    };
    for (const Case &c : cases) {
        SdkScope scope;
        // With gain 1.2 at position 128 the sample 144 becomes (144 + 128 - 255) * 1.2 + 127 =
        // 147; scaling the kept buffer once more would give 151.
        scope.loadGains(2, 12000, 8000);
        Roll roll;
        roll.unit = 2;
        scope.queueState(2);
        scope.streamPairs({0, 143}, {0, 200}, 256, 128);
        // At time 10 with lastStep 0, the good step and the three failing ones are all due without
        // moving the clock. They leave lastStep at 1, 2, 3 and 4.
        RollTiming timing{10, 50, 0, 1.0};
        roll.step(timing);
        const std::vector<uint16_t> ch1 = roll.ch1, ch2 = roll.ch2;
        const uint16_t ch1Last = roll.ch1Roll[500], ch2Last = roll.ch2Roll[500];
        // The appended sample is entry 0 of the capture buffer, so a failed read that leaves the
        // buffer alone repeats this value.
        ASSERT_EQ(ch1Last, ch1[0]);
        ASSERT_EQ(ch2Last, ch2[0]);

        if (c.unplugged) scope.driver.unplugUnit(2);
        for (int step = 1; step <= 3; ++step) {
            scope.driver.clearEvents();
            if (!c.unplugged) {
                scope.queueCalibration(0, 0);
                // Gray bits 1111 at the top of 0x3C00 decode to 1010, which is 0x2800 or 10240,
                // one past the last valid address 10239.
                scope.queueState(2, 0x3C00);
            }
            roll.step(timing);
            // Events were cleared before the step, so this is its traffic alone. After the refused
            // address the second read is missing, but the next capture is still forced.
            EXPECT_EQ(scope.steps(), c.stepTraffic) << c.name << " step " << step;
            EXPECT_EQ(timing.lastStep, 1.0 + step) << c.name;
            ASSERT_EQ(roll.ch1, ch1) << c.name << " step " << step;
            ASSERT_EQ(roll.ch2, ch2) << c.name << " step " << step;
        }
        // One good step and three failed ones fill the last four entries with the same sample.
        for (uint32_t i = 497; i <= 500; ++i) {
            EXPECT_EQ(roll.ch1Roll[i], ch1Last) << c.name << " " << i;
            EXPECT_EQ(roll.ch2Roll[i], ch2Last) << c.name << " " << i;
        }
    }
}

TEST(RollMode, NullRecordOrBufferDoesNothing) {
    SdkScope scope;
    Roll roll;
    // A step is due at these times, so a call that does nothing does so because of its null
    // pointer and not because of the timing.
    RollTiming timing{2, 50, 0, 1.0};
    uint16_t *ch1 = roll.ch1.data(), *ch2 = roll.ch2.data();
    uint16_t *r1 = roll.ch1Roll.data(), *r2 = roll.ch2Roll.data();
    CaptureSetup *setup = &roll.setup;
    const ChannelPositions *positions = &kPositions;
    const auto scroll = [](CaptureSetup *s, const ChannelPositions *p, RollTiming *t, uint16_t *c1,
                           uint16_t *c2, uint16_t *roll1, uint16_t *roll2) {
        return uint32_t{sdGetScrollData(kUnit, s, p, t, 0, 0, c1, c2, roll1, roll2, 0, 0, 0)};
    };
    const SilentCall calls[] = {
        {"timing", [&] { return scroll(setup, positions, nullptr, ch1, ch2, r1, r2); }, 1},
        {"setup", [&] { return scroll(nullptr, positions, &timing, ch1, ch2, r1, r2); }, 1},
        {"positions", [&] { return scroll(setup, nullptr, &timing, ch1, ch2, r1, r2); }, 1},
        {"CH1 record", [&] { return scroll(setup, positions, &timing, nullptr, ch2, r1, r2); }, 1},
        {"CH2 record", [&] { return scroll(setup, positions, &timing, ch1, nullptr, r1, r2); }, 1},
        {"CH1 roll", [&] { return scroll(setup, positions, &timing, ch1, ch2, nullptr, r2); }, 1},
        {"CH2 roll", [&] { return scroll(setup, positions, &timing, ch1, ch2, r1, nullptr); }, 1},
    };
    expectSilent(scope.driver, calls);
    // The due step has not been used up: lastStep moves only when all the pointers are present.
    EXPECT_EQ(timing.lastStep, 0.0);
}

}  // namespace
}  // namespace scope::test
