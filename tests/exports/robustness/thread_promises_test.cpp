// What the public headers promise about threads, beyond the units and driver
// swaps that the sim, scopekit and scopelink suites cover: the simulator's
// functions from any thread while exports run, the calls that may overlap
// any call on the same unit, and read-only records shared by calls that run
// at once. Meant for the ThreadSanitizer build as much as for the results.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

constexpr int kRounds = 3;

Acquisition acquisitionFor(uint32_t unit) {
    Acquisition acquisition;
    acquisition.setup = {0, 2, static_cast<uint16_t>(15 + unit), 50, 0, 0};
    return acquisition;
}

// The level of a DC input after the readout, as an acquisition shows it.
double levelOf(const Channels &channels) { return midLevel(channels.ch1, 1, channels.ch1.size()); }

// Runs `work` on its own thread until `stop` is set, at least once.
template <class Work>
std::thread repeating(const std::atomic<bool> &stop, Work work) {
    return std::thread([&stop, work]() mutable {
        do {
            work();
        } while (!stop.load());
    });
}

// Units 0 and 1 acquire while other threads inspect the simulator, change
// units 2 and 3 (plugging, signals, faults) and its log; the acquisitions
// come out as they do alone.
TEST(ThreadPromises, SimulatorFunctionsRunFromAnyThreadWhileExportsRun) {
    SimScope scope;
    ScopeSim *sim = scope.sim();
    for (uint32_t unit = 0; unit < 2; ++unit) {
        scopesimPlug(sim, unit, 1);
        scope.setSignal(0, SCOPESIM_DC, 0, 0.5 + 0.25 * unit, unit);
    }
    std::array<double, 2> alone{};
    for (uint32_t unit = 0; unit < 2; ++unit)
        alone[unit] = levelOf(scope.acquire(acquisitionFor(unit), unit));

    std::atomic<bool> stop{false};
    std::vector<std::thread> helpers;
    helpers.push_back(repeating(stop, [sim] {
        ScopeSimStatus status{};
        scopesimGetStatus(sim, 0, &status);
        scopesimNow(sim);
        scopesimOpenHandles(sim);
        scopesimIsPlugged(sim, 1);
        char line[80];
        const uint32_t lines = scopesimLogSize(sim);
        if (lines > 0) scopesimLogLine(sim, lines - 1, line, sizeof line);
        std::array<uint16_t, SCOPESIM_LEVEL_ENTRIES> levels{};
        scopesimGetLevelTable(sim, 1, levels.data());
    }));
    helpers.push_back(repeating(stop, [sim, plugged = true]() mutable {
        plugged = !plugged;
        scopesimPlug(sim, 3, plugged);
        ScopeSimSignal signal;
        scopesimSignalInit(&signal, SCOPESIM_SINE, 1000.0, plugged ? 1.0 : 0.5);
        scopesimSetSignal(sim, 2, 0, &signal);
        scopesimSetExternalSignal(sim, 2, &signal);
        scopesimFailControls(sim, 3, 0, 1, 2);
        scopesimShortReads(sim, 2, 0, 1, 16);
        scopesimSetCalData(sim, 2, 1, 2);
        scopesimLogSetCapacity(sim, plugged ? 500 : 1000);
    }));

    std::array<std::vector<double>, 2> levels;
    std::vector<std::thread> workers;
    for (uint32_t unit = 0; unit < 2; ++unit) {
        workers.emplace_back([&, unit] {
            for (int round = 0; round < kRounds; ++round)
                levels[unit].push_back(levelOf(scope.acquire(acquisitionFor(unit), unit)));
        });
    }
    for (auto &worker : workers) worker.join();
    stop = true;
    for (auto &helper : helpers) helper.join();

    for (uint32_t unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(unit);
        ASSERT_EQ(levels[unit].size(), static_cast<std::size_t>(kRounds));
        for (const double level : levels[unit]) EXPECT_EQ(level, alone[unit]);
    }
    EXPECT_EQ(scopesimOpenHandles(sim), 0u);
}

// dsoSearchDevice and dsoGetLogicData may overlap any call on the same unit,
// and scopelinkSleep and sdGetDataSleep may run at any time.
TEST(ThreadPromises, CallsThatMayOverlapAnyCallOnTheSameUnit) {
    SimScope scope;
    scope.setSignal(0, SCOPESIM_DC, 0, 0.5);
    const Acquisition acquisition = acquisitionFor(0);
    const double alone = levelOf(scope.acquire(acquisition));

    std::atomic<bool> stop{false};
    std::atomic<int> wrongAnswers{0};
    const CaptureSetup sleepSetup{0, 2, 20, 50, 0, 0};
    std::vector<std::thread> helpers;
    helpers.push_back(repeating(stop, [&] {
        if (dsoSearchDevice(0) != 1) ++wrongAnswers;
        if (dsoGetLogicData(0) != 1) ++wrongAnswers;
    }));
    helpers.push_back(repeating(stop, [&] {
        scopelinkSleep(5);
        if (sdGetDataSleep(&sleepSetup) != 1) ++wrongAnswers;
    }));

    std::vector<double> levels;
    for (int round = 0; round < kRounds; ++round)
        levels.push_back(levelOf(scope.acquire(acquisition)));
    stop = true;
    for (auto &helper : helpers) helper.join();

    EXPECT_EQ(wrongAnswers.load(), 0);
    for (const double level : levels) EXPECT_EQ(level, alone);
    EXPECT_EQ(scopesimOpenHandles(scope.sim()), 0u);
}

// Calls that only read a record may share it: the spectrum, the device-side
// stretch, the trace cut and the software trigger's copy, each on its own
// thread with its own outputs, give what they give alone.
struct SharedReadResults {
    std::vector<double> spectrum;
    std::vector<uint16_t> reduced;
    std::vector<uint16_t> stretched;
    std::vector<uint16_t> trace;
    std::vector<uint16_t> shifted;
    bool operator==(const SharedReadResults &) const = default;
};

SharedReadResults readShared(const std::vector<uint16_t> &record, const CaptureSetup &setup,
                             const FftSetup &fft) {
    SharedReadResults r;
    r.spectrum.resize(fft.binCount);
    dsoFFT(&fft, record.data(), 0, r.spectrum.data());
    r.reduced.resize(4096);
    dsoFFTGetSamples(record.data(), 2048, r.reduced.data());
    r.stretched.resize(instrument::kShortRecordSamples);
    dsoFFTBuffer(&setup, 4, r.stretched.data(), record.data());
    r.trace.resize(instrument::kTraceValues);
    sdGetDisplayData(&setup, r.trace.data(), record.data());
    r.shifted = record;
    sdSoftFindTriggerPointCopy(50, 6000, r.shifted.data());
    return r;
}

TEST(ThreadPromises, CallsThatOnlyReadARecordMayShareIt) {
    std::vector<uint16_t> record(instrument::kGroundLineEntries);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint16_t>((i * 37 + i / 100) % 256);
    const CaptureSetup setup{0, 2, 12, 50, 10, 0};
    const FftSetup fft{0, 1, 1024, 0, 1.0};
    const SharedReadResults alone = readShared(record, setup, fft);

    constexpr int kThreads = 4;
    std::array<SharedReadResults, kThreads> results;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t] { results[static_cast<std::size_t>(t)] = readShared(record, setup, fft); });
    for (auto &thread : threads) thread.join();
    for (const auto &result : results) EXPECT_TRUE(result == alone);
}

}  // namespace
}  // namespace scope::simtest
