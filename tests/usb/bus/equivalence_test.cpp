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
#include "scope/usb.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/usb_fake_bus.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 0;
constexpr uint32_t kHalfVolt = 5;

std::string fakeIds() {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "ids=%04x:%04x", kFakeVendorId, kFakeProductId);
    return text.data();
}

std::vector<std::string> logOf(const ScopeSim *sim) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        std::array<char, 256> line{};
        scopesimLogLine(sim, i, line.data(), line.size());
        lines.emplace_back(line.data());
    }
    return lines;
}

// The USB table with the simulator's clock for its pauses, so that no test
// sleeps for real.
struct WithSimulatedPauses {
    const ScopeDriver *usb;
    const ScopeDriver *sim;
    ScopeDriver table{this, open, control, close, sleep};

    static WithSimulatedPauses &of(void *context) {
        return *static_cast<WithSimulatedPauses *>(context);
    }
    static void *open(void *context, const char *path) {
        const ScopeDriver &usb = *of(context).usb;
        return usb.open(usb.context, path);
    }
    static int control(void *context, void *handle, uint32_t code, const void *input,
                       uint32_t inputSize, void *output, uint32_t outputSize,
                       uint32_t *bytesReturned) {
        const ScopeDriver &usb = *of(context).usb;
        return usb.control(usb.context, handle, code, input, inputSize, output, outputSize,
                           bytesReturned);
    }
    static void close(void *context, void *handle) {
        const ScopeDriver &usb = *of(context).usb;
        usb.close(usb.context, handle);
    }
    static void sleep(void *context, uint32_t milliseconds) {
        const ScopeDriver &sim = *of(context).sim;
        sim.sleep(sim.context, milliseconds);
    }
};

// Everything the scenario's exports gave back.
struct Outcome {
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
    sdSetOffset(kUnit, &positions, kHalfVolt, kHalfVolt, setup.triggerSource, levels.data());
    sdCaptureStart(kUnit);
    sdTriggerEnabled(kUnit);
    std::vector<uint16_t> ch1(instrument::kGroundLineEntries, 0xFFFF);
    std::vector<uint16_t> ch2(instrument::kGroundLineEntries, 0xFFFF);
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
        scopesimLogClear(scope.sim());
        std::array<char, 256> message{};
        const ScopeDriver *usb = scopeusbDriver(fakeIds().c_str(), message.data(), message.size());
        ASSERT_NE(usb, nullptr) << message.data();
        WithSimulatedPauses paused{usb, scopesimDriver(scope.sim())};
        scopelinkSetDriver(&paused.table);
        runScenario(scope, overUsb);
        scopelinkSetDriver(nullptr);
        scopeusbRelease(usb);
        usbLog = logOf(scope.sim());
        transfers = bus.transfers();
        EXPECT_EQ(bus.unknownRequests(), std::vector<std::string>{});
    }

    EXPECT_EQ(overUsb.results, direct.results);
    EXPECT_TRUE(overUsb.buffers == direct.buffers);
    EXPECT_EQ(usbLog, directLog);
    // The scenario did reach a record and a cycle's read, through the bus.
    EXPECT_GT(direct.results.size(), 6u);
    EXPECT_NE(direct.buffers.back()[1], 0xFFFF);
    EXPECT_GT(transfers, 100u);
}

}  // namespace
}  // namespace scope::test
