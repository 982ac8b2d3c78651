// The capture state machine, the frozen record, the deterministic clock and
// what the simulator reports it understood from the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Drives a simulated scope through the dso calls and checks the state each poll reports, the
// samples read back and what the simulator decoded from the wire. A capture runs in a fixed order:
// program an Acquisition, start, enable the trigger, poll until the state is 2, then read at the
// address that poll gave. Tests work on a fresh SimScope, so no settings or records pass between
// them. Simulated time moves only in pauses and polls, so tests that depend on time count polls
// instead of waiting.
constexpr uint64_t kMillisecond = 1000000;

// The sample rate is never programmed, only used to pick the signal's frequency, so it has to be
// the rate the scope runs at for this timebase.
struct SweepCase {
    const char *name;
    uint16_t timebase;
    uint16_t recordLength;
    uint16_t position;
    double sampleRate;
};

class NormalSweep : public ::testing::TestWithParam<SweepCase> {};

// Normal sweep restarts the capture at every poll that finds no trigger.
TEST_P(NormalSweep, CompletesAlthoughEveryFruitlessPollRestarts) {
    const SweepCase &c = GetParam();
    SimScope scope;
    // One signal period lasts 1000 samples at every timebase: 125 kHz at 125 MS/s, 2.5 Hz at 2500
    // S/s. A trigger crossing is therefore never far away, measured in samples.
    scope.setSignal(0, SCOPESIM_SQUARE, c.sampleRate / 1000, 0.5);
    Acquisition a;
    a.setup = {0, 2, c.timebase, c.position, c.recordLength, 0};
    scope.program(a);
    int polls = 0;
    uint32_t address = 0;
    // Nothing has been started yet, so it is a poll giving 0 that makes the loop start the first
    // capture. State 1 is polled again without a restart, because the record is already filling. A
    // fourth poll, whatever it finds, leaves the count at 4 and fails the limit of 3 below.
    for (uint16_t state = 0; polls < 4;) {
        state = dsoGetCaptureState(0, &address);
        ++polls;
        if (state >= 2) break;
        if (state == 0) {
            dsoCaptureStart(0);
            // A second start before the trigger is enabled must not keep the capture from
            // completing.
            dsoCaptureStart(0);
            dsoTriggerEnabled(0);
        }
    }
    EXPECT_LE(polls, 3);
    EXPECT_EQ(scope.read(a, address).status, 1);
}

INSTANTIATE_TEST_SUITE_P(Timebases, NormalSweep,
                         ::testing::Values(SweepCase{"fastest", 0, 0, 50, 125e6},
                                           SweepCase{"timebase_10", 10, 0, 50, 100e6},
                                           SweepCase{"timebase_16", 16, 0, 99, 1e6},
                                           SweepCase{"slowest_short", 24, 0, 99, 2500},
                                           SweepCase{"slowest_long", 24, 3, 99, 2500},
                                           SweepCase{"slow_25", 25, 0, 99, 1000},
                                           SweepCase{"slow_30", 30, 3, 99, 100}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(CaptureState, WaitsWithoutACrossingUntilForced) {
    SimScope scope;  // every input at 0 V DC
    Acquisition a;
    // The level sits away from the trace of the constant 0 V input, so no crossing can occur.
    a.positions.ch1TriggerLevel = 100;
    scope.program(a);
    dsoCaptureStart(0);
    dsoTriggerEnabled(0);
    // A start value other than 0 shows that a waiting poll writes 0 to the address instead of
    // leaving it untouched.
    uint32_t address = 0xFFFF;
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_EQ(dsoGetCaptureState(0, &address), 0);
        EXPECT_EQ(address, 0u);
    }
    // Forcing stands in for the missing crossing, so the very next poll finds the record complete.
    EXPECT_EQ(dsoForceTrigger(0), 1u);
    EXPECT_EQ(dsoGetCaptureState(0, &address), 2);
}

TEST(CaptureState, ReportsOneWhileThePostTriggerPartFills) {
    SimScope scope;
    Acquisition a;
    a.setup = {0, 2, 24, 0, 3, 0};  // 13 s after the trigger at 2.5 kS/s
    scope.program(a);
    dsoCaptureStart(0);
    dsoTriggerEnabled(0);
    // A rising edge 15 s from now: the first poll (20 s on) finds the record
    // filling, the second finds it complete.
    ScopeSimSignal square;
    scopesimSignalInit(&square, SCOPESIM_SQUARE, 0.05, 0.5);
    // The simulated clock counts nanoseconds, while the signal's frequency and phase work in
    // seconds.
    const double edge = static_cast<double>(scopesimNow(scope.sim())) * 1e-9 + 15.0;
    // Cancels the part of a cycle that has passed at the edge, so a new 20 s period begins exactly
    // there. With the clock at 3 s the edge is at 18 s, 0.9 of a cycle, and the phase becomes -324
    // degrees.
    square.phase = -360.0 * (0.05 * edge - std::floor(0.05 * edge));
    scopesimSetSignal(scope.sim(), 0, 0, &square);
    uint32_t address = 0;
    // This poll looks 5 s after the edge, with 5 of the 13 s filled. The next one looks 25 s after
    // it, well past the end.
    EXPECT_EQ(dsoGetCaptureState(0, &address), 1);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(dsoGetCaptureState(0, &address), 2);
}

TEST(CaptureState, ACompletedRecordIsFrozenUntilTheNextStart) {
    SimScope scope;
    scope.setSignal(0, SCOPESIM_SINE, 1000, 1.0);
    scope.setSignal(1, SCOPESIM_SQUARE, 3000, 0.5);
    Acquisition a;
    scope.program(a);
    // The address is signed so that a negative value can report a capture that did not complete;
    // it is checked before the cast to unsigned.
    const int64_t address = scope.capture();
    ASSERT_GE(address, 0);
    const Channels first = scope.read(a, static_cast<uint32_t>(address));

    // Range, trigger source, channel mode, timebase and positions all change, and then the input
    // too, but no start is sent. A readout that sampled the signal anew or used the latest
    // programming would differ from the first.
    Acquisition other;
    other.ch1Volt = 2;
    other.setup = {1, 1, 5, 10, 0, 0};
    other.positions = {30, 220, 30, 220, 128};
    scope.program(other);
    scope.setSignal(0, SCOPESIM_DC, 0, 0.3);
    uint32_t again = 0;
    EXPECT_EQ(dsoGetCaptureState(0, &again), 2);
    EXPECT_EQ(again, static_cast<uint32_t>(address));
    // The read is given the settings of the capture, not the ones programmed since.
    EXPECT_TRUE(scope.read(a, again) == first);
}

// As in alternate triggering: the record waiting was captured on CH1 alone at
// a fast timebase, the readout is asked for it after CH2 has been set up.
TEST(CaptureState, AlternateReadoutGetsTheRecordInItsCapturedLayout) {
    SimScope scope;
    scope.setSignal(0, SCOPESIM_SINE, 5e6, 0.5);
    scope.setSignal(1, SCOPESIM_DC, 0, 0.0);
    Acquisition a;
    a.setup = {0, 0, 5, 50, 0, 1};
    scope.program(a);
    const int64_t address = scope.capture();
    ASSERT_GE(address, 0);
    // From here the setup passed to the readout no longer matches the one the record was captured
    // with.
    a.setup.triggerSource = 1;
    a.setup.channelMode = 3;
    scope.program(a);
    const Channels read = scope.read(a, static_cast<uint32_t>(address));
    ASSERT_EQ(read.status, 1);
    // A 0.5 V amplitude is 1 V from peak to peak, which covers 64 counts here.
    EXPECT_NEAR(peakToPeak(read.ch1, 2, kShort), 64 * 0.5 / 0.5, 2);
    const auto crossings = risingCrossings(read.ch1, 127, 8, 2, kShort);
    // Guards the division below, which needs at least two crossings to measure a period.
    ASSERT_GE(crossings.size(), 3u);
    // N crossings enclose N - 1 periods. A 5 MHz period of 50 samples means 250 MS/s, twice the
    // 125 MS/s of the fastest normal sweep case above.
    EXPECT_NEAR((crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1),
                50.0, 1.0);
}

TEST(Clock, AdvancesOnlyThroughPausesAndPolls) {
    SimScope scope;
    const uint64_t start = scopesimNow(scope.sim());
    InitLevelRange(0);
    dsoSetVoltageAndCouplingSecond(0, 0, 0, 1, 1, 0);
    // The 750 ms are the pauses of both calls above added together; a changed pause in either one
    // shows here.
    EXPECT_EQ(scopesimNow(scope.sim()) - start, 750 * kMillisecond);
    dsoGetFPGAVersion(0);
    dsoCaptureStart(0);
    EXPECT_EQ(scopesimNow(scope.sim()) - start, 750 * kMillisecond);
    uint32_t address = 0;
    dsoGetCaptureState(0, &address);
    EXPECT_EQ(scopesimNow(scope.sim()) - start, (750 + SCOPESIM_POLL_STEP_MS) * kMillisecond);
}

// Builds a new simulator on each call and fixes both noise seeds, so two calls differ in nothing
// that could alter the samples.
Channels noisyAcquisition() {
    SimScope scope;
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, SCOPESIM_TRIANGLE, 777, 0.9);
    signal.noise = 0.05;
    signal.seed = 42;
    scopesimSetSignal(scope.sim(), 0, 0, &signal);
    scopesimSignalInit(&signal, SCOPESIM_NOISE, 0, 0.4);
    signal.seed = 3;
    scopesimSetSignal(scope.sim(), 0, 1, &signal);
    Acquisition a;
    a.setup.timebase = 18;
    return scope.acquire(a);
}

TEST(Clock, TheSameCallsGiveTheSameSamples) {
    const Channels first = noisyAcquisition();
    // Without this check, two readouts that failed alike could also compare equal.
    ASSERT_EQ(first.status, 1);
    EXPECT_TRUE(noisyAcquisition() == first);
}

TEST(Status, ShowsWhatTheWireProgrammed) {
    SimScope scope;
    Acquisition a;
    a.ch1Volt = 7;
    a.ch2Volt = 1;
    // Coupling 0 is AC: the status below shows CH2 as AC coupled, and CH1, left at its default, as
    // not.
    a.ch2Coupling = 0;
    a.setup = {1, 2, 19, 25, 3, 0};
    a.positions = {40, 200, 90, 60, 128};
    a.slope = 1;
    scope.program(a);
    ScopeSimStatus status{};
    ASSERT_EQ(scopesimGetStatus(scope.sim(), 0, &status), 1);
    EXPECT_EQ(status.voltIndex[0], 7u);
    EXPECT_EQ(status.voltIndex[1], 1u);
    EXPECT_EQ(status.acCoupled[0], 0u);
    EXPECT_EQ(status.acCoupled[1], 1u);
    EXPECT_NEAR(status.position[0], 40.0, 0.05);
    EXPECT_NEAR(status.position[1], 200.0, 0.05);
    // With CH2 as the trigger source, its own level of 60 applies and the 90 set for CH1 must not
    // show up.
    EXPECT_NEAR(status.triggerLevel, 60.0, 0.05);
    EXPECT_EQ(status.triggerSource, 1u);
    EXPECT_EQ(status.fallingSlope, 1u);
    EXPECT_EQ(status.channelInput, 2u);
    EXPECT_EQ(status.longRecord, 1u);
    EXPECT_EQ(status.timebase, 19u);
    EXPECT_DOUBLE_EQ(status.sampleRate, 100e3);
    EXPECT_EQ(status.triggerPosition, 25u);
    EXPECT_EQ(status.linkMode, 1u);
}

TEST(Status, TheCombinedPacketProgramsTheSameCapture) {
    SimScope scope;
    const double rate = 1e6;
    // The period is 800 samples at 1 MS/s, so the seven-sample window searched below can hold no
    // more than one rising edge.
    scope.setSignal(1, SCOPESIM_SQUARE, rate / 800, 0.5);
    Acquisition a;
    a.setup = {1, 2, 16, 30, 0, 0};
    scope.program(a);
    dsoSetChIn(0, 0);  // overwritten by the combined packet below
    ASSERT_EQ(dsoSetTriggerAndSampleRate(0, 0, &a.setup), 1);
    ScopeSimStatus status{};
    scopesimGetStatus(scope.sim(), 0, &status);
    EXPECT_EQ(status.timebase, 16u);
    EXPECT_EQ(status.triggerPosition, 30u);
    EXPECT_EQ(status.triggerSource, 1u);
    EXPECT_EQ(status.channelInput, 2u);
    const int64_t address = scope.capture();
    ASSERT_GE(address, 0);
    const Channels read = scope.read(a, static_cast<uint32_t>(address));
    const std::size_t expected = triggerIndex(30, kShort);
    const int64_t edge = firstEdge(read.ch2, 127, false, expected - 3, expected + 4);
    // Both sides are signed, since an unsigned difference would wrap when the edge comes one
    // sample early.
    EXPECT_LE(std::abs(edge - static_cast<int64_t>(expected)), 1);
}

// Matches whole lines only. A line of 200 characters or more is cut to fit the buffer and cannot
// match.
bool logHas(ScopeSim *sim, const std::string &wanted) {
    char line[200];
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        scopesimLogLine(sim, i, line, sizeof line);
        if (wanted == line) return true;
    }
    return false;
}

TEST(TrafficLog, DecodesRequestsAndCommands) {
    SimScope scope;
    Acquisition a;
    a.setup = {0, 2, 16, 50, 0, 0};
    scope.program(a);
    dsoCaptureStart(0);
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: link mode 1"));
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: transfer size: 512"));
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: read level table, 88 bytes"));
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: relay CH1 below 6 on"));
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: command 0E sample rate: flags 02 P -99 Q -49"));
    EXPECT_TRUE(logHas(scope.sim(), "unit 0: command 0F trigger length: pre 27646 post 27646"));
    EXPECT_TRUE(logHas(scope.sim(),
                       "unit 0: command 03 capture start: timebase 16, 1e+06 S/s, 10240 pairs, "
                       "trigger at 50%"));
    EXPECT_TRUE(logHas(scope.sim(), "sleep 50 ms"));

    scopesimLogClear(scope.sim());
    EXPECT_EQ(scopesimLogSize(scope.sim()), 0u);
    dsoSearchDevice(3);
    EXPECT_TRUE(logHas(scope.sim(), "unit 3: open: not plugged in"));
    char small[8];
    // The return value is the full length of the line, 28, although the buffer takes just 7
    // characters and the terminator.
    EXPECT_EQ(scopesimLogLine(scope.sim(), 0, small, sizeof small), 28u);
    EXPECT_STREQ(small, "unit 3:");
}

}  // namespace
}  // namespace scope::simtest
