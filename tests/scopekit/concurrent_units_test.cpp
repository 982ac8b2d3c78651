// SDK calls on different units from several threads at once, one of them
// running the acquisition cycle: each unit keeps its own gains and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace scope::test {
namespace {

using instrument::kCh1GainEntry;
using instrument::kCh2GainEntry;
using instrument::kLevelEntries;

constexpr uint32_t kUnits = SCOPESIM_UNIT_COUNT;
constexpr uint32_t kCycleUnit = 0;  // the one unit whose thread runs sdGetData
constexpr uint32_t kHalfVolt = 5;
constexpr uint32_t kDcCoupling = 1;
constexpr double kCh1Volts = 0.5;  // one division: 32 counts before the gain
constexpr uint16_t kUntouched = 0xFFFF;
const ChannelPositions kPositions{128, 128, 128, 128, 128};
constexpr int kCh1Zero = 127;

// Unit k has the gains 1 + k/4 in its level table, and CH2 on a range of its own.
uint16_t gainEntry(uint32_t unit) { return static_cast<uint16_t>(10000 + 2500 * unit); }
double gain(uint32_t unit) { return 1.0 + 0.25 * unit; }
uint32_t ch2Volt(uint32_t unit) { return 3 + unit; }

struct UnitRun {
    std::array<uint16_t, kLevelEntries> levels{};
    uint16_t levelsRead = 0;
    CaptureSetup setup{0, 2, 16, 50, 10, 0};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(instrument::kGroundLineEntries, kUntouched);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(instrument::kGroundLineEntries, kUntouched);
    std::vector<uint16_t> ch1Roll = std::vector<uint16_t>(instrument::kRollValues, 0);
    std::vector<uint16_t> ch2Roll = std::vector<uint16_t>(instrument::kRollValues, 0);
    bool read = false;
};

void programUnit(uint32_t unit, UnitRun &run) {
    const TriggerSettings trigger{0, 0, 0, 0, 0};
    sdInitLevelRange(unit);
    run.levelsRead = sdGetChannelLevel(unit, run.levels.data(), kLevelEntries);
    sdSetVoltageAndCoupling(unit, kHalfVolt, ch2Volt(unit), kDcCoupling, kDcCoupling, 0);
    sdSetFilt(unit, &trigger);
    sdSetTriggerAndSampleRate(unit, 0, &run.setup, 0);
    sdSetOffset(unit, &kPositions, kHalfVolt, ch2Volt(unit), 0, run.levels.data());
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
}

// Auto sweep on a level that never crosses the trigger: forced after a few polls.
void runCycle(uint32_t unit, UnitRun &run) {
    const TriggerSettings trigger{0, 0, 0, 0, 0};
    for (int poll = 0; poll < 50 && run.ch1[1] == kUntouched; ++poll)
        sdGetData(unit, kHalfVolt, ch2Volt(unit), run.ch1.data(), run.ch2.data(), &run.setup,
                  &trigger, &kPositions, run.levels.data(), 0);
    run.read = run.ch1[1] != kUntouched;
}

// The first call starts the roll, the second makes one step.
void runRoll(uint32_t unit, UnitRun &run) {
    RollTiming timing{0, 50, 0, 0};
    for (int call = 0; call < 2; ++call) {
        timing.now += 1.5;
        sdGetScrollData(unit, &run.setup, &kPositions, &timing, 0, 0, run.ch1.data(),
                        run.ch2.data(), run.ch1Roll.data(), run.ch2Roll.data(), 0, 0, 0);
    }
    run.read = timing.lastStep > 0;
}

TEST(ConcurrentSdk, CallsOnDifferentUnitsWithOneCycleRunningKeepEachUnitsGains) {
    ScopeSim *sim = scopesimCreate();
    scopelinkSetDriver(scopesimDriver(sim));
    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        std::array<uint16_t, kLevelEntries> table{};
        scopesimFactoryLevelTable(table.data());
        table[kCh1GainEntry] = table[kCh2GainEntry] = gainEntry(unit);
        scopesimPlug(sim, unit, 1);
        scopesimSetLevelTable(sim, unit, table.data());
        ScopeSimSignal dc;
        scopesimSignalInit(&dc, SCOPESIM_DC, 0, kCh1Volts);
        scopesimSetSignal(sim, unit, 0, &dc);
    }

    std::array<UnitRun, kUnits> runs{};
    std::vector<std::thread> threads;
    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        threads.emplace_back([&runs, unit] {
            programUnit(unit, runs[unit]);
            if (unit == kCycleUnit) {
                runCycle(unit, runs[unit]);
            } else {
                runRoll(unit, runs[unit]);
            }
        });
    }
    for (auto &thread : threads) thread.join();

    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        SCOPED_TRACE(unit);
        const UnitRun &run = runs[unit];
        EXPECT_EQ(run.levelsRead, 1);
        EXPECT_EQ(run.levels[kCh1GainEntry], gainEntry(unit));
        EXPECT_EQ(run.setup.recordLength, 10);
        ASSERT_TRUE(run.read);
        // The raw level lies within a count of 32 above the zero line; the
        // units' levels lie 8 counts apart.
        const double level = kCh1Zero + 32 * gain(unit);
        const double tolerance = 1 + gain(unit);
        if (unit == kCycleUnit) {
            const auto [low, high] =
                std::minmax_element(run.ch1.begin() + 1, run.ch1.begin() + 10240);
            EXPECT_NEAR(*low, level, tolerance);
            EXPECT_NEAR(*high, level, tolerance);
        } else {
            EXPECT_NEAR(run.ch1Roll.back(), level, tolerance);
        }
        ScopeSimStatus status{};
        ASSERT_EQ(scopesimGetStatus(sim, unit, &status), 1);
        EXPECT_EQ(status.voltIndex[0], kHalfVolt);
        EXPECT_EQ(status.voltIndex[1], ch2Volt(unit));
    }
    EXPECT_EQ(scopesimOpenHandles(sim), 0u);
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim);
}

}  // namespace
}  // namespace scope::test
