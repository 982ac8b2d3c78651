// The simulated clock stops at its limit instead of overflowing, and
// captures keep working on the stopped clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

constexpr uint32_t kLongestPause = 0xFFFFFFFF;  // ms
// Past 2^63 ns: about 2148 of the longest pauses.
constexpr int kPauses = 2400;

// Sleeps through the driver seam, as scopelink and scopekit pause.
void sleepPastTheLimit(ScopeSim *sim) {
    const ScopeDriver *driver = scopesimDriver(sim);
    uint64_t previous = scopesimNow(sim);
    for (int pause = 0; pause < kPauses; ++pause) {
        driver->sleep(driver->context, kLongestPause);
        const uint64_t now = scopesimNow(sim);
        ASSERT_GE(now, previous) << "after pause " << pause;
        ASSERT_LE(now, SCOPESIM_CLOCK_LIMIT) << "after pause " << pause;
        previous = now;
    }
}

TEST(ClockLimit, PausesAndPollsStopTheClockAtItsLimit) {
    SimScope scope;
    sleepPastTheLimit(scope.sim());
    EXPECT_EQ(scopesimNow(scope.sim()), SCOPESIM_CLOCK_LIMIT);
    uint32_t address = 0;
    dsoGetCaptureState(0, &address);
    EXPECT_EQ(scopesimNow(scope.sim()), SCOPESIM_CLOCK_LIMIT);
}

TEST(ClockLimit, ACaptureOnTheStoppedClockTriggersOnItsEdge) {
    SimScope scope;
    sleepPastTheLimit(scope.sim());
    scope.setSignal(0, SCOPESIM_SINE, 100, 1.0);
    Acquisition a;
    a.setup = {0, 2, 20, 50, 0, 0};  // 50 kS/s, 200 ms of record
    scope.program(a);
    dsoCaptureStart(0);
    dsoTriggerEnabled(0);
    uint32_t address = 0;
    ASSERT_EQ(dsoGetCaptureState(0, &address), 2) << "the first poll finds the record complete";
    const Channels read = scope.read(a, address);
    ASSERT_EQ(read.status, 1);
    EXPECT_NEAR(peakToPeak(read.ch1, 2, kShort), 2 * 64, 2);
    const auto expected = static_cast<int64_t>(triggerIndex(50, kShort));
    const int64_t edge =
        firstEdge(read.ch1, 127, false, static_cast<std::size_t>(expected - 3), kShort);
    EXPECT_LE(std::abs(edge - expected), 1);
    EXPECT_EQ(scopesimNow(scope.sim()), SCOPESIM_CLOCK_LIMIT);
}

TEST(ClockLimit, AForcedCaptureOnTheStoppedClockCompletes) {
    SimScope scope;  // 0 V everywhere: nothing crosses the trigger level
    sleepPastTheLimit(scope.sim());
    Acquisition a;
    a.setup = {0, 2, 24, 50, 3, 0};  // the longest fill: 2.5 kS/s, long record
    a.positions.ch1TriggerLevel = 100;
    scope.program(a);
    dsoCaptureStart(0);
    dsoTriggerEnabled(0);
    uint32_t address = 0;
    EXPECT_EQ(dsoGetCaptureState(0, &address), 0);
    dsoForceTrigger(0);
    ASSERT_EQ(dsoGetCaptureState(0, &address), 2);
    const Channels read = scope.read(a, address);
    ASSERT_EQ(read.status, 1);
    EXPECT_EQ(read.ch1[100], 127);
}

}  // namespace
}  // namespace scope::simtest
