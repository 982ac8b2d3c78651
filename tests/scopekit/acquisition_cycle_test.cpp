// The acquisition step: capture states, sweep modes, the completed-capture
// sequence, alternate triggering, calibrated scaling and the restart pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "tests/kit/level_table.h"
#include "tests/kit/sdk_scope.h"
#include "tests/scopekit/logic_data_answer.h"

namespace scope::test {
namespace {

// Every test starts from the library's state at load (load_state.cpp), and
// none here loads unit 3's gains: it scales with the gains of that state.
constexpr uint32_t kFreshUnit = 3;

// The channels sit at position 128. The sample values worked out in these tests (200 to 204, 50 to
// 45) are expanded about that position and would change with it.
const ChannelPositions kMidPositions{128, 128, 100, 110, 120};

// The fourth field is the sweep mode. As the tests below show, 0 forces a trigger after enough
// polls, 1 restarts the capture on a poll without trigger, 2 enables the trigger only when armed,
// and 3 reads at once.
TriggerSettings sweep(uint16_t mode) { return TriggerSettings{1, 0, 1, mode, 1}; }

struct Buffers {
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(kBufferSamples, 77);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(kBufferSamples, 77);
};

// The fixed 2 and 5 have to match the values given to sdSetOffset() where a test builds its
// reference traffic. `setup` is not const because the step writes the chosen trigger source and
// channel mode back into it.
uint16_t getData(uint32_t unit, CaptureSetup &setup, const TriggerSettings &trigger,
                 Buffers &buffers, uint32_t arm = 0, const uint16_t *levels = kLevelTable,
                 const ChannelPositions &positions = kMidPositions) {
    return sdGetData(unit, 2, 5, buffers.ch1.data(), buffers.ch2.data(), &setup, &trigger,
                     &positions, levels, arm);
}

// Polls once in state 0 and gives the packets sent after the state query.
std::vector<std::string> pollWithoutTrigger(SdkScope &scope, CaptureSetup &setup,
                                            const TriggerSettings &trigger, uint32_t arm = 0) {
    // Clearing the events first leaves just this poll's packets in writes(). The first of them is
    // the state query 06 00, which is dropped from the result. The checks are EXPECT and not
    // ASSERT, since ASSERT cannot be used in a function that returns a value, and so the erase
    // needs its own test for an empty list.
    Buffers buffers;
    scope.driver.clearEvents();
    scope.queueState(0);
    EXPECT_EQ(getData(0, setup, trigger, buffers, arm), 1);
    auto packets = scope.writes();
    EXPECT_FALSE(packets.empty());
    if (!packets.empty()) packets.erase(packets.begin());
    return packets;
}

TEST(AcquisitionStep, StateOneReturnsAtOnce) {
    for (uint16_t mode : std::to_array<uint16_t>({0, 1, 2, 3})) {
        for (uint16_t alternate : std::to_array<uint16_t>({0, 1})) {
            SdkScope scope;
            // The fields are, in order, trigger source, channel mode, timebase, trigger position,
            // record length and the alternate-trigger flag. With arm set to 1 and alternate
            // triggering tried both ways, a step that went past state 1 would send more packets or
            // change the source or the mode.
            CaptureSetup setup{0, 2, 20, 50, kShortRecord, alternate};
            const CaptureSetup before = setup;
            Buffers buffers;
            scope.queueState(1);
            EXPECT_EQ(getData(0, setup, sweep(mode), buffers, 1), 1);
            EXPECT_EQ(scope.steps(), (std::vector<std::string>{"write 06 00", "read 512"}));
            EXPECT_EQ(buffers.ch1, Buffers{}.ch1);
            EXPECT_EQ(setup.triggerSource, before.triggerSource);
            EXPECT_EQ(setup.channelMode, before.channelMode);
        }
    }
}

TEST(AcquisitionStep, CompletedCaptureRunsTheReadSequenceInOrder) {
    struct Case {
        uint16_t recordLength;
        const char *reads;
    };
    // Two bytes make one sample pair, so 40 reads of 512 bytes are 20480 bytes or 10240 pairs, and
    // 128 reads are 65536 bytes or 32768 pairs. A record length of 0 is read as a long record. The
    // calibration request comes before the read request 05 00, and the restart 03 00 and trigger
    // enable 04 00 come last.
    for (const Case c : {Case{kShortRecord, "read 512 x40"}, Case{kLongRecord, "read 512 x128"},
                         Case{0, "read 512 x128"}}) {
        SdkScope scope;
        CaptureSetup setup{0, 2, 20, 50, c.recordLength, 0};
        Buffers buffers;
        scope.queueState(2);
        scope.queueCalibration(0, 0);
        getData(kFreshUnit, setup, sweep(0), buffers);
        EXPECT_EQ(scope.steps(),
                  (std::vector<std::string>{"write 06 00", "read 512", "vendor in A2 0060: 00 00",
                                            "write 05 00", c.reads, "write 03 00", "write 04 00"}))
            << c.recordLength;
        EXPECT_EQ(setup.recordLength, c.recordLength);
        EXPECT_EQ(scope.driver.openHandles(), 0u);
    }
}

TEST(AcquisitionStep, ReadStartsTheRecordAtTheReportedTriggerAddress) {
    SdkScope scope;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    Buffers buffers;
    // Gray code 0x0003 is address 2: pair 3 lands at index 1 and is copied to 0.
    scope.streamPairs({0, 0, 0, 143}, {0, 0, 0, 113}, kShortSamples, 128);
    // Gray 0x0003 decodes to binary 10: the top bit stays 1 and the next is 1 xor 1, which is 0.
    // The record therefore starts at pair 2, whose place at index 0 is then taken by pair 3. The
    // unit's gain is 1.0, so 143 is merely expanded to 144 and 113 to 112.
    scope.queueState(2, 0x0003);
    scope.queueCalibration(0, 0);
    getData(kFreshUnit, setup, sweep(0), buffers);
    EXPECT_EQ(buffers.ch1[1], 144);
    EXPECT_EQ(buffers.ch1[0], 144);
    EXPECT_EQ(buffers.ch2[1], 112);
    EXPECT_EQ(buffers.ch2[0], 112);
}

TEST(AcquisitionStep, ShortRecordScalesOnlyItsOwnLength) {
    SdkScope scope;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    Buffers buffers;
    // 0xBEEF lies outside 0..255, so a clamp running past the record would show as well as a scale
    // would. The last sample of the record is the byte 128, which both expansion at position 128
    // and a gain of 1.0 leave at 128.
    buffers.ch1.assign(kBufferSamples, 0xBEEF);
    buffers.ch2.assign(kBufferSamples, 0xBEEF);
    scope.streamPairs({}, {}, kShortSamples, 128);
    scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2);
    EXPECT_EQ(buffers.ch1[kShortSamples - 1], 128);
    EXPECT_EQ(buffers.ch1[kShortSamples], 0xBEEF);
    EXPECT_EQ(buffers.ch2[kShortSamples], 0xBEEF);
}

TEST(AcquisitionStep, UnopenableUnitTakesTheNoTriggerBranchHarmlessly) {
    // The state query cannot be sent here, and the step goes on as if no trigger had come. Arm is
    // 1, so mode 2 also gets as far as trying its trigger enable. Mode 3 would go on to a read and
    // has a test of its own below.
    for (uint16_t mode : std::to_array<uint16_t>({0, 1, 2})) {
        SdkScope scope;
        scope.driver.unplugUnit(1);
        CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
        Buffers buffers;
        EXPECT_EQ(getData(1, setup, sweep(mode), buffers, 1), 1);
        EXPECT_TRUE(scope.driver.bulkWrites().empty());
        EXPECT_EQ(scope.driver.openHandles(), 0u);
        EXPECT_EQ(buffers.ch1, Buffers{}.ch1);
    }
}

TEST(AcquisitionStep, FailedReadOfAnUnopenableUnitRestoresTheRecordLength) {
    // Sweep mode 3 reads at once, so the calibrated read runs and fails.
    for (uint16_t length : std::to_array<uint16_t>({kShortRecord, kLongRecord})) {
        SdkScope scope;
        scope.driver.unplugUnit(kFreshUnit);
        CaptureSetup setup{0, 2, 20, 50, length, 0};
        Buffers buffers;
        getData(kFreshUnit, setup, sweep(3), buffers);
        EXPECT_EQ(setup.recordLength, length);
        EXPECT_TRUE(scope.driver.bulkWrites().empty());
        EXPECT_EQ(scope.driver.openHandles(), 0u);
        EXPECT_EQ(buffers.ch1, Buffers{}.ch1);
    }
}

TEST(AcquisitionStep, NullRecordOrBufferDoesNothing) {
    Buffers b;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    CaptureSetup alternate{0, 2, 20, 50, kShortRecord, 1};
    const TriggerSettings trigger = sweep(0);
    struct Case {
        const char *name;
        uint16_t *ch1;
        uint16_t *ch2;
        CaptureSetup *setup;
        const TriggerSettings *trigger;
        const ChannelPositions *positions;
        const uint16_t *levels;
    };
    // One pointer is null in each row and the others are valid, so a row fails for its own pointer
    // alone. The level table counts as required only in the row whose setup has alternate
    // triggering on.
    const Case cases[] = {
        {"ch1", nullptr, b.ch2.data(), &setup, &trigger, &kMidPositions, kLevelTable},
        {"ch2", b.ch1.data(), nullptr, &setup, &trigger, &kMidPositions, kLevelTable},
        {"setup", b.ch1.data(), b.ch2.data(), nullptr, &trigger, &kMidPositions, kLevelTable},
        {"trigger", b.ch1.data(), b.ch2.data(), &setup, nullptr, &kMidPositions, kLevelTable},
        {"positions", b.ch1.data(), b.ch2.data(), &setup, &trigger, nullptr, kLevelTable},
        {"levels in alternate mode", b.ch1.data(), b.ch2.data(), &alternate, &trigger,
         &kMidPositions, nullptr},
    };
    for (const auto &c : cases) {
        SdkScope scope;
        // A completed capture is waiting, so a step that did not check its pointers first would
        // start the read sequence. The empty event list shows that the return comes before even
        // the state query, and before any open.
        scope.queueState(2);
        EXPECT_EQ(sdGetData(0, 2, 5, c.ch1, c.ch2, c.setup, c.trigger, c.positions, c.levels, 1), 1)
            << c.name;
        EXPECT_TRUE(scope.driver.events().empty()) << c.name;
    }
    EXPECT_EQ(b.ch1, Buffers{}.ch1);
    EXPECT_EQ(alternate.triggerSource, 0);

    // Without alternate triggering the level table is not needed.
    SdkScope scope;
    // The same null level table is accepted here, because it is used for setting the offsets in
    // the alternate step, which this setup does not reach. The full packet sequence shows that the
    // read was not skipped.
    scope.queueState(2);
    getData(0, setup, trigger, b, 0, nullptr);
    EXPECT_EQ(scope.writes(), (std::vector<std::string>{"06 00", "05 00", "03 00", "04 00"}));
}

// --- sweep modes in state 0

TEST(AutoSweep, ForcesATriggerOncePollsWithoutOneExceedTheThreshold) {
    struct Case {
        uint16_t timebase;
        uint16_t recordLength;
        int threshold;
    };
    // The threshold depends on the timebase and the record length together: at timebase 19 it is
    // 10 for a short record and 20 for a long one. It is the number of polls that still get the
    // normal trigger enable 04 00.
    const Case cases[] = {{5, kShortRecord, 5},   {24, kLongRecord, 250},  {19, kShortRecord, 10},
                          {19, kLongRecord, 20},  {20, kLongRecord, 30},   {22, kShortRecord, 80},
                          {23, kLongRecord, 150}, {18, kLongRecord, 10},   {25, kShortRecord, 5},
                          {20, kShortRecord, 20}, {21, kShortRecord, 40},  {21, kLongRecord, 50},
                          {22, kLongRecord, 80},  {23, kShortRecord, 120}, {24, kShortRecord, 150}};
    for (const Case c : cases) {
        SdkScope scope;
        CaptureSetup setup{0, 2, c.timebase, 50, c.recordLength, 0};
        Buffers buffers;
        scope.readCompleted(0, setup, kMidPositions, buffers.ch1, buffers.ch2);  // count 0
        // The forced trigger 02 00 starts one poll past the threshold and goes on. With a
        // threshold of 5, polls 1 to 5 send 04 00 and polls 6 and 7 send 02 00. The read before
        // the loop is needed because the count lives in the library and would otherwise carry over
        // from the row before.
        for (int poll = 1; poll <= c.threshold + 2; ++poll) {
            const char *expected = poll <= c.threshold ? "04 00" : "02 00";
            ASSERT_EQ(pollWithoutTrigger(scope, setup, sweep(0)),
                      std::vector<std::string>{expected})
                << "timebase " << c.timebase << " poll " << poll;
        }
        scope.readCompleted(0, setup, kMidPositions, buffers.ch1, buffers.ch2);
        EXPECT_EQ(pollWithoutTrigger(scope, setup, sweep(0)), std::vector<std::string>{"04 00"})
            << "a read starts the count again";
    }
}

TEST(AutoSweep, CountCarriesOverAChangeOfTimebase) {
    struct Case {
        const char *name;
        uint16_t timebase, recordLength;
        int polls;
        uint16_t newTimebase, newRecordLength;
        std::vector<std::string> nextPolls;
    };
    const Case cases[] = {
        // Six polls at timebase 24 (threshold 250) pass timebase 5's threshold of 5.
        {"not reset", 24, kLongRecord, 6, 5, kShortRecord, {"02 00"}},
        // Forty polls at timebase 5 leave the count at 6, not 40: at timebase 19
        // (threshold 10) polls 7 to 10 still only enable the trigger.
        {"stops one past the threshold",
         5,
         kShortRecord,
         40,
         19,
         kShortRecord,
         {"04 00", "04 00", "04 00", "04 00", "02 00", "02 00"}},
    };
    for (const Case &c : cases) {
        SdkScope scope;
        CaptureSetup setup{0, 2, c.timebase, 50, c.recordLength, 0};
        Buffers buffers;
        scope.readCompleted(0, setup, kMidPositions, buffers.ch1, buffers.ch2);
        for (int poll = 1; poll <= c.polls; ++poll) pollWithoutTrigger(scope, setup, sweep(0));
        // The setup is changed in place with no read in between, as a read would set the count
        // back to 0 and hide what is tested. The next poll compares the old count with the new
        // timebase's threshold.
        setup.timebase = c.newTimebase;
        setup.recordLength = c.newRecordLength;
        for (std::size_t poll = 0; poll < c.nextPolls.size(); ++poll)
            EXPECT_EQ(pollWithoutTrigger(scope, setup, sweep(0)),
                      std::vector<std::string>{c.nextPolls[poll]})
                << c.name << ", poll " << poll + 1 << " after the change";
    }
}

TEST(SingleSweep, EnablesTheTriggerOnlyWhenArmed) {
    struct Case {
        uint32_t arm;
        std::vector<std::string> packets;
    };
    // Only the low 16 bits of the arm value count, and any nonzero value in them arms: 2 enables
    // the trigger while 0x10000 does not.
    for (const auto &c : {Case{0, {}}, Case{1, {"04 00"}}, Case{0x10000, {}}, Case{2, {"04 00"}}}) {
        SdkScope scope;
        CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
        Buffers buffers;
        scope.queueState(0);
        EXPECT_EQ(getData(0, setup, sweep(2), buffers, c.arm), 1);
        std::vector<std::string> expected{"write 06 00", "read 512"};
        for (const auto &p : c.packets) expected.push_back("write " + p);
        EXPECT_EQ(scope.steps(), expected) << c.arm;
    }
}

TEST(NormalSweep, RestartsTheCaptureAndEnablesTheTrigger) {
    SdkScope scope;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    // The capture restart 03 00 is sent twice. With alternate triggering on, the re-programming
    // packets go between the two, as NormalSweepSwitchesOnEveryRestart checks.
    EXPECT_EQ(pollWithoutTrigger(scope, setup, sweep(1)),
              (std::vector<std::string>{"03 00", "03 00", "04 00"}));
}

TEST(OtherSweepMode, ReadsAtOnceWithoutATrigger) {
    SdkScope scope;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    Buffers buffers;
    scope.queueState(0);
    scope.queueCalibration(0, 0);
    // The result is the alternate toggle, which keeps its last value when alternate triggering is
    // off. A test can therefore say no more than that it is 0 or 1. The steps are those of a
    // completed capture although state 0 was queued.
    EXPECT_LE(getData(kFreshUnit, setup, sweep(3), buffers), 1);
    EXPECT_EQ(scope.steps(), (std::vector<std::string>{
                                 "write 06 00", "read 512", "vendor in A2 0060: 00 00",
                                 "write 05 00", "read 512 x40", "write 03 00", "write 04 00"}));
}

// --- alternate triggering

// The traffic of the re-programming that the alternate step does for setup.
std::vector<std::string> reprogramming(const CaptureSetup &setup, const TriggerSettings &trigger,
                                       uint32_t unit) {
    SdkScope scope;
    // The library is given a copy because it takes the setup by a pointer it may write through,
    // and the caller goes on comparing its own. Callers pass the setup as the step left it, so the
    // trigger source here is the one the step has chosen.
    CaptureSetup copy = setup;
    sdSetTriggerAndSampleRate(unit, trigger.triggerSlope, &copy, trigger.triggerFilter);
    sdSetFilt(unit, &trigger);
    sdSetOffset(unit, &kMidPositions, 2, 5, copy.triggerSource, kLevelTable);
    return scope.steps();
}

TEST(AlternateTrigger, SwitchesTheSourceEachReadAndReturnsTheToggle) {
    struct Case {
        uint16_t timebase;
        uint16_t modeWithSource0;
        uint16_t modeWithSource1;
    };
    for (const Case c : {Case{8, 0, 3}, Case{10, 0, 3}, Case{11, 2, 2}, Case{20, 2, 2}}) {
        SdkScope scope;
        // Source 4 and mode 1 are values the step has to replace. Up to timebase 10 the mode
        // follows the source, 0 for source 0 and 3 for source 1; at 11 and 20 it is 2 for both.
        CaptureSetup setup{4, 1, c.timebase, 50, kShortRecord, 1};
        Buffers buffers;
        // 9 is no source the step can choose, so the comparison with the previous source also
        // holds on the first read. Which source comes first is left open, as the toggle may carry
        // over from the row before. Four reads give both sources two turns.
        uint16_t previousSource = 9;
        for (int read = 0; read < 4; ++read) {
            const uint16_t result = scope.readCompleted(
                kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2, sweep(0), kLevelTable);
            // Source 0 was chosen: the toggle now names source 1 for the next step.
            EXPECT_EQ(result, setup.triggerSource == 0 ? 1 : 0) << c.timebase;
            EXPECT_EQ(setup.channelMode,
                      setup.triggerSource == 0 ? c.modeWithSource0 : c.modeWithSource1)
                << c.timebase;
            EXPECT_LE(setup.triggerSource, 1);
            EXPECT_NE(setup.triggerSource, previousSource) << c.timebase << " read " << read;
            previousSource = setup.triggerSource;
        }
    }
}

TEST(AlternateTrigger, WithoutAlternateTheToggleKeepsItsLastValue) {
    SdkScope scope;
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 1};
    Buffers buffers;
    // The value is taken from the read and not written as a constant, since it depends on where
    // the toggle stood. The two reads that follow have alternate triggering off and must return it
    // unchanged, which also shows that they do not advance it.
    const uint16_t toggle = scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1,
                                                buffers.ch2, sweep(0), kLevelTable);
    setup.alternateTrigger = 0;
    for (int read = 0; read < 2; ++read)
        EXPECT_EQ(scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2),
                  toggle);
}

TEST(AlternateTrigger, RefreshesAndScalesOnlyTheBufferTheResultNames) {
    SdkScope scope;
    scope.loadGains(0, 12000, 12000);
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 1};
    // Two reads cover both channels, whichever comes first. The result names the channel that is
    // not the trigger source, and that one is refreshed. A stored gain of 12000 means 1.2: (204 -
    // 127) x 1.2 + 127 is 219.4, cut to 219, and (45 - 127) x 1.2 + 127 is 28.6, cut to 28.
    for (int read = 0; read < 2; ++read) {
        Buffers buffers;
        scope.streamPairs(std::vector<uint8_t>(kShortSamples, 200),
                          std::vector<uint8_t>(kShortSamples, 50), kShortSamples, 0);
        const uint16_t result = scope.readCompleted(0, setup, kMidPositions, buffers.ch1,
                                                    buffers.ch2, sweep(0), kLevelTable);
        // 200 expands to 204 and scales to 219; 50 expands to 45 and scales to 28.
        // The other buffer keeps 77: neither expanded (74) nor scaled (67).
        const auto &refreshed = result == 0 ? buffers.ch1 : buffers.ch2;
        const auto &kept = result == 0 ? buffers.ch2 : buffers.ch1;
        EXPECT_EQ(refreshed[0], result == 0 ? 219 : 28) << "read " << read;
        EXPECT_EQ(refreshed[kShortSamples - 1], result == 0 ? 219 : 28) << "read " << read;
        // Both buffers of a new Buffers hold the same values, so its ch1 serves for the comparison
        // whichever channel was kept.
        EXPECT_EQ(kept, Buffers{}.ch1) << "read " << read;
    }
}

TEST(AlternateTrigger, ReprogramsTriggerFiltersAndOffsetsBeforeTheRead) {
    // A completed capture, and a poll without trigger in a sweep mode that
    // reads at once.
    struct Case {
        uint8_t state;
        uint16_t sweepMode;
    };
    for (const Case c : {Case{2, 0}, Case{0, 3}}) {
        SdkScope scope;
        CaptureSetup setup{4, 1, 20, 50, kShortRecord, 1};
        const TriggerSettings trigger = sweep(c.sweepMode);
        Buffers buffers;
        scope.queueState(c.state);
        scope.queueCalibration(0, 0);
        const uint16_t result = getData(kFreshUnit, setup, trigger, buffers);
        std::vector<std::string> expected{"write 06 00", "read 512"};
        // The expected traffic is built after the call, because only then does `setup` hold the
        // source the step chose. The re-programming has to come before the calibration request, so
        // that it lies outside the sequence of the read itself.
        for (const auto &line : reprogramming(setup, trigger, kFreshUnit)) expected.push_back(line);
        for (const char *line : {"vendor in A2 0060: 00 00", "write 05 00", "read 512 x40",
                                 "write 03 00", "write 04 00"})
            expected.push_back(line);
        EXPECT_EQ(scope.steps(), expected) << "sweep mode " << c.sweepMode;
        EXPECT_EQ(setup.recordLength, kShortRecord);
        EXPECT_LE(setup.triggerSource, 1);
        EXPECT_EQ(result, setup.triggerSource == 0 ? 1 : 0) << "sweep mode " << c.sweepMode;
    }
}

TEST(AlternateTrigger, ClampsTheBufferItKeepsWithoutScalingIt) {
    SdkScope scope;
    scope.loadGains(0, 12000, 12000);
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 1};
    Buffers buffers;
    for (auto *buffer : {&buffers.ch1, &buffers.ch2}) {
        (*buffer)[0] = 5;
        (*buffer)[1] = 300;
        (*buffer)[2] = 0xFFF0;  // -16
    }
    scope.streamPairs({}, {}, kShortSamples, 128);
    const uint16_t result = scope.readCompleted(0, setup, kMidPositions, buffers.ch1, buffers.ch2,
                                                sweep(0), kLevelTable);
    const auto &kept = result == 0 ? buffers.ch2 : buffers.ch1;
    std::vector<uint16_t> expected(kBufferSamples, 77);
    // Entry 0 was 5 and takes the value of entry 1, where 300 is clamped to 255. The third entry,
    // -16 as a signed value, is clamped to 0. The entries of 77 stay: with the loaded gain of 1.2
    // a scale would have made them 67.
    expected[0] = 255;
    expected[1] = 255;
    expected[2] = 0;
    EXPECT_EQ(kept, expected);
}

TEST(AlternateTrigger, NormalSweepSwitchesOnEveryRestart) {
    const TriggerSettings trigger = sweep(1);
    std::vector<CaptureSetup> setups;
    std::vector<std::vector<std::string>> polls;
    {
        // All polls are made before any reference traffic, and this scope is gone by the time the
        // reference scopes are created. Each setup is stored as its poll left it, so the loop
        // below can repeat the re-programming for exactly that source.
        SdkScope scope;
        CaptureSetup setup{4, 1, 8, 50, kShortRecord, 1};
        for (int poll = 0; poll < 3; ++poll) {
            polls.push_back(pollWithoutTrigger(scope, setup, trigger));
            setups.push_back(setup);
        }
    }
    for (std::size_t poll = 0; poll < polls.size(); ++poll) {
        if (poll) {
            EXPECT_NE(setups[poll].triggerSource, setups[poll - 1].triggerSource);
        }
        SdkScope reference;
        CaptureSetup copy = setups[poll];
        sdSetTriggerAndSampleRate(0, trigger.triggerSlope, &copy, trigger.triggerFilter);
        sdSetFilt(0, &trigger);
        sdSetOffset(0, &kMidPositions, 2, 5, copy.triggerSource, kLevelTable);
        // The first 03 00 restarts the capture before the re-programming and the second restarts
        // it afterwards, just ahead of the trigger enable. Only bulk packets are compared here;
        // vendor requests are not part of writes().
        std::vector<std::string> expected{"03 00"};
        for (const auto &p : reference.writes()) expected.push_back(p);
        expected.insert(expected.end(), {"03 00", "04 00"});
        EXPECT_EQ(polls[poll], expected) << "poll " << poll;
    }
}

// --- calibrated scaling

// Pairs 1 to 7 of a record at position 128; pair 0 is copied over by pair 1.
const std::vector<uint8_t> kRaw{128, 0, 113, 127, 128, 143, 200, 255};
// Vertical expansion about 128 first: 0 -> -8, 113 -> 112, 143 -> 144, 200 -> 204, 255 -> 263.
const std::vector<uint16_t> kGain1{0, 0, 112, 127, 128, 144, 204, 255};
// Then (s - 127) x 1.2f + 127: 112 -> 108.99999 -> 108 with the single-precision gain.
const std::vector<uint16_t> kGain12{0, 0, 108, 127, 128, 147, 219, 255};

Buffers readKnownSamples(SdkScope &scope, uint32_t unit) {
    // Both channels get the same bytes, so a difference between them can come only from their
    // gains. The buffers are cut to the eight known samples afterwards, since the rest is the
    // filler byte 128. Index 0 is expected to be 0 and not 128, as pair 1 is copied over it, and
    // -8 and 263 are clamped to 0 and 255.
    scope.streamPairs(kRaw, kRaw, kShortSamples, 128);
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    Buffers buffers;
    scope.readCompleted(unit, setup, kMidPositions, buffers.ch1, buffers.ch2);
    buffers.ch1.resize(kGain1.size());
    buffers.ch2.resize(kGain1.size());
    return buffers;
}

TEST(CalibratedScaling, UnloadedUnitScalesWithGainOne) {
    SdkScope scope;
    const Buffers buffers = readKnownSamples(scope, kFreshUnit);
    EXPECT_EQ(buffers.ch1, kGain1);
    EXPECT_EQ(buffers.ch2, kGain1);
}

TEST(CalibratedScaling, LoadedGainsApplyToTheirUnitOnly) {
    SdkScope scope;
    // 10000 stands for a gain of 1.0 and 12000 for 1.2. Two units are loaded before either is
    // read, and the unit loaded last is read first, so gains shared between units would give unit
    // 1 a wrong second channel. The second load of unit 2 swaps its values and shows that they are
    // replaced and not combined.
    scope.loadGains(1, 10000, 10000);
    scope.loadGains(2, 10000, 12000);
    Buffers unit2 = readKnownSamples(scope, 2);
    EXPECT_EQ(unit2.ch1, kGain1);
    EXPECT_EQ(unit2.ch2, kGain12);
    Buffers unit1 = readKnownSamples(scope, 1);
    EXPECT_EQ(unit1.ch1, kGain1);
    EXPECT_EQ(unit1.ch2, kGain1);

    scope.loadGains(2, 12000, 10000);
    unit2 = readKnownSamples(scope, 2);
    EXPECT_EQ(unit2.ch1, kGain12);
    EXPECT_EQ(unit2.ch2, kGain1);
}

// --- the state the tests of this suite start from

// What tests leave behind: a unit's gains, its relays all closed, the
// alternate toggle set and polls counted towards an auto trigger. After the
// restore each is as a loaded library has it.
TEST(LoadState, RestoreUndoesGainsRelaysAndTheCycleCounters) {
    {
        SdkScope scope;
        scope.loadGains(kFreshUnit, 12000, 8000);
        dsoSetVoltageAndCouplingSecond(kFreshUnit, 0, 0, 0, 0, 3);
        CaptureSetup setup{0, 2, 5, 50, kShortRecord, 1};
        Buffers buffers;
        // From the load state the first alternate read chooses source 0 and returns 1. The
        // assertion makes sure that the toggle really differs from its starting value, as the
        // check after the restore would otherwise prove nothing.
        ASSERT_EQ(scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2,
                                      sweep(0), kLevelTable),
                  1);
        setup.alternateTrigger = 0;
        for (int poll = 0; poll < 3; ++poll) pollWithoutTrigger(scope, setup, sweep(0));
    }
    restoreLoadState();

    SdkScope scope;
    CaptureSetup setup{0, 2, 5, 50, kShortRecord, 0};  // an auto trigger after 5 polls
    // Polls count for the library as a whole and not per unit. If the three polls from before the
    // restore still counted, the third poll here would be the sixth and would already force a
    // trigger with 02 00. Starting from 0, the sixth poll is the first to do so.
    for (int poll = 1; poll <= 6; ++poll)
        EXPECT_EQ(pollWithoutTrigger(scope, setup, sweep(0)),
                  std::vector<std::string>{poll <= 5 ? "04 00" : "02 00"})
            << "poll " << poll;
    Buffers buffers;
    // This setup has alternate triggering off, so the read returns the toggle without moving it,
    // and 0 is its value at load.
    EXPECT_EQ(scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2), 0)
        << "the alternate toggle";
    const Buffers read = readKnownSamples(scope, kFreshUnit);
    EXPECT_EQ(read.ch1, kGain1);
    EXPECT_EQ(read.ch2, kGain1);
    scope.driver.clearEvents();
    // The library sends a relay change only when it differs from the state it has on record. Had
    // the closed relays from the first block been remembered, opening them here would produce
    // traffic.
    dsoSetVoltageAndCouplingSecond(kFreshUnit, 6, 6, 1, 1, 0);  // every relay open
    EXPECT_TRUE(scope.driver.events().empty()) << "relays sent again";
}

TEST(CalibratedScaling, FailedLevelReadKeepsTheGains) {
    SdkScope scope;
    scope.loadGains(2, 10000, 12000);
    scope.driver.failVendorRequest(0xA2);
    scope.loadGains(2, 10000, 10000);
    // The gains belong to the library and outlast a scope, so a second one can read with them. It
    // is needed because the first scope's driver still fails request 0xA2, which a completed read
    // uses for its calibration. The 1.2 of the first load must still apply to channel 2.
    SdkScope reading;
    EXPECT_EQ(readKnownSamples(reading, 2).ch2, kGain12);
}

TEST(CalibratedScaling, UnwrittenCalibrationByteCountsAsZero) {
    // One channel at timebase 5: the readout corrects the byte of the other
    // converter by the channel's calibration value. A value of 255 taken as
    // it stands would turn every corrected sample into 0.
    struct Case {
        uint16_t channelMode;
        uint8_t evenByte;
        uint8_t oddByte;
        uint8_t cal1;
        uint8_t cal2;
        const char *answer;
    };
    // channelMode 0 fills CH1 and corrects the even byte by the first value;
    // channelMode 1 fills CH2 and corrects the odd byte by the second.
    for (const Case c : {Case{0, 128, 128, 255, 7, "ff 07"}, Case{1, 128, 135, 255, 7, "ff 07"},
                         Case{0, 135, 128, 7, 255, "07 ff"}, Case{1, 128, 128, 7, 255, "07 ff"}}) {
        SdkScope scope;
        std::vector<uint8_t> stream(2 * kShortSamples);
        // The stream alternates between the two converters, even byte first. The whole record is
        // filled, so one uncorrected byte would show as a sample other than 128.
        for (uint32_t n = 0; n < kShortSamples; ++n) {
            stream[2 * n] = c.evenByte;
            stream[2 * n + 1] = c.oddByte;
        }
        scope.driver.appendBulkStream(stream);
        CaptureSetup setup{0, c.channelMode, 5, 50, kShortRecord, 0};
        Buffers buffers;
        scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2, sweep(0),
                            kLevelTable, c.cal1, c.cal2);
        const auto &filled = c.channelMode == 0 ? buffers.ch1 : buffers.ch2;
        EXPECT_EQ(std::vector<uint16_t>(filled.begin(), filled.begin() + kShortSamples),
                  std::vector<uint16_t>(kShortSamples, 128))
            << "channelMode " << c.channelMode << " answer " << c.answer;
        const auto steps = scope.steps();
        // The third step is read by index, so the test stops here if the trace is shorter.
        // Checking that step confirms that the library was really given the 255 and did not see a
        // scripted zero.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[2], std::string("vendor in A2 0060: ") + c.answer);
    }
}

TEST(CalibratedScaling, InAlternateModeScalesOnlyTheChannelThatIsNotTheTriggerSource) {
    // Roll mode reads without the alternate step, so the source stays as set.
    // CH1 200 expands to 204 and scales to 219, CH2 50 expands to 45 and
    // scales to 28; with source 4 both are read raw and left unscaled. A
    // buffer the read leaves alone keeps 77.
    struct Case {
        uint16_t triggerSource;
        uint16_t ch1;
        uint16_t ch2;
    };
    // With source 1 channel 1 is refreshed, with source 0 channel 2. Source 4 names neither
    // channel, and then both buffers take the plain bytes 200 and 50.
    for (const Case c : {Case{1, 219, 77}, Case{0, 77, 28}, Case{4, 200, 50}}) {
        SdkScope scope;
        scope.loadGains(2, 12000, 12000);
        CaptureSetup setup{c.triggerSource, 2, 20, 50, kShortRecord, 1};
        Buffers buffers;
        std::vector<uint16_t> ch1Roll(501), ch2Roll(501);
        RollTiming timing{2, 50, 0, 1.0};
        scope.queueState(2);
        scope.streamPairs(std::vector<uint8_t>(kShortSamples, 200),
                          std::vector<uint8_t>(kShortSamples, 50), kShortSamples, 0);
        sdGetScrollData(2, &setup, &kMidPositions, &timing, 0, 0, buffers.ch1.data(),
                        buffers.ch2.data(), ch1Roll.data(), ch2Roll.data(), 0, 0, 0);
        EXPECT_EQ(std::vector<uint16_t>(buffers.ch1.begin(), buffers.ch1.begin() + kShortSamples),
                  std::vector<uint16_t>(kShortSamples, c.ch1))
            << "source " << c.triggerSource;
        EXPECT_EQ(std::vector<uint16_t>(buffers.ch2.begin(), buffers.ch2.begin() + kShortSamples),
                  std::vector<uint16_t>(kShortSamples, c.ch2))
            << "source " << c.triggerSource;
        // Had the alternate step run, the source would now be 0 or 1 by the toggle's choice, and
        // the expected values above would depend on earlier reads instead of on the row.
        EXPECT_EQ(setup.triggerSource, c.triggerSource);
    }
}

// --- a failed read

// Buffers as an earlier read left them, with entries that scaling, clamping
// or the entry-0 copy would each change: 200 at index 100 moves with any gain
// other than 1.0, 300 and -16 are outside 0..255 and entry 0 differs from 1.
Buffers earlierRead() {
    Buffers buffers;
    for (uint32_t i = 0; i < kBufferSamples; ++i) {
        // The channels run in opposite directions, 10 and 240 at index 10 for example, so data
        // written to the wrong buffer shows up. The ramps stay within 0..250; the values out of
        // range are set by hand below.
        buffers.ch1[i] = static_cast<uint16_t>(i % 251);
        buffers.ch2[i] = static_cast<uint16_t>(250 - i % 251);
    }
    for (auto *buffer : {&buffers.ch1, &buffers.ch2}) {
        (*buffer)[0] = 9;
        (*buffer)[1] = 300;
        (*buffer)[2] = 0xFFF0;
        (*buffer)[100] = 200;
    }
    return buffers;
}

TEST(FailedRead, LeavesTheCallersBuffersAsTheyWerePollAfterPoll) {
    // Gray 0x3C00 is address 10240 and 0xC000 is 32768: each one past its
    // record, so the readout refuses before sending the request.
    struct Case {
        const char *name;
        bool unplugged;
        uint8_t state;
        uint16_t address;
        uint16_t recordLength;
        uint16_t alternate;
        uint16_t sweepMode;           // 3 reads at once, also in state 0
        // Zero bytes are right for the refused addresses, because there the record is not asked
        // for. For a short record one byte short, 20479 bytes are queued and the last of the 40
        // reads gets 511 of its 512.
        std::size_t streamBytes = 0;  // of the record, per poll
    };
    // A record one byte short leaves its last read short, which fails it.
    const Case cases[] = {
        {"unplugged unit", true, 0, 0, kShortRecord, 0, 3},
        {"unplugged unit, long record, alternate", true, 0, 0, kLongRecord, 1, 3},
        {"address past a short record", false, 2, 0x3C00, kShortRecord, 0, 0},
        {"address past a long record", false, 2, 0xC000, kLongRecord, 0, 0},
        {"address past the record, alternate", false, 2, 0x3C00, kShortRecord, 1, 0},
        {"record one byte short", false, 2, 0, kShortRecord, 0, 0, 2 * kShortSamples - 1},
        {"long record one byte short, alternate", false, 2, 0, kLongRecord, 1, 0,
         2 * kLongSamples - 1},
    };
    for (const Case &c : cases) {
        SdkScope scope;
        // Neither gain is 1.0, so scaling a stale buffer moves the 200 at index 100: with 1.2 it
        // would become 214 after one poll, and with 0.8 it would become 185.
        scope.loadGains(2, 12000, 8000);
        if (c.unplugged) scope.driver.unplugUnit(2);
        CaptureSetup setup{1, 2, 20, 50, c.recordLength, c.alternate};
        const Buffers before = earlierRead();
        Buffers buffers = before;
        // Four polls on the same buffers show that a failure changes nothing the first time and
        // that small changes do not add up. With alternate triggering on, they also take the kept
        // and the refreshed buffer through both channels.
        for (int poll = 1; poll <= 4; ++poll) {
            scope.queueState(c.state, c.address);
            scope.queueCalibration(0, 0);
            scope.driver.appendBulkStream(std::vector<uint8_t>(c.streamBytes, 0x40));
            getData(2, setup, sweep(c.sweepMode), buffers);
            ASSERT_EQ(buffers.ch1, before.ch1) << c.name << " poll " << poll;
            ASSERT_EQ(buffers.ch2, before.ch2) << c.name << " poll " << poll;
            EXPECT_EQ(setup.recordLength, c.recordLength) << c.name;
        }
        EXPECT_EQ(scope.driver.openHandles(), 0u) << c.name;
    }
}

TEST(FailedRead, RestOfTheCycleRunsAsAfterASuccessfulRead) {
    SdkScope scope;
    scope.loadGains(2, 12000, 12000);
    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    Buffers buffers = earlierRead();
    scope.readCompleted(2, setup, kMidPositions, buffers.ch1, buffers.ch2);
    for (int poll = 1; poll <= 5; ++poll) pollWithoutTrigger(scope, setup, sweep(0));
    // A refused read still restarts the capture and starts the auto count again.
    scope.driver.clearEvents();
    // Address 10240 is one past the last pair of a short record, whose pairs run from 0 to 10239.
    // The read request 05 00 and the bulk reads are therefore absent from the steps below, while
    // the calibration request before them and the restart after them remain.
    scope.queueState(2, 0x3C00);
    scope.queueCalibration(0, 0);
    getData(2, setup, sweep(0), buffers);
    EXPECT_EQ(scope.steps(),
              (std::vector<std::string>{"write 06 00", "read 512", "vendor in A2 0060: 00 00",
                                        "write 03 00", "write 04 00"}));
    EXPECT_EQ(pollWithoutTrigger(scope, setup, sweep(0)), std::vector<std::string>{"04 00"});
}

TEST(CalibratedScaling, UnitAboveThreeIsReadByNoOneAndKeepsItsBuffers) {
    // scopelink refuses such a unit and sweep mode 3 goes to the read at once:
    // the failed read leaves the buffers alone, whatever unit 0's gains are.
    SdkScope scope;
    scope.loadGains(0, 12000, 12000);
    // 4 is the first number past the valid units 0 to 3, and 0xFFFF is far beyond them. Sweep mode
    // 3 is chosen because it takes the step into the read without a trigger.
    for (uint32_t unit : {4u, 0xFFFFu}) {
        CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
        const Buffers before = earlierRead();
        Buffers buffers = before;
        // Loading unit 0's gains has left events behind. Without clearing them the check for no
        // events at all would fail on traffic that is not from this call.
        scope.driver.clearEvents();
        getData(unit, setup, sweep(3), buffers);
        EXPECT_EQ(buffers.ch1, before.ch1) << unit;
        EXPECT_EQ(buffers.ch2, before.ch2) << unit;
        EXPECT_TRUE(scope.driver.events().empty()) << unit;
    }
}

// --- the pause after a restart

TEST(GetDataSleep, PausesByTimebaseAndTriggerPosition) {
    // The pause is a share of a full value that belongs to the timebase and record length:
    // timebase 24 gives 4000 ms at 100 per cent for a short record and 12000 ms for a long one.
    // Fractions are dropped, so timebase 13 pauses 3 ms at 100 per cent and 1 ms at 50. An
    // expected {0} means that sleep was called with 0, while {} at timebases 10 and 25 means that
    // it was not called.
    struct Case {
        uint16_t timebase;
        uint16_t triggerPosition;
        uint16_t recordLength;  // 0 = short here
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {
        {20, 50, 0, {100}},
        {20, 50, 10, {300}},
        {20, 50, 3, {300}},
        {11, 50, 0, {0}},
        {11, 100, 3, {0}},
        {25, 50, 0, {}},
        {10, 50, 0, {}},
        {13, 50, 0, {1}},
        {14, 33, 0, {3}},
        {15, 100, 3, {10}},
        {16, 5, 0, {2}},
        {17, 3, 3, {1}},
        {18, 30, 0, {30}},
        {19, 30, 10, {105}},
        {21, 10, 0, {40}},
        {21, 10, 3, {120}},
        {22, 7, 0, {70}},
        {22, 7, 3, {210}},
        {23, 100, 0, {2000}},
        {23, 100, 3, {6000}},
        {24, 100, 0, {4000}},
        {24, 100, 3, {12000}},
        {12, 100, 0, {0}},
        // A position above 100 per cent pauses as 100 does.
        {24, 65535, 3, {12000}},
        {24, 101, 0, {4000}},
        {23, 65535, 10, {6000}},
        {13, 1000, 0, {3}},
        {11, 65535, 3, {0}},
        {25, 65535, 0, {}},
    };
    for (const auto &c : cases) {
        SdkScope scope;
        const CaptureSetup setup{0, 2, c.timebase, c.triggerPosition, c.recordLength, 0};
        EXPECT_EQ(sdGetDataSleep(&setup), 1);
        EXPECT_EQ(scope.driver.sleeps(), c.sleeps)
            << "timebase " << c.timebase << " position " << c.triggerPosition << " length "
            << c.recordLength;
        // The function works from the setup alone: it pauses but sends nothing to a unit.
        EXPECT_TRUE(scope.driver.controls().empty());
    }
    SdkScope scope;
    // A null setup gives the same result 1, but not even a pause of 0 is recorded.
    EXPECT_EQ(sdGetDataSleep(nullptr), 1);
    EXPECT_TRUE(scope.driver.events().empty());
}

TEST(GetDataSleep, TheCyclePausesAfterTheRestartWhenLogicDataAnswersZero) {
    // Unlike sdGetDataSleep, the cycle takes the short-record column for
    // recordLength 10, so 0 is a long record here.
    struct Case {
        uint16_t timebase;
        uint16_t triggerPosition;
        uint16_t recordLength;
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {
        {20, 50, kShortRecord, {100}},
        {20, 50, 0, {300}},
        {24, 100, kLongRecord, {12000}},
        {13, 50, kShortRecord, {1}},
        {25, 50, kShortRecord, {}},
        {10, 50, kLongRecord, {}},
        // A position above 100 per cent pauses as 100 does.
        {24, 65535, kLongRecord, {12000}},
        {24, 101, kShortRecord, {4000}},
        {22, 65535, 0, {3000}},
    };
    for (const auto &c : cases) {
        SdkScope scope;
        // This makes the logic-data call answer 0 for as long as the object lives, which is the
        // condition for a pause. The count of calls is checked after the read, so that a row
        // expecting no pause cannot pass merely because the question was not asked.
        const LogicDataAnswer logicData(0);
        CaptureSetup setup{0, 2, c.timebase, c.triggerPosition, c.recordLength, 0};
        Buffers buffers;
        scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2);
        EXPECT_GT(logicData.calls(), 0u);
        EXPECT_EQ(scope.driver.sleeps(), c.sleeps)
            << "timebase " << c.timebase << " position " << c.triggerPosition << " length "
            << c.recordLength;
        // The pause lies between the restart and the trigger enable.
        auto steps = scope.steps();
        ASSERT_GE(steps.size(), 2u);
        // Keeps the tail of the trace: the restart and the trigger enable, with the pause between
        // them when one is expected. The query, calibration and record reads before them are
        // covered by other tests.
        steps.erase(steps.begin(), steps.end() - (c.sleeps.empty() ? 2 : 3));
        std::vector<std::string> expected{"write 03 00", "write 04 00"};
        if (!c.sleeps.empty())
            expected.insert(expected.begin() + 1, "sleep " + std::to_string(c.sleeps[0]));
        EXPECT_EQ(steps, expected) << "timebase " << c.timebase;
    }
}

TEST(GetDataSleep, TheCycleDoesNotPauseWhileLogicDataAnswersOne) {
    SdkScope scope;
    // At timebase 24 and 100 per cent a short record would pause for 4000 ms if logic data
    // answered 0, so an empty list of sleeps comes from the answer and not from a pause that
    // happens to be zero.
    CaptureSetup setup{0, 2, 24, 100, kShortRecord, 0};
    Buffers buffers;
    scope.readCompleted(kFreshUnit, setup, kMidPositions, buffers.ch1, buffers.ch2);
    EXPECT_TRUE(scope.driver.sleeps().empty());
}

}  // namespace
}  // namespace scope::test
