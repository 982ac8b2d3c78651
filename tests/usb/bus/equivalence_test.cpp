// One scenario of exports run twice, directly on a simulator and over libusb
// on the fake USB bus (libscopeusb's driver table): the same results, the
// same buffers, and the same traffic in the simulator's log.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/sim_scope.h"
#include "tests/usb/bus/usb_scope.h"

namespace scope::test {
namespace {

// Plays one fixed sequence of calls against two simulators and compares what each run leaves
// behind. Before each run a fresh simulator gets the same signals and an emptied log, and
// runScenario then appends results and buffers to an Outcome in call order. The exports take no
// driver argument, so the route depends on what is attached at the time: the simulator alone in
// the first run, the USB table in the second. The second run also counts bus transfers.
constexpr uint32_t kUnit = 0;
constexpr uint32_t kHalfVolt = 5;

// Everything the scenario's exports gave back.
struct Outcome {
    // Return values, each polled state and the record address share this list, so a run that needs
    // one poll more than the other already compares unequal.
    std::vector<int64_t> results;
    std::vector<std::vector<uint16_t>> buffers;
    bool operator==(const Outcome &) const = default;
};

void runScenario(const simtest::SimScope &scope, Outcome &out) {
    out.results.push_back(dsoSearchDevice(kUnit));

    std::vector<uint16_t> levelWords(instrument::kLevelEntries);
    out.results.push_back(
        dsoGetChannelLevel(kUnit, levelWords.data(), static_cast<uint32_t>(levelWords.size())));
    out.buffers.push_back(levelWords);

    // One record by hand: program, poll the capture state, read.
    simtest::Acquisition acquisition;
    acquisition.setup = CaptureSetup{0, 2, 14, 50, 0, 0};
    scope.program(acquisition, kUnit);
    dsoCaptureStart(kUnit);
    dsoTriggerEnabled(kUnit);
    uint32_t address = 0;
    // States below 2 mean another poll, at most 20 in total. After that the read goes ahead with
    // the address from the last poll.
    for (int poll = 0; poll < 20; ++poll) {
        const uint16_t state = dsoGetCaptureState(kUnit, &address);
        out.results.push_back(state);
        if (state >= 2) break;
    }
    out.results.push_back(address);
    const simtest::Channels channels = scope.read(acquisition, address, kUnit);
    out.results.push_back(channels.status);
    out.buffers.push_back(channels.ch1);
    out.buffers.push_back(channels.ch2);

    // The SDK's acquisition cycle until it has read a record.
    std::vector<uint16_t> levels(instrument::kLevelEntries);
    CaptureSetup setup{0, 2, 16, 50, 10, 0};
    const TriggerSettings trigger{0, 0, 0, 0, 0};
    const ChannelPositions positions{128, 100, 128, 128, 128};
    out.results.push_back(sdInitLevelRange(kUnit));
    out.results.push_back(
        sdGetChannelLevel(kUnit, levels.data(), static_cast<uint32_t>(levels.size())));
    sdSetVoltageAndCoupling(kUnit, kHalfVolt, kHalfVolt, 1, 1, setup.triggerSource);
    sdSetFilt(kUnit, &trigger);
    sdSetTriggerAndSampleRate(kUnit, trigger.triggerSlope, &setup, trigger.triggerFilter);
    // The level table read by sdGetChannelLevel above is an input here and again in sdGetData, so
    // that read has to come first.
    sdSetOffset(kUnit, &positions, kHalfVolt, kHalfVolt, setup.triggerSource, levels.data());
    sdCaptureStart(kUnit);
    sdTriggerEnabled(kUnit);
    std::vector<uint16_t> ch1(instrument::kGroundLineEntries, 0xFFFF);
    std::vector<uint16_t> ch2(instrument::kGroundLineEntries, 0xFFFF);
    // The buffers start filled with 0xFFFF, and a changed ch1[1] is taken as the sign that a
    // record was read. After 400 tries without one the filler stays, which the test's last buffer
    // check catches.
    for (int poll = 0; poll < 400 && ch1[1] == 0xFFFF; ++poll) {
        out.results.push_back(sdGetData(kUnit, kHalfVolt, kHalfVolt, ch1.data(), ch2.data(), &setup,
                                        &trigger, &positions, levels.data(), 0));
    }
    out.buffers.push_back(ch1);
    out.buffers.push_back(ch2);
}

void prepare(simtest::SimScope &scope) {
    ASSERT_EQ(scope.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0, kUnit), 1);
    ASSERT_EQ(scope.setSignal(1, SCOPESIM_SQUARE, 2500.0, 0.5, kUnit), 1);
    scopesimLogSetCapacity(scope.sim(), 100000);
    scopesimLogClear(scope.sim());
}

TEST(UsbEquivalence, AScenarioGivesTheSameOverLibusbAsDirectly) {
    if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Outcome direct;
    std::vector<std::string> directLog;
    {
        simtest::SimScope scope;
        prepare(scope);
        runScenario(scope, direct);
        directLog = logOf(scope.sim());
    }

    Outcome overUsb;
    std::vector<std::string> usbLog;
    uint64_t transfers = 0;
    {
        simtest::SimScope scope;
        prepare(scope);
        FakeUsbBus bus(scope.sim());
        bus.plug(kUnit);
        // Drops whatever was logged since prepare, so that both logs start at the scenario's first
        // call.
        scopesimLogClear(scope.sim());
        {
            // The inner block ends the attachment before the log and the bus counters are read.
            AttachedUsb usb(scope.sim(), fakeIds());
            ASSERT_TRUE(usb.attached()) << usb.message();
            runScenario(scope, overUsb);
        }
        usbLog = logOf(scope.sim());
        transfers = bus.transfers();
        EXPECT_EQ(bus.unknownRequests(), std::vector<std::string>{});
    }

    EXPECT_EQ(overUsb.results, direct.results);
    EXPECT_TRUE(overUsb.buffers == direct.buffers);
    EXPECT_EQ(usbLog, directLog);
    // The scenario did reach a record and a cycle's read, through the bus.
    EXPECT_GT(direct.results.size(), 6u);
    // The last buffer pushed is the cycle's ch2; filler in it would mean that two equal runs had
    // merely both read nothing.
    EXPECT_NE(direct.buffers.back()[1], 0xFFFF);
    // Guards against a second run that matched because it bypassed the bus.
    EXPECT_GT(transfers, 100u);
}

}  // namespace
}  // namespace scope::test
