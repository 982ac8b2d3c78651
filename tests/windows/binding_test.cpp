// The DLLs calling each other and called by an application, against the
// simulator: scopekit.dll reaches scopelink.dll by ordinal, the program
// reaches all three DLLs through their import libraries by name.
//  - Each forwarding export of scopekit puts the same traffic on the wire and
//    gives the same result as the scopelink function it binds to, called
//    directly, for a unit that is there and one that is not.
//  - The level table arrives through its ordinal; the acquisition cycle
//    (capture state, calibration bytes, channel data) reads a record.
//  - sdGetDataSleep pauses through scopelinkSleep, which scopekit.dll looks
//    up in scopelink.dll at run time.
//  - One of the scopelink exports that the 32-bit DLL exports under its
//    decorated name (the 64-bit one under its plain name) reaches its
//    function through the import library.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/level_table.h"
#include "tests/windows/check.h"

namespace {

using scope::wintest::check;

constexpr uint32_t kPresentUnit = 0;
constexpr uint32_t kAbsentUnit = 1;  // the simulator plugs in unit 0 only
constexpr uint32_t kHalfVolt = 5;
constexpr uint32_t kDcCoupling = 1;
constexpr uint32_t kShortRecord = 10240;
constexpr uint16_t kUntouched = 0xFFFF;

// A fresh simulated instrument, attached as the driver while it lives.
class Simulator {
public:
    Simulator() : sim_(scopesimCreate()) { scopelinkSetDriver(scopesimDriver(sim_)); }
    ~Simulator() {
        scopelinkSetDriver(nullptr);
        scopesimDestroy(sim_);
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    ScopeSim *sim() const { return sim_; }

    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        char line[256];
        for (uint32_t i = 0; i < scopesimLogSize(sim_); ++i) {
            scopesimLogLine(sim_, i, line, sizeof line);
            lines.emplace_back(line);
        }
        return lines;
    }

private:
    ScopeSim *sim_;
};

struct Outcome {
    uint32_t result;
    std::vector<std::string> log;
    bool operator==(const Outcome &) const = default;
};

// scopelink's relay states outlive a simulator: every run starts with none
// known, so that each sends the same relays.
Outcome run(const std::function<uint32_t(uint32_t)> &call, uint32_t unit) {
    const Simulator simulator;
    InitLevelRange(unit);
    const uint32_t result = call(unit);
    return {result, simulator.log()};
}

const ChannelPositions kPositions{100, 150, 120, 130, 140};
const TriggerSettings kFilters{1, 0, 1, 0, 1};
constexpr CaptureSetup kSetup{0, 2, 16, 50, 10, 0};

struct ForwardingCase {
    const char *name;
    std::function<uint32_t(uint32_t)> sd;
    std::function<uint32_t(uint32_t)> dso;
};

// The scopelink ordinal that each case reaches is in its name.
const ForwardingCase kForwarding[] = {
    {"search (8)", [](uint32_t u) { return uint32_t{sdSearchDevice(u)}; },
     [](uint32_t u) { return uint32_t{dsoSearchDevice(u)}; }},
    {"init level range (23)",
     [](uint32_t u) {
         sdSetVoltageAndCoupling(u, 3, 7, 1, 0, 3);
         const uint32_t result = sdInitLevelRange(u);
         sdSetVoltageAndCoupling(u, 3, 7, 1, 0, 3);
         return result;
     },
     [](uint32_t u) {
         dsoSetVoltageAndCoupling(u, 3, 7, 1, 0, 3);
         const uint32_t result = InitLevelRange(u);
         dsoSetVoltageAndCoupling(u, 3, 7, 1, 0, 3);
         return result;
     }},
    {"voltage and coupling (4)",
     [](uint32_t u) { return uint32_t{sdSetVoltageAndCoupling(u, 3, 7, 1, 0, 3)}; },
     [](uint32_t u) { return uint32_t{dsoSetVoltageAndCoupling(u, 3, 7, 1, 0, 3)}; }},
    {"filters (13)", [](uint32_t u) { return uint32_t{sdSetFilt(u, &kFilters)}; },
     [](uint32_t u) { return uint32_t{dsoSetFilt(u, 1, 0, 1)}; }},
    {"offset (5)",
     [](uint32_t u) {
         return uint32_t{sdSetOffset(u, &kPositions, 2, 5, 1, scope::test::kLevelTable)};
     },
     [](uint32_t u) {
         return uint32_t{dsoSetOffset(u, &kPositions, 2, 5, 1, scope::test::kLevelTable)};
     }},
    {"capture start (6)", [](uint32_t u) { return uint32_t{sdCaptureStart(u)}; },
     [](uint32_t u) { return uint32_t{dsoCaptureStart(u)}; }},
    {"force trigger (1)", [](uint32_t u) { return sdForceTrigger(u); },
     [](uint32_t u) { return dsoForceTrigger(u); }},
    {"trigger enabled (7)", [](uint32_t u) { return sdTriggerEnabled(u); },
     [](uint32_t u) { return dsoTriggerEnabled(u); }},
    {"trigger and sample rate (25, 22)",
     [](uint32_t u) {
         CaptureSetup setup = kSetup;
         return uint32_t{sdSetTriggerAndSampleRate(u, 1, &setup, 1)};
     },
     [](uint32_t u) {
         CaptureSetup setup = kSetup;
         setup.recordLength = 0;  // scopelink's code of the short record
         if (dsoGetLogicData(u) == 1) {
             return uint32_t{dsoSetTriggerAndSampleRateNew(u, 1, &setup, 1, 0, 0, 0, 2)};
         }
         return uint32_t{dsoSetTriggerAndSampleRate(u, 1, &setup)};
     }},
};

void forwardingMatchesScopelink() {
    for (const ForwardingCase &c : kForwarding) {
        for (uint32_t unit : {kPresentUnit, kAbsentUnit}) {
            const Outcome sd = run(c.sd, unit);
            const Outcome dso = run(c.dso, unit);
            const std::string what = std::string(c.name) + " on unit " + std::to_string(unit);
            check(sd.result == dso.result, (what + ": the results differ").c_str());
            check(sd.log == dso.log, (what + ": the traffic differs").c_str());
        }
    }
}

void levelTableArrives() {
    const Simulator simulator;
    uint16_t factory[SCOPESIM_LEVEL_ENTRIES];
    scopesimFactoryLevelTable(factory);
    uint16_t levels[SCOPESIM_LEVEL_ENTRIES] = {};
    check(sdGetChannelLevel(kPresentUnit, levels, SCOPESIM_LEVEL_ENTRIES) == 1,
          "level table (9): sdGetChannelLevel fails");
    check(std::equal(levels, levels + SCOPESIM_LEVEL_ENTRIES, factory),
          "level table (9): not the unit's table");
}

// A 1 V sine on CH1 at 0.5 V per division spans 64 counts each side of the
// channel's 0 V line 255 - position.
void acquisitionReadsARecord() {
    const Simulator simulator;
    ScopeSimSignal sine;
    scopesimSignalInit(&sine, SCOPESIM_SINE, 1000, 1.0);
    check(scopesimSetSignal(simulator.sim(), kPresentUnit, 0, &sine) == 1, "the sine is refused");

    CaptureSetup setup = kSetup;
    const TriggerSettings trigger{0, 0, 0, 0, 0};
    const ChannelPositions positions{128, 100, 128, 128, 128};
    uint16_t levels[SCOPESIM_LEVEL_ENTRIES] = {};
    sdInitLevelRange(kPresentUnit);
    sdGetChannelLevel(kPresentUnit, levels, SCOPESIM_LEVEL_ENTRIES);
    sdSetVoltageAndCoupling(kPresentUnit, kHalfVolt, kHalfVolt, kDcCoupling, kDcCoupling, 0);
    sdSetFilt(kPresentUnit, &trigger);
    sdSetTriggerAndSampleRate(kPresentUnit, 0, &setup, 0);
    sdSetOffset(kPresentUnit, &positions, kHalfVolt, kHalfVolt, 0, levels);
    sdCaptureStart(kPresentUnit);
    sdTriggerEnabled(kPresentUnit);

    std::vector<uint16_t> ch1(32780, kUntouched);
    std::vector<uint16_t> ch2(32780, kUntouched);
    bool read = false;
    for (int poll = 0; poll < 400 && !read; ++poll) {
        sdGetData(kPresentUnit, kHalfVolt, kHalfVolt, ch1.data(), ch2.data(), &setup, &trigger,
                  &positions, levels, 0);
        read = ch1[1] != kUntouched;
    }
    if (!check(read, "acquisition (2, 14, 16): no record read")) return;
    const auto [low, high] = std::minmax_element(ch1.begin() + 1, ch1.begin() + kShortRecord);
    check(*low >= 127 - 64 - 2 && *low <= 127 - 64 + 2, "acquisition: the sine's low is off");
    check(*high >= 127 + 64 - 2 && *high <= 127 + 64 + 2, "acquisition: the sine's high is off");
    check(setup.recordLength == 10, "acquisition: the record length is not restored");
    check(scopesimOpenHandles(simulator.sim()) == 0, "acquisition: a handle stays open");
}

// Timebase 20 with the short record pauses 100 ms, on the simulator's clock.
void sleepGoesThroughTheSeam() {
    const Simulator simulator;
    const CaptureSetup setup{0, 2, 20, 50, 0, 0};
    const uint64_t before = scopesimNow(simulator.sim());
    check(sdGetDataSleep(&setup) == 1, "sleep: sdGetDataSleep fails");
    check(scopesimNow(simulator.sim()) - before == 100'000'000u,
          "sleep: the simulator's clock did not move by 100 ms");
}

void decoratedExportReachesItsFunction() {
    const Simulator simulator;
    check(dsoSetLogicData(kPresentUnit, 0x5A) == 1, "dsoSetLogicData fails");
    ScopeSimStatus status{};
    scopesimGetStatus(simulator.sim(), kPresentUnit, &status);
    check(status.logicData == 0x5A, "dsoSetLogicData: the unit did not get the byte");
}

}  // namespace

int main() {
    forwardingMatchesScopelink();
    levelTableArrives();
    acquisitionReadsARecord();
    sleepGoesThroughTheSeam();
    decoratedExportReachesItsFunction();
    return scope::wintest::finish("binding_test");
}
