// libscopeusb's table on the fake USB bus, through scopelink's exports: the
// pipes it takes from the descriptors, the 64-byte path, and how a stall, a
// timeout and a unit going away mid-record come out of an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/usb/bus/usb_scope.h"

namespace scope::test {
namespace {

// Runs exports against simulated units over the fake bus and compares what they return with the
// same work done on a simulator directly. A test builds the simulator scope, then the bus on it,
// plugs units in and attaches the USB table last; leaving the scope undoes this in reverse. The
// direct run supplies the expected channels, and in one test the expected log too. Failure tests
// arm a fault after the setup calls, then check the return value, the caller's buffers and whether
// the unit still answers.
constexpr uint32_t kUnit = 0;
// Fills output buffers before a call that has to fail, so a word written by that call shows up.
constexpr uint16_t kUntouched = 0xFFFF;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

struct Record {
    simtest::Channels channels;
    std::vector<std::string> log;
};

// A record on a unit plugged in as `shape`, over USB with `settings`.
Record recordOverUsb(const FakeUsbDevice &shape, const std::string &settings,
                     const simtest::Acquisition &acquisition) {
    // Declaration order sets the lifetimes: the attachment ends first, then the bus, then the
    // simulator both refer to. The log is copied into the result before any of them goes.
    simtest::SimScope scope;
    scope.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0);
    FakeUsbBus bus(scope.sim());
    bus.plug(kUnit, shape);
    scopesimLogClear(scope.sim());
    AttachedUsb usb(scope.sim(), settings);
    EXPECT_TRUE(usb.attached()) << usb.message();
    const simtest::Channels channels = scope.acquire(acquisition);
    return {channels, logOf(scope.sim())};
}

Record recordDirectly(bool highSpeed, const simtest::Acquisition &acquisition) {
    simtest::SimScope scope;
    // The same signal as in recordOverUsb; without it the two records could not be compared.
    scope.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0);
    // No descriptor states the speed on this route, so it is set on the simulator.
    scopesimSetHighSpeed(scope.sim(), kUnit, highSpeed ? 1 : 0);
    scopesimLogClear(scope.sim());
    const simtest::Channels channels = scope.acquire(acquisition);
    return {channels, logOf(scope.sim())};
}

FakeUsbDevice withEndpoints(std::vector<FakeEndpoint> endpoints, uint8_t alternate = 0) {
    FakeUsbDevice shape;
    // Setting 0 is present in either case. For alternate 1 it stays empty and the endpoints go
    // into a second setting, so a driver that stays on setting 0 finds no pipes.
    shape.altSettings = {FakeAltSetting{0, 0, 0xFF, {}}};
    if (alternate == 0) shape.altSettings[0].endpoints = std::move(endpoints);
    if (alternate != 0) shape.altSettings.push_back({0, alternate, 0xFF, std::move(endpoints)});
    return shape;
}

class UsbDriverOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the wrapper the fake bus cannot run, so these tests are skipped, not failed.
        if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    }
};

TEST_F(UsbDriverOnBus, PipesComeFromTheDescriptorsAndAMisfitIsRefused) {
    const FakeEndpoint out{0x02}, in{0x86};
    struct Case {
        const char *name;
        FakeUsbDevice shape;
        std::string extraSettings;
        bool served;
    };
    // With no extra settings, only a bulk pair with out listed first is served. The reversed pair
    // works once both addresses are named. Type 3 marks an interrupt endpoint, which is refused
    // although the addresses are the usual ones.
    const std::vector<Case> cases{
        {"out then in", withEndpoints({out, in}), "", true},
        {"in then out", withEndpoints({in, out}), "", false},
        {"in then out, named", withEndpoints({in, out}), " out=0x02 in=0x86", true},
        {"interrupt endpoints", withEndpoints({{0x02, 3}, {0x86, 3}}), "", false},
        {"one endpoint", withEndpoints({out}), "", false},
        {"alternate setting 1", withEndpoints({out, in}, 1), " altsetting=1", true},
    };
    simtest::Acquisition acquisition;
    const simtest::Channels direct = recordDirectly(true, acquisition).channels;
    // Makes sure the reference itself is a successful record; two failed ones might compare equal.
    ASSERT_EQ(direct.status, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        simtest::SimScope scope;
        scope.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0);
        FakeUsbBus bus(scope.sim());
        bus.plug(kUnit, c.shape);
        AttachedUsb usb(scope.sim(), fakeIds() + c.extraSettings);
        // Attaching succeeds even for a shape that is refused; the refusal shows only when the
        // unit is searched for.
        ASSERT_TRUE(usb.attached()) << usb.message();
        EXPECT_EQ(dsoSearchDevice(kUnit), c.served ? 1 : 0) << usb.status();
        if (!c.served) {
            EXPECT_TRUE(contains(usb.status(), "refused")) << usb.status();
            // The refusal is made from the descriptors alone, before a transfer reaches the unit.
            EXPECT_EQ(bus.transfers(), 0u);
            continue;
        }
        EXPECT_EQ(scope.acquire(acquisition), direct);
    }
}

TEST_F(UsbDriverOnBus, AFullSpeedUnitIsReadInPacketsOf64Bytes) {
    simtest::Acquisition acquisition;
    FakeUsbDevice fullSpeed;
    fullSpeed.speed = UsbSpeed::Full;
    const Record overUsb = recordOverUsb(fullSpeed, fakeIds(), acquisition);
    const Record direct = recordDirectly(false, acquisition);
    ASSERT_EQ(overUsb.channels.status, 1);
    EXPECT_EQ(overUsb.channels, direct.channels);
    EXPECT_EQ(overUsb.log, direct.log);
    // Equal logs alone would not show which read size was used, so the log is also searched for
    // 64-byte reads.
    const auto read64 = [](const std::string &line) { return line.find("read 64") != line.npos; };
    EXPECT_TRUE(std::any_of(overUsb.log.begin(), overUsb.log.end(), read64));
}

TEST_F(UsbDriverOnBus, AStallOrATimeoutFailsTheExportAndTheUnitAnswersAfterwards) {
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    bus.plug(kUnit);
    // A small timeout setting, so that the NAKed request gives up quickly.
    AttachedUsb usb(scope.sim(), fakeIds() + " timeout=5");
    ASSERT_TRUE(usb.attached()) << usb.message();
    std::vector<uint16_t> words(44, kUntouched);
    const auto levelRead = [&] {
        return dsoGetChannelLevel(kUnit, words.data(), static_cast<uint32_t>(words.size()));
    };
    ASSERT_EQ(levelRead(), 1);
    // The levels of a good read, which the read after each fault has to reproduce.
    const std::vector<uint16_t> levels = words;

    struct Case {
        const char *name;
        // The lambdas below capture nothing, so they convert to plain function pointers; the
        // simulator and bus are passed in.
        void (*fault)(ScopeSim *, FakeUsbBus &);
    };
    const Case cases[] = {
        {"stall",
         [](ScopeSim *sim, FakeUsbBus &) {
             scopesimFailControls(sim, kUnit, SCOPE_IOCTL_VENDOR_REQUEST, 0, 1);
         }},
        {"timeout", [](ScopeSim *, FakeUsbBus &b) { b.nak(kUnit, 0, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer still holds the levels of the last good read, which would hide what a failing
        // call writes.
        std::fill(words.begin(), words.end(), kUntouched);
        c.fault(scope.sim(), bus);
        EXPECT_EQ(levelRead(), 0);
        EXPECT_EQ(words, std::vector<uint16_t>(44, kUntouched));
        // Each fault is spent on one request, so the same call without further setup has to
        // succeed.
        EXPECT_EQ(levelRead(), 1);
        EXPECT_EQ(words, levels);
    }
}

// A record read that breaks off: the unit goes away, or one block comes short.
TEST_F(UsbDriverOnBus, ARecordReadThatBreaksOffFailsAndLeavesTheBuffers) {
    struct Case {
        const char *name;
        void (*fault)(ScopeSim *, FakeUsbBus &);
        bool unitStays;
    };
    const Case cases[] = {
        // The command and a few blocks of the record pass first.
        {"unplugged", [](ScopeSim *, FakeUsbBus &b) { b.unplugAfter(kUnit, 5); }, false},
        {"short block",
         [](ScopeSim *sim, FakeUsbBus &) { scopesimShortReads(sim, kUnit, 3, 1, 100); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        simtest::SimScope scope;
        scope.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0);
        FakeUsbBus bus(scope.sim());
        bus.plug(kUnit);
        AttachedUsb usb(scope.sim(), fakeIds());
        ASSERT_TRUE(usb.attached()) << usb.message();
        simtest::Acquisition acquisition;
        // Programming and capturing come before the fault, so their transfers do not use up its
        // count and it falls within the record read.
        scope.program(acquisition);
        const int64_t address = scope.capture();
        ASSERT_GE(address, 0);
        c.fault(scope.sim(), bus);
        std::vector<uint16_t> ch1(acquisition.length(), kUntouched);
        std::vector<uint16_t> ch2(acquisition.length(), kUntouched);
        EXPECT_EQ(dsoGetChannelData(kUnit, ch1.data(), ch2.data(), &acquisition.setup,
                                    &acquisition.positions, static_cast<uint32_t>(address), 0, 0),
                  0);
        // A record that breaks off part way must not hand over the blocks that did arrive: both
        // buffers keep their fill value.
        EXPECT_EQ(ch1, std::vector<uint16_t>(acquisition.length(), kUntouched));
        EXPECT_EQ(ch2, ch1);
        EXPECT_EQ(dsoSearchDevice(kUnit), c.unitStays ? 1 : 0);
    }
}

// Which simulator unit answers to a unit index, by the device address each
// carries (0 when none answers).
uint16_t addressAt(uint32_t index) {
    // Since 0 means no answer, the units under test need addresses other than 0.
    uint16_t address = 0;
    return dsoGetDeviceAddress(index, &address) ? address : 0;
}

TEST_F(UsbDriverOnBus, UnitIndexesFollowThePortsAndPinsAndSurviveAnotherUnitsUnplug) {
    constexpr uint16_t kFirst = 0x31, kSecond = 0x32;  // the two simulator units' addresses
    struct Case {
        const char *name;
        std::string pins;
        uint16_t atIndex0, atIndex1;
    };
    // Simulator unit 0 sits on port 2, unit 1 on port 1 with a serial number.
    const Case cases[] = {
        {"port order", "", kSecond, kFirst},
        {"pinned to a port", " unit0=1-2", kFirst, kSecond},
        {"pinned to a serial", " unit1=serial:SN-B", kFirst, kSecond},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        simtest::SimScope scope;
        scopesimSetDeviceAddress(scope.sim(), 0, static_cast<uint8_t>(kFirst));
        scopesimSetDeviceAddress(scope.sim(), 1, static_cast<uint8_t>(kSecond));
        FakeUsbBus bus(scope.sim());
        FakeUsbDevice onPort2;
        onPort2.port = "2";
        FakeUsbDevice onPort1;
        onPort1.port = "1";
        onPort1.serial = "SN-B";
        bus.plug(0, onPort2);
        bus.plug(1, onPort1);
        AttachedUsb usb(scope.sim(), fakeIds() + c.pins);
        ASSERT_TRUE(usb.attached()) << usb.message();
        EXPECT_EQ(addressAt(0), c.atIndex0) << usb.status();
        EXPECT_EQ(addressAt(1), c.atIndex1) << usb.status();

        // The unit at index 0 goes: the other keeps its index.
        const uint32_t gone = c.atIndex0 == kFirst ? 0 : 1;
        // Index 0 is turned back into a simulator unit by its address: in port order it reads
        // 0x32, so unit 1 is pulled.
        bus.unplug(gone);
        // The free index has to stay empty; the remaining unit must not move down into it.
        EXPECT_EQ(addressAt(0), 0) << usb.status();
        EXPECT_EQ(addressAt(1), c.atIndex1) << usb.status();
    }
}

// DC levels, so that a record does not depend on when another thread's
// polls moved the shared simulated clock.
void twoLevels(simtest::SimScope &scope) {
    // The two levels differ, so that the two units' records can be told apart.
    scope.setSignal(0, SCOPESIM_DC, 0.0, 0.5, 0);
    scope.setSignal(0, SCOPESIM_DC, 0.0, -1.0, 1);
}

TEST_F(UsbDriverOnBus, TwoUnitsOnTwoThreadsGiveTheirOwnRecords) {
    simtest::Acquisition acquisition;
    std::array<simtest::Channels, 2> direct;
    {
        simtest::SimScope scope;
        twoLevels(scope);
        // The direct run needs a second unit too, which is plugged in on the simulator itself.
        scopesimPlug(scope.sim(), 1, 1);
        for (uint32_t unit = 0; unit < 2; ++unit) direct[unit] = scope.acquire(acquisition, unit);
    }
    // If both records were equal, units mixed up between the threads would go unnoticed.
    ASSERT_NE(direct[0], direct[1]);

    simtest::SimScope scope;
    twoLevels(scope);
    FakeUsbBus bus(scope.sim());
    FakeUsbDevice second;
    second.port = "2";
    bus.plug(0);
    bus.plug(1, second);
    AttachedUsb usb(scope.sim(), fakeIds());
    ASSERT_TRUE(usb.attached()) << usb.message();
    std::array<simtest::Channels, 2> overUsb;
    {
        std::array<std::thread, 2> threads;
        for (uint32_t unit = 0; unit < 2; ++unit) {
            // The unit is captured by value because the loop variable changes while the thread
            // runs. Each thread writes its own array element, so the results need no lock.
            threads[unit] =
                std::thread([&, unit] { overUsb[unit] = scope.acquire(acquisition, unit); });
        }
        // Both threads must be joined before their results are read and before the array is
        // destroyed, as destroying a joinable thread ends the program.
        for (std::thread &thread : threads) thread.join();
    }
    EXPECT_EQ(overUsb[0], direct[0]);
    EXPECT_EQ(overUsb[1], direct[1]);
}

}  // namespace
}  // namespace scope::test
