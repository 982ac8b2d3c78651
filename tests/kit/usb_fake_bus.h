// A fake USB bus on umockdev that serves the simulator's units as USB
// devices, for the tests of the libusb driver table.
//
// Each plugged unit is a usbfs device node /dev/bus/usb/BBB/DDD with its
// sysfs directory (descriptors, speed, bus and device numbers, serial), so
// that libusb enumerates and opens it as it would a real one. The node's
// ioctls are answered here: control transfers become the simulator's vendor
// request, bulk OUT on the device's data-out endpoint its bulk write (pipe
// 0), bulk IN on its data-in endpoint its bulk read (pipe 1). A request the
// simulator refuses is a stall; a NAK leaves the URB pending until the host
// cancels it, so the host's timeout runs out; an unplugged device answers
// every ioctl with ENODEV.
//
// The program must run under umockdev-wrapper (the preload redirects /sys
// and /dev to the testbed); FakeUsbBus::available() says whether it does.
// Every member is safe to call from any thread; umockdev answers ioctls on a
// thread of its own.
#ifndef SCOPE_TESTS_KIT_USB_FAKE_BUS_H
#define SCOPE_TESTS_KIT_USB_FAKE_BUS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scope/sim.h"

namespace scope::test {

// Placeholder identities of the fake devices: no real device answers to them.
inline constexpr uint16_t kFakeVendorId = 0xF0CA;
inline constexpr uint16_t kFakeProductId = 0x0001;
inline constexpr uint16_t kFakeLoaderProductId = 0x00F1;

enum class UsbSpeed { High, Full };

struct FakeEndpoint {
    uint8_t address;         // bit 7 set: IN
    uint8_t attributes = 2;  // transfer type: 2 bulk, 3 interrupt
};

struct FakeAltSetting {
    uint8_t interfaceNumber = 0;
    uint8_t alternate = 0;
    uint8_t interfaceClass = 0xFF;  // vendor specific
    std::vector<FakeEndpoint> endpoints;
};

// What a device looks like on the bus.
struct FakeUsbDevice {
    uint16_t vendorId = kFakeVendorId;
    uint16_t productId = kFakeProductId;
    UsbSpeed speed = UsbSpeed::High;
    // The port path below the root hub of bus 1: "2" or "1.3" (hubs on the
    // way are not modelled; libusb sees the path in the sysfs name).
    std::string port = "1";
    std::string serial;  // empty: no serial number string
    std::vector<FakeAltSetting> altSettings{
        FakeAltSetting{0, 0, 0xFF, {FakeEndpoint{0x02}, FakeEndpoint{0x86}}}};
    // The endpoints the device's firmware moves data on.
    uint8_t dataOut = 0x02;
    uint8_t dataIn = 0x86;
};

class FakeUsbBus {
public:
    // Serves units of `sim` (not owned; it must outlive the bus).
    explicit FakeUsbBus(ScopeSim *sim);
    ~FakeUsbBus();
    FakeUsbBus(const FakeUsbBus &) = delete;
    FakeUsbBus &operator=(const FakeUsbBus &) = delete;

    // Whether the program runs under umockdev's preload.
    static bool available();

    // Plugs simulator unit `unit` in as `device` (and plugs it in on the
    // simulator). The device gets the next device number on its bus, as a
    // kernel gives it; its speed sets the simulator's transfer size.
    void plug(uint32_t unit, const FakeUsbDevice &device = {});
    // Removes the device from the bus (and unplugs the unit on the simulator).
    void unplug(uint32_t unit);
    // Removes every device from the bus but leaves the units plugged in on
    // the simulator, for a bus that serves a simulator only for a while.
    void withdraw();
    // The device goes away when `transfers` more URBs have been answered: the
    // next one finds it gone. Call unplug() afterwards to remove its node.
    void unplugAfter(uint32_t unit, uint32_t transfers);
    // The next `count` URBs on `endpoint` (0 = control) are NAKed until the
    // host cancels them.
    void nak(uint32_t unit, uint8_t endpoint, uint32_t count);

    // "/dev/bus/usb/001/002" of a plugged unit, empty otherwise.
    std::string deviceNode(uint32_t unit) const;
    // URBs and synchronous transfers answered so far, all devices together.
    uint64_t transfers() const;
    // The host's ioctls that the bus did not understand, as "0x...": an empty
    // list means the bridge answered everything the host asked.
    std::vector<std::string> unknownRequests() const;

    struct State;

private:
    void remove(uint32_t unit, bool unplugOnSimulator);
    std::unique_ptr<State> state_;
};

}  // namespace scope::test

#endif
