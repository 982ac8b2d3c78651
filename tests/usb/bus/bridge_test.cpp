// The fake USB bus through plain libusb calls: what a host sees of the
// simulator's units over usbfs, and that each transfer reaches the simulator
// as the I/O control the instrument's driver would have passed on.
#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scope/sim.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/usb/bus/usb_scope.h"

namespace scope::test {
namespace {

// Drives a simulated unit from the host side of the bus and checks byte counts, libusb errors,
// data and simulator state. A typical test plugs the unit in, opens it through a new libusb
// context and sends control or bulk transfers through two helpers that fold count and error into
// one int. Faults are armed on the bus or the simulator before the transfer that has to meet them.
// The simulator, the bus built on it and the libusb handle live in the fixture and are released in
// reverse order of creation.
constexpr unsigned kTimeoutMs = 1000;
constexpr uint8_t kOut = 0x02;
constexpr uint8_t kIn = 0x86;

class UsbBridge : public ::testing::Test {
protected:
    // A skip here leaves sim_ null. GoogleTest still runs TearDown after a skipped SetUp, which is
    // why TearDown tests sim_ before touching the bus.
    void SetUp() override {
        if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
        sim_ = scopesimCreate();
        bus_ = std::make_unique<FakeUsbBus>(sim_);
    }

    void TearDown() override {
        if (!sim_) return;
        // The order matters: the host side closes first, then the bus goes, and the simulator it
        // was built on is destroyed last.
        stopUsb();
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(bus_->unknownRequests().empty())
            << "first unanswered ioctl: " << bus_->unknownRequests().front();
        bus_.reset();
        scopesimDestroy(sim_);
    }

    // libusb learns of later plugs and unplugs from uevents on a thread of its
    // own; a context started after them lists the bus as it stands.
    void startUsb() {
        // Drops the previous context and handle first, so a test can call this again after a plug
        // or unplug without leaking either.
        stopUsb();
        ASSERT_EQ(libusb_init(&usb_), 0);
    }

    void stopUsb() {
        // The handle has to be closed before its context exits. Nulling both pointers makes a
        // second call harmless, as happens when a test restarts libusb and TearDown then stops it.
        if (handle_) libusb_close(handle_);
        handle_ = nullptr;
        if (usb_) libusb_exit(usb_);
        usb_ = nullptr;
    }

    // The fake devices libusb lists now.
    std::vector<libusb_device *> fakeDevices() {
        libusb_device **list = nullptr;
        // A negative count is a libusb error; the loop then does not run and the result is empty.
        const ssize_t count = libusb_get_device_list(usb_, &list);
        std::vector<libusb_device *> found;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            libusb_get_device_descriptor(list[i], &descriptor);
            if (descriptor.idVendor == kFakeVendorId && descriptor.idProduct == kFakeProductId) {
                // Takes a reference of its own, because freeing the list below drops the list's
                // reference to each device. The caller must unref every device returned.
                found.push_back(libusb_ref_device(list[i]));
            }
        }
        libusb_free_device_list(list, 1);
        return found;
    }

    // Starts libusb, opens the one fake device and claims its interface.
    bool openDevice() {
        startUsb();
        const std::vector<libusb_device *> devices = fakeDevices();
        // The size check comes first, so with no device or with two of them nothing is opened and
        // the result is false.
        const bool opened = devices.size() == 1 && libusb_open(devices[0], &handle_) == 0;
        // An open handle keeps its own reference to the device, so the ones from fakeDevices can
        // be dropped whether or not the open succeeded.
        for (libusb_device *device : devices) libusb_unref_device(device);
        return opened && libusb_claim_interface(handle_, 0) == 0;
    }

    int control(uint8_t requestType, uint8_t request, uint16_t value, std::vector<uint8_t> &data,
                unsigned timeout = kTimeoutMs) {
        // Returns the bytes moved in the data stage, or a negative libusb error. The size of data
        // is the requested length, so a ten-byte vector asks for ten bytes.
        return libusb_control_transfer(handle_, requestType, request, value, 0, data.data(),
                                       static_cast<uint16_t>(data.size()), timeout);
    }

    int bulk(uint8_t endpoint, std::vector<uint8_t> &data, unsigned timeout = kTimeoutMs) {
        int moved = -1;
        const int result = libusb_bulk_transfer(handle_, endpoint, data.data(),
                                                static_cast<int>(data.size()), &moved, timeout);
        // Zero from libusb means success and the count is returned instead, so a two-byte command
        // yields 2. On an error the count is dropped, even if part of the data had moved.
        return result == 0 ? moved : result;
    }

    ScopeSim *sim_ = nullptr;
    std::unique_ptr<FakeUsbBus> bus_;
    libusb_context *usb_ = nullptr;
    libusb_device_handle *handle_ = nullptr;
};

TEST_F(UsbBridge, DevicesShowTheirDescriptorsAndSpeed) {
    struct Case {
        UsbSpeed speed;
        int libusbSpeed;
        uint16_t packetSize;
    };
    // The packet sizes are the bulk sizes expected at each speed: 512 bytes at high speed, 64 at
    // full speed.
    const std::array cases{Case{UsbSpeed::High, LIBUSB_SPEED_HIGH, 512},
                           Case{UsbSpeed::Full, LIBUSB_SPEED_FULL, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.packetSize);
        FakeUsbDevice shape;
        shape.speed = c.speed;
        // A device behind a hub: "3.2" has to come back from libusb as the port path {3, 2}.
        shape.port = "3.2";
        bus_->plug(0, shape);
        startUsb();
        const std::vector<libusb_device *> devices = fakeDevices();
        ASSERT_EQ(devices.size(), 1u);
        libusb_device *device = devices[0];
        EXPECT_EQ(libusb_get_bus_number(device), 1);
        EXPECT_EQ(libusb_get_device_speed(device), c.libusbSpeed);
        std::array<uint8_t, 8> ports{};
        const int depth = libusb_get_port_numbers(device, ports.data(), ports.size());
        // A negative depth is an error code; clamping it to 0 gives an empty path that fails the
        // comparison instead of an invalid iterator range.
        EXPECT_EQ(std::vector<uint8_t>(ports.begin(), ports.begin() + std::max(depth, 0)),
                  (std::vector<uint8_t>{3, 2}));
        libusb_config_descriptor *config = nullptr;
        ASSERT_EQ(libusb_get_active_config_descriptor(device, &config), 0);
        ASSERT_EQ(config->bNumInterfaces, 1);
        const libusb_interface_descriptor &setting = config->interface[0].altsetting[0];
        EXPECT_EQ(setting.bInterfaceClass, LIBUSB_CLASS_VENDOR_SPEC);
        ASSERT_EQ(setting.bNumEndpoints, 2);
        const std::array<uint8_t, 2> addresses{kOut, kIn};
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            EXPECT_EQ(setting.endpoint[i].bEndpointAddress, addresses[i]);
            // The low two bits of bmAttributes hold the transfer type; the mask drops the others.
            EXPECT_EQ(setting.endpoint[i].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
            EXPECT_EQ(setting.endpoint[i].wMaxPacketSize, c.packetSize);
        }
        libusb_free_config_descriptor(config);
        libusb_unref_device(device);
        // The next case plugs unit 0 again and expects exactly one device, so this one has to
        // leave the bus first.
        bus_->unplug(0);
    }
}

// Each transfer on the bus makes the simulator log, answer and count exactly
// what the same I/O control made directly on a second simulator.
TEST_F(UsbBridge, TransfersReachTheSimulatorAsItsIoControls) {
    bus_->plug(0);
    ASSERT_TRUE(openDevice());
    ScopeSim *direct = scopesimCreate();
    const ScopeDriver *table = scopesimDriver(direct);
    void *directHandle = table->open(table->context, "\\\\.\\ORVEX-0");
    // From here on the log of sim_ holds only what the steps below cause.
    scopesimLogClear(sim_);

    struct Step {
        uint32_t code;
        uint8_t request;  // vendor requests
        uint16_t value;
        bool in;
        std::vector<uint8_t> data;
    };
    // The order counts, since both simulators keep state from step to step: the bulk read comes
    // after the command written just before it. The vectors give the bytes to send, or the room
    // for the answer.
    const std::vector<Step> steps{
        {SCOPE_IOCTL_VENDOR_REQUEST, 0xB2, 0, true, std::vector<uint8_t>(10)},
        {SCOPE_IOCTL_VENDOR_REQUEST, 0xB3, 0, false, {0x0F, 0x03, 0x03, 0x03, 0, 0, 0, 0, 0, 0}},
        {SCOPE_IOCTL_VENDOR_REQUEST, 0xA2, 10, true, std::vector<uint8_t>(1)},
        {SCOPE_IOCTL_VENDOR_REQUEST, 0xA2, 8, true, std::vector<uint8_t>(88)},
        {SCOPE_IOCTL_BULK_WRITE, 0, 0, false, {0x06, 0x00}},
        {SCOPE_IOCTL_BULK_READ, 0, 0, true, std::vector<uint8_t>(512)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.code);
        // Separate copies, so the answer from one route cannot hide a missing answer from the
        // other.
        std::vector<uint8_t> overUsb = step.data;
        std::vector<uint8_t> straight = step.data;
        int moved = 0;
        uint32_t directMoved = 0;
        int directOk = 0;
        if (step.code == SCOPE_IOCTL_VENDOR_REQUEST) {
            // Both types address a vendor request to the device; 0x80 on top of 0x40 makes 0xC0,
            // the direction towards the host.
            const uint8_t type = step.in ? 0xC0 : 0x40;
            moved = control(type, step.request, step.value, overUsb);
            // The request block for the direct call: byte 0 is the direction, byte 4 the request,
            // bytes 6 and 7 the value with its low byte first. A value of 10 becomes 0x0A, 0x00.
            const std::array<uint8_t, 10> block{step.in ? uint8_t{1} : uint8_t{0},
                                                2,
                                                0,
                                                0,
                                                step.request,
                                                0,
                                                static_cast<uint8_t>(step.value & 0xFF),
                                                static_cast<uint8_t>(step.value >> 8),
                                                0,
                                                0};
            directOk = table->control(table->context, directHandle, step.code, block.data(),
                                      block.size(), straight.data(),
                                      static_cast<uint32_t>(straight.size()), &directMoved);
        } else {
            const bool out = step.code == SCOPE_IOCTL_BULK_WRITE;
            moved = bulk(out ? kOut : kIn, overUsb);
            // The direct call names its pipe by index, 0 for out and 1 for in, where the bus uses
            // endpoint addresses.
            const std::array<uint8_t, 4> pipe{out ? uint8_t{0} : uint8_t{1}, 0, 0, 0};
            directOk = table->control(table->context, directHandle, step.code, pipe.data(),
                                      pipe.size(), straight.data(),
                                      static_cast<uint32_t>(straight.size()), &directMoved);
        }
        ASSERT_TRUE(directOk);
        // A read must move as many bytes as the direct call reported. A write must move its whole
        // buffer, such as 2 for the bulk command.
        const int expected =
            step.in ? static_cast<int>(directMoved) : static_cast<int>(step.data.size());
        EXPECT_EQ(moved, expected);
        EXPECT_EQ(overUsb, straight);
    }
    EXPECT_EQ(logOf(sim_), logOf(direct));
    // Two empty logs would also be equal, so this shows that the steps were logged at all.
    EXPECT_FALSE(logOf(sim_).empty());
    // The host still has the device open, yet the unit holds no handle: a
    // device sees transfers, never the host's handles.
    EXPECT_EQ(scopesimOpenHandles(sim_), 0u);
    table->close(table->context, directHandle);
    scopesimDestroy(direct);
}

TEST_F(UsbBridge, RefusedRequestsStall) {
    bus_->plug(0);
    ASSERT_TRUE(openDevice());
    std::vector<uint8_t> data(10);
    EXPECT_EQ(control(0xC0, 0x99, 0, data), LIBUSB_ERROR_PIPE);  // unknown to the unit
    EXPECT_EQ(control(0xA0, 0xB2, 0, data), LIBUSB_ERROR_PIPE);  // a class request
    // Arms a failure for the bulk read code alone, so the control transfer at the end is free to
    // succeed.
    scopesimFailControls(sim_, 0, SCOPE_IOCTL_BULK_READ, 0, 1);
    std::vector<uint8_t> answer(512);
    EXPECT_EQ(bulk(kIn, answer), LIBUSB_ERROR_PIPE);
    // After a stall the unit answers again.
    EXPECT_EQ(control(0xC0, 0xB2, 0, data), 10);
}

TEST_F(UsbBridge, ANakedTransferTimesOutAndTheNextOneIsServed) {
    bus_->plug(0);
    ASSERT_TRUE(openDevice());
    std::vector<uint8_t> command{0x06, 0x00};
    std::vector<uint8_t> answer(512);
    bus_->nak(0, kIn, 1);
    EXPECT_EQ(bulk(kOut, command), 2);
    // The wait of 5 ms keeps the expected timeout short; the default would hold the test for a
    // full second.
    EXPECT_EQ(bulk(kIn, answer, 5), LIBUSB_ERROR_TIMEOUT);
    // The command is sent again before the second read, which uses the default timeout and has to
    // return data.
    EXPECT_EQ(bulk(kOut, command), 2);
    EXPECT_GT(bulk(kIn, answer), 0);
    std::vector<uint8_t> data(10);
    // Endpoint 0 carries control transfers, so this repeats the check for a vendor request.
    bus_->nak(0, 0, 1);
    EXPECT_EQ(control(0xC0, 0xB2, 0, data, 5), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(control(0xC0, 0xB2, 0, data), 10);
}

TEST_F(UsbBridge, AShortReadDeliversWhatTheUnitSent) {
    bus_->plug(0);
    ASSERT_TRUE(openDevice());
    std::vector<uint8_t> command{0x06, 0x00};
    std::vector<uint8_t> answer(512);
    scopesimShortReads(sim_, 0, 0, 1, 3);
    EXPECT_EQ(bulk(kOut, command), 2);
    // A short bulk read is a success in libusb: 512 bytes are asked for, 3 arrive, and the helper
    // returns 3.
    EXPECT_EQ(bulk(kIn, answer), 3);
}

TEST_F(UsbBridge, UnpluggedDevicesLeaveTheBusAndComeBackAsNewDevices) {
    bus_->plug(0);
    const std::string first = bus_->deviceNode(0);
    ASSERT_TRUE(openDevice());
    bus_->unplug(0);
    std::vector<uint8_t> data(10);
    // The handle was opened before the unplug, so the transfer itself has to report the loss.
    EXPECT_EQ(control(0xC0, 0xB2, 0, data), LIBUSB_ERROR_NO_DEVICE);
    startUsb();
    EXPECT_TRUE(fakeDevices().empty());

    bus_->plug(0);
    // A replug gets a new device node, so a host cannot go on using the old one.
    EXPECT_NE(bus_->deviceNode(0), first);
    ASSERT_TRUE(openDevice());
    EXPECT_EQ(control(0xC0, 0xB2, 0, data), 10);
}

TEST_F(UsbBridge, ADeviceCanGoAwayBetweenTwoTransfers) {
    bus_->plug(0);
    ASSERT_TRUE(openDevice());
    std::vector<uint8_t> command{0x06, 0x00};
    std::vector<uint8_t> answer(512);
    // One more transfer is let through: the write passes, and the read after it finds no device.
    bus_->unplugAfter(0, 1);
    EXPECT_EQ(bulk(kOut, command), 2);
    EXPECT_EQ(bulk(kIn, answer), LIBUSB_ERROR_NO_DEVICE);
    // The unplug has to reach the simulator too, not just the host's view of the bus.
    EXPECT_FALSE(scopesimIsPlugged(sim_, 0));
}

TEST_F(UsbBridge, EndpointsOutsideTheSelectedSettingAreRefused) {
    FakeUsbDevice shape;
    // Setting 0 has no endpoints and is the active one after the claim; the bulk pair exists only
    // in setting 1. The same write therefore fails before the switch and moves 2 bytes after it.
    shape.altSettings = {FakeAltSetting{0, 0, 0xFF, {}},
                         FakeAltSetting{0, 1, 0xFF, {FakeEndpoint{kOut}, FakeEndpoint{kIn}}}};
    bus_->plug(0, shape);
    ASSERT_TRUE(openDevice());
    std::vector<uint8_t> command{0x06, 0x00};
    EXPECT_LT(bulk(kOut, command), 0);
    ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
    EXPECT_EQ(bulk(kOut, command), 2);
}

}  // namespace
}  // namespace scope::test
