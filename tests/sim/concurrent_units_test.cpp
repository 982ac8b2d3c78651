// scopelink calls on different units from several threads at once: each unit
// ends up with its own settings, memory records and samples.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "common/instrument.h"
#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

using instrument::kCountsPerDivision;
using instrument::kVoltsPerDivision;

// Runs one thread per simulated unit against a single shared simulator and checks that no unit
// picks up the settings, address or samples of another. The main thread makes a plan for each
// unit, plugs it in and sets its inputs before any thread starts. Each thread then programs,
// captures and reads its own unit and stores the outcome in its own slot. The checks run after all
// threads are joined, so the results need no lock.
constexpr uint32_t kUnits = SCOPESIM_UNIT_COUNT;
constexpr uint32_t kRounds = 2;

// Unit k: CH1 at 0.5 V per division, CH2 on a range of its own; both inputs
// carry DC levels of their own.
struct UnitPlan {
    Acquisition acquisition;
    double ch1Volts;
    double ch2Volts;
    uint8_t deviceAddress;
};

// Derives the values from the unit number so that mixed-up units show. Unit 1 gets CH2 range 4,
// timebase 15, filter 1, inputs of 0.25 V and -0.2 V, and address 0x41. The highest unit number
// plus 3 must still be a valid range index.
UnitPlan planFor(uint32_t unit) {
    UnitPlan plan{};
    plan.acquisition.ch1Volt = 5;
    plan.acquisition.ch2Volt = 3 + unit;
    plan.acquisition.setup = {0, 2, static_cast<uint16_t>(14 + unit), 50, 0, 0};
    plan.acquisition.filter = unit & 1;
    plan.ch1Volts = 0.25 * unit;
    plan.ch2Volts = -0.1 * (unit + 1);
    plan.deviceAddress = static_cast<uint8_t>(0x40 + unit);
    return plan;
}

// A higher position lowers the trace: at position 128, 0 V reads 127. A voltage equal to the
// range's volts per division adds kCountsPerDivision.
double expectedLevel(double volts, uint32_t voltIndex, uint16_t position) {
    return 255.0 - position + kCountsPerDivision * volts / kVoltsPerDivision[voltIndex];
}

// Each round overwrites these fields, so what the checks see is what the last successful steps
// left.
struct UnitResult {
    Channels channels;
    uint16_t addressWritten = 0;
    uint16_t addressRead = 0;
    uint16_t found = 0;
};

// What one application thread does with its unit, several times over.
UnitResult workOn(const SimScope &scope, uint32_t unit, const UnitPlan &plan) {
    UnitResult result;
    for (uint32_t round = 0; round < kRounds; ++round) {
        result.found = dsoSearchDevice(unit);
        result.addressWritten = dsoSetDeviceAddress(unit, &plan.deviceAddress);
        uint16_t address = 0;
        if (dsoGetDeviceAddress(unit, &address)) result.addressRead = address;
        scope.program(plan.acquisition, unit);
        const int64_t trigger = scope.capture(unit, 1);
        // A negative value is no address, and the cast would turn it into a huge one.
        if (trigger >= 0)
            result.channels = scope.read(plan.acquisition, static_cast<uint32_t>(trigger), unit);
    }
    return result;
}

TEST(ConcurrentUnits, CallsOnDifferentUnitsFromSeveralThreadsStayApart) {
    SimScope scope;
    std::array<UnitPlan, kUnits> plans{};
    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        plans[unit] = planFor(unit);
        scopesimPlug(scope.sim(), unit, 1);
        scope.setSignal(0, SCOPESIM_DC, 0, plans[unit].ch1Volts, unit);
        scope.setSignal(1, SCOPESIM_DC, 0, plans[unit].ch2Volts, unit);
    }

    // The size is fixed before the threads start, so no slot moves while a thread writes to it.
    std::array<UnitResult, kUnits> results{};
    std::vector<std::thread> threads;
    // The unit number is captured by value because the loop changes it while earlier threads still
    // run.
    for (uint32_t unit = 0; unit < kUnits; ++unit)
        threads.emplace_back([&, unit] { results[unit] = workOn(scope, unit, plans[unit]); });
    // Joining must come before the checks, and before the plans and the scope that the threads
    // refer to go away.
    for (auto &thread : threads) thread.join();

    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        SCOPED_TRACE(unit);
        const UnitPlan &plan = plans[unit];
        const UnitResult &result = results[unit];
        EXPECT_EQ(result.found, 1);
        EXPECT_EQ(result.addressWritten, 1);
        EXPECT_EQ(result.addressRead, plan.deviceAddress);
        ScopeSimStatus status{};
        ASSERT_EQ(scopesimGetStatus(scope.sim(), unit, &status), 1);
        EXPECT_EQ(status.voltIndex[0], plan.acquisition.ch1Volt);
        EXPECT_EQ(status.voltIndex[1], plan.acquisition.ch2Volt);
        EXPECT_EQ(status.timebase, plan.acquisition.setup.timebase);
        // The filter setting appears two bits up in the status: 1 reads as 4.
        EXPECT_EQ(status.filterBits, plan.acquisition.filter << 2);

        const Channels &read = result.channels;
        ASSERT_EQ(read.status, 1);
        const auto &positions = plan.acquisition.positions;
        EXPECT_NEAR(midLevel(read.ch1, 1, read.ch1.size()),
                    expectedLevel(plan.ch1Volts, plan.acquisition.ch1Volt, positions.ch1Position),
                    1.0);
        EXPECT_NEAR(midLevel(read.ch2, 1, read.ch2.size()),
                    expectedLevel(plan.ch2Volts, plan.acquisition.ch2Volt, positions.ch2Position),
                    1.0);
    }
    EXPECT_EQ(scopesimOpenHandles(scope.sim()), 0u);
}

}  // namespace
}  // namespace scope::simtest
