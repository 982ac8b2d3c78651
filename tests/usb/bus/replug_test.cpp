// A unit unplugged and plugged back in while libscopeusb's table stays
// attached: it gets its unit index back and works, and the other unit keeps
// its own throughout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

constexpr uint16_t kFirst = 0x31, kSecond = 0x32;  // the two simulator units' addresses
// Far longer than libusb's hotplug thread takes to see a device come.
constexpr auto kDeadline = std::chrono::seconds(10);

// The device address of the unit at `index` (0 when none answers).
uint16_t addressAt(uint32_t index) {
    uint16_t address = 0;
    return dsoGetDeviceAddress(index, &address) ? address : 0;
}

// libusb learns of a plugged device on its own hotplug thread, so the table
// may not see it at once: ask until the unit answers, up to the deadline.
uint16_t addressOnceItAnswers(uint32_t index) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    uint16_t address = addressAt(index);
    while (address == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        address = addressAt(index);
    }
    return address;
}

FakeUsbDevice onPort(const char *port) {
    FakeUsbDevice device;
    device.port = port;
    return device;
}

TEST(UsbReplug, AUnitPluggedBackUnderALiveTableGetsItsIndexBackAndWorks) {
    if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    for (const char *settings : {"", " linger=1"}) {
        SCOPED_TRACE(std::string("settings:") + settings);
        simtest::SimScope scope;
        scopesimSetDeviceAddress(scope.sim(), 0, static_cast<uint8_t>(kFirst));
        scopesimSetDeviceAddress(scope.sim(), 1, static_cast<uint8_t>(kSecond));
        FakeUsbBus bus(scope.sim());
        bus.plug(0, onPort("1"));
        bus.plug(1, onPort("2"));
        AttachedUsb usb(scope.sim(), fakeIds() + settings);
        ASSERT_TRUE(usb.attached()) << usb.message();
        ASSERT_EQ(addressAt(0), kFirst) << usb.status();
        ASSERT_EQ(addressAt(1), kSecond) << usb.status();

        bus.unplug(0);
        // A lingering session learns of the loss at its first transfer; the
        // call after that looks the unit up again and finds it gone.
        addressAt(0);
        EXPECT_EQ(addressAt(0), 0) << usb.status();
        EXPECT_EQ(addressAt(1), kSecond) << usb.status();

        bus.plug(0, onPort("1"));
        EXPECT_EQ(addressOnceItAnswers(0), kFirst) << usb.status();
        EXPECT_EQ(addressAt(1), kSecond) << usb.status();
        simtest::Acquisition acquisition;
        EXPECT_EQ(scope.acquire(acquisition, 0).status, 1) << usb.status();
        EXPECT_EQ(bus.unknownRequests(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace scope::test
