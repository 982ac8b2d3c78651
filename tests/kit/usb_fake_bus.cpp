/*
 * Puts fake USB devices on a umockdev testbed and answers the usbfs ioctls that a host such as
 * libusb sends to their nodes, with the simulator as the instrument behind them. Plugging
 * publishes descriptors, sysfs attributes and a node, then attaches a handler. An ioctl goes from
 * that handler to a dispatcher, which runs a transfer at once and queues the finished URB until
 * the host reaps it. Handlers run on umockdev's thread, so one mutex guards the devices, their
 * clients and the counters. An unplugged device is marked gone and kept rather than freed.
 */
#include "tests/kit/usb_fake_bus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace scope::test {
namespace {

constexpr uint8_t kBus = 1;
// Tells the host that a bulk URB may be of any size. Without it libusb may split a long transfer
// into several URBs, and each of those would count as a transfer here.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
// A control URB's buffer starts with the setup packet, and the data stage follows it.
constexpr std::size_t kSetupSize = 8;
// The device descriptor announces this index and standardRequest() answers it, so the two have to
// agree.
constexpr uint8_t kSerialStringIndex = 3;
constexpr uint16_t kEnglishUs = 0x0409;

// Bits 5 and 6 of a setup packet's first byte give the request type, bits 0 to 4 the recipient and
// bit 7 the direction.
constexpr uint8_t kRequestTypeMask = 0x60;
constexpr uint8_t kRequestTypeStandard = 0x00;
constexpr uint8_t kRequestTypeVendor = 0x40;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;

using Bytes = std::vector<uint8_t>;

// USB sends words low byte first: 0x0409 is appended as 09 04.
void putLe16(Bytes &bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// High speed fixes bulk packets at 512 bytes; 64 is the largest size at full speed.
uint16_t bulkPacketSize(UsbSpeed speed) { return speed == UsbSpeed::High ? 512 : 64; }

// The fields have to add up to the 18 bytes that the first byte declares: 2 + 2 + 4 + 2 + 2 + 2 +
// 4. The same bytes go into sysfs and answer GET_DESCRIPTOR, so a host sees one device either way.
Bytes deviceDescriptor(const FakeUsbDevice &device, uint8_t deviceClass) {
    Bytes d{18, kDescriptorDevice};
    putLe16(d, 0x0200);
    d.insert(d.end(), {deviceClass, 0, 0, 64});
    putLe16(d, device.vendorId);
    putLe16(d, device.productId);
    putLe16(d, 0x0100);
    // String index 0 means that there is no such string. Manufacturer and product have none, and a
    // device without a serial gets 0 as well, so that a host does not ask for it. The final 1 is
    // the number of configurations.
    d.insert(d.end(),
             {0, 0, static_cast<uint8_t>(device.serial.empty() ? 0 : kSerialStringIndex), 1});
    return d;
}

// The body is built first, because the header in front of it needs the total length and the
// interface count. One setting with two endpoints gives 9 + 9 + 2 * 7 = 32 bytes.
Bytes configurationDescriptor(const FakeUsbDevice &device) {
    // A set, so that an interface with several alternate settings is counted once.
    std::set<uint8_t> interfaces;
    Bytes body;
    for (const FakeAltSetting &alt : device.altSettings) {
        interfaces.insert(alt.interfaceNumber);
        body.insert(body.end(),
                    {9, 4, alt.interfaceNumber, alt.alternate,
                     static_cast<uint8_t>(alt.endpoints.size()), alt.interfaceClass, 0, 0, 0});
        for (const FakeEndpoint &endpoint : alt.endpoints) {
            // Transfer type 2 is bulk, whose packet size depends on the speed. Other endpoints get
            // 64-byte packets and a polling interval of 1.
            const bool bulk = endpoint.attributes == 2;
            body.insert(body.end(), {7, 5, endpoint.address, endpoint.attributes});
            putLe16(body, bulk ? bulkPacketSize(device.speed) : 64);
            body.push_back(bulk ? 0 : 1);
        }
    }
    Bytes c{9, kDescriptorConfiguration};
    putLe16(c, static_cast<uint16_t>(9 + body.size()));
    // Configuration value 1 matches the bConfigurationValue attribute in sysfs. 0x80 means
    // bus-powered, and 50 stands for 100 mA in units of 2 mA.
    c.insert(c.end(), {static_cast<uint8_t>(interfaces.size()), 1, 0, 0x80, 50});
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

// Index 0 lists the supported languages; any other index gives the serial with each character
// widened to 16 bits. The length is filled in at the end: "AB1" makes 2 + 3 * 2 = 8 bytes. A
// serial may have up to 126 characters for its length to fit in the one byte.
Bytes stringDescriptor(uint8_t index, const std::string &serial) {
    Bytes s{0, kDescriptorString};
    if (index == 0) {
        putLe16(s, kEnglishUs);
    } else {
        for (const char c : serial) putLe16(s, static_cast<uint8_t>(c));
    }
    s[0] = static_cast<uint8_t>(s.size());
    return s;
}

std::string threeDigits(unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%03u", value);
    return text.data();
}

std::string hexWord(uint16_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04x", value);
    return text.data();
}

struct UrbRef {
    UMockdevIoctlData *urb;  // one reference held
    uint8_t endpoint;
};

// What one connection to a device node has under way. A URB's reference sits in one list at a
// time: in `reapable` once the URB is finished, in `naked` while a NAK holds it back.
struct Client {
    std::deque<UrbRef> reapable;
    std::vector<UrbRef> naked;
    std::map<uint8_t, uint8_t> alternate;  // interface number -> selected setting
    std::set<uint8_t> claimed;
};

}  // namespace

// One plugged device. The signal handlers keep its plain address, so it lives behind a unique_ptr,
// and moving it from `plugged` to `retired` leaves that address valid.
struct Device {
    FakeUsbBus::State *bus = nullptr;
    uint32_t unit = 0;
    FakeUsbDevice shape;
    uint8_t deviceNumber = 0;
    std::string sysPath;
    std::string node;
    UMockdevIoctlBase *handler = nullptr;
    // Once set, requests fail with ENODEV. It is not cleared again: plugging the unit anew creates
    // another Device.
    bool gone = false;
    // Empty means no limit; 0 means that the next transfer finds the device gone.
    std::optional<uint32_t> transfersBeforeGone;
    std::map<uint8_t, uint32_t> naks;  // endpoint -> URBs still to NAK
    std::map<UMockdevIoctlClient *, Client> clients;
};

struct FakeUsbBus::State {
    ScopeSim *sim = nullptr;
    const ScopeDriver *simDriver = nullptr;
    UMockdevTestbed *testbed = nullptr;
    std::string rootHub;
    std::map<std::string, std::string> hubs;  // sysfs name ("1-3") -> sysfs path
    // The root hub has number 1. Hubs and devices draw from this one counter, so a replugged unit
    // gets a new number and with it a new node.
    uint8_t nextDeviceNumber = 2;
    mutable std::mutex mutex;
    std::map<uint32_t, std::unique_ptr<Device>> plugged;
    // Unplugged devices stay here until the bus goes: umockdev's thread may
    // still be inside one of their handlers.
    std::vector<std::unique_ptr<Device>> retired;
    uint64_t transfers = 0;
    std::vector<std::string> unknown;
};

namespace {

using State = FakeUsbBus::State;

// What an ioctl gives the host: its return value, and the errno that goes with -1. A default Reply
// is a success that returns 0.
struct Reply {
    long result = 0;
    int error = 0;
};

constexpr Reply fail(int error) { return {-1, error}; }

// Follows the host pointer stored at `offset` in `data` and gives `length` bytes of what it points
// to. The caller owns the returned reference. An unreadable address gives null, and the error text
// is dropped.
UMockdevIoctlData *resolve(UMockdevIoctlData *data, std::size_t offset, std::size_t length) {
    GError *error = nullptr;
    UMockdevIoctlData *child = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error) g_error_free(error);
    return child;
}

// The typed pointer leads into `*owned`, so it may be used only until the caller releases that
// reference. On failure both are null and there is nothing to release.
template <typename T>
T *resolveArg(UMockdevIoctlClient *client, UMockdevIoctlData **owned) {
    *owned = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(T));
    return *owned ? reinterpret_cast<T *>((*owned)->data) : nullptr;
}

const FakeAltSetting *findAlt(const FakeUsbDevice &shape, uint8_t interfaceNumber,
                              uint8_t alternate) {
    for (const FakeAltSetting &alt : shape.altSettings) {
        if (alt.interfaceNumber == interfaceNumber && alt.alternate == alternate) return &alt;
    }
    return nullptr;
}

// Whether `endpoint` belongs to a selected setting of one of the client's interfaces.
bool endpointSelected(const Device &device, const Client &client, uint8_t endpoint) {
    for (const FakeAltSetting &alt : device.shape.altSettings) {
        const auto selected = client.alternate.find(alt.interfaceNumber);
        // An interface for which the client has selected nothing is on setting 0, as after a USB
        // configuration.
        const uint8_t current = selected == client.alternate.end() ? 0 : selected->second;
        if (alt.alternate != current) continue;
        for (const FakeEndpoint &e : alt.endpoints) {
            if (e.address == endpoint) return true;
        }
    }
    return false;
}

// What a transfer did: the URB status (0 or a negative errno) and the bytes moved.
struct Outcome {
    int status = 0;
    int moved = 0;
};

// EPIPE is how usbfs reports a stall, the way a USB device refuses a request.
constexpr Outcome stall() { return {-EPIPE, 0}; }

Outcome standardRequest(const Device &device, const uint8_t *setup, uint8_t *data,
                        uint16_t length) {
    // For GET_DESCRIPTOR the high byte of wValue is the descriptor type and the low byte its
    // index.
    const uint8_t type = setup[3];
    const uint8_t index = setup[2];
    if (setup[0] != kDirectionIn || setup[1] != kGetDescriptor) return stall();
    Bytes answer;
    if (type == kDescriptorDevice) answer = deviceDescriptor(device.shape, 0);
    if (type == kDescriptorConfiguration && index == 0)
        answer = configurationDescriptor(device.shape);
    if (type == kDescriptorString &&
        (index == 0 || (index == kSerialStringIndex && !device.shape.serial.empty())))
        answer = stringDescriptor(index, device.shape.serial);
    // An unsupported type or index has left the answer empty, as has the serial's index on a
    // device without a serial.
    if (answer.empty()) return stall();
    // A host may ask for less than the whole, such as the first 9 bytes of a configuration to
    // learn its total length. It then gets just that many.
    const std::size_t count = std::min<std::size_t>(answer.size(), length);
    std::memcpy(data, answer.data(), count);
    return {0, static_cast<int>(count)};
}

// One I/O control on the device's simulator unit, on a handle of its own: a
// device sees transfers, not the host's handles, so no handle stays open
// between them.
int simulatorControl(State &bus, const Device &device, uint32_t code, const void *input,
                     uint32_t inputSize, void *output, uint32_t outputSize, uint32_t *returned) {
    std::array<char, 16> path{};
    std::snprintf(path.data(), path.size(), "\\\\.\\ORVEX-%u", device.unit);
    const ScopeDriver &sim = *bus.simDriver;
    void *handle = sim.open(sim.context, path.data());
    // A unit that cannot be opened counts as a failed control, which the callers turn into a
    // stall.
    if (!handle) return 0;
    const int ok =
        sim.control(sim.context, handle, code, input, inputSize, output, outputSize, returned);
    sim.close(sim.context, handle);
    return ok;
}

// A vendor request to the device: the simulator's vendor request I/O
// control, with the setup packet in the 10-byte block the instrument's
// driver takes.
Outcome vendorRequest(State &bus, const Device &device, const uint8_t *setup, uint8_t *data,
                      uint16_t length) {
    const bool in = (setup[0] & kDirectionIn) != 0;
    // Bytes not assigned below stay 0. The setup packet 40 B3 01 00 00 00 becomes the block 00 02
    // 00 00 B3 00 01 00 00 00; the packet's own length field is passed as the output size instead.
    std::array<uint8_t, 10> block{};
    block[0] = in ? 1 : 0;
    block[1] = 2;                          // vendor request type
    block[2] = setup[0] & kRecipientMask;  // recipient
    block[4] = setup[1];                   // request
    block[6] = setup[2];                   // value
    block[7] = setup[3];
    block[8] = setup[4];  // index
    block[9] = setup[5];
    uint32_t returned = 0;
    const int ok = simulatorControl(bus, device, SCOPE_IOCTL_VENDOR_REQUEST, block.data(),
                                    block.size(), data, length, &returned);
    if (!ok) return stall();
    // A read moves what the simulator returned, capped at the room there is. A successful write
    // counts as moved in full.
    return {0, in ? static_cast<int>(std::min<uint32_t>(returned, length)) : length};
}

Outcome controlTransfer(State &bus, const Device &device, const uint8_t *setup, uint8_t *data,
                        uint16_t length) {
    // Class requests and the reserved type are stalled.
    switch (setup[0] & kRequestTypeMask) {
    case kRequestTypeStandard: return standardRequest(device, setup, data, length);
    case kRequestTypeVendor: return vendorRequest(bus, device, setup, data, length);
    default: return stall();
    }
}

Outcome bulkTransfer(State &bus, const Device &device, uint8_t endpoint, uint8_t *data,
                     uint32_t length) {
    // Only the shape's two data endpoints lead to the simulator. Another endpoint stalls even if
    // its setting is selected.
    const bool out = endpoint == device.shape.dataOut;
    if (!out && endpoint != device.shape.dataIn) return stall();
    const std::array<uint8_t, 4> pipe{static_cast<uint8_t>(out ? 0 : 1), 0, 0, 0};
    uint32_t returned = 0;
    const int ok =
        simulatorControl(bus, device, out ? SCOPE_IOCTL_BULK_WRITE : SCOPE_IOCTL_BULK_READ,
                         pipe.data(), pipe.size(), data, length, &returned);
    if (!ok) return stall();
    return {0, static_cast<int>(out ? length : std::min(returned, length))};
}

// Counts one transfer; false when the device has just gone away.
bool countTransfer(State &bus, Device &device) {
    ++bus.transfers;
    if (!device.transfersBeforeGone) return true;
    // With a budget of 2, two transfers pass and leave 1 and then 0; the third finds 0 and takes
    // the device away. That third one is still counted in `transfers`.
    if (*device.transfersBeforeGone == 0) {
        device.gone = true;
        // The simulator's unit goes as well, so the instrument is absent on both sides. The Device
        // itself stays in `plugged` until it is unplugged or withdrawn.
        scopesimPlug(bus.sim, device.unit, 0);
        return false;
    }
    --*device.transfersBeforeGone;
    return true;
}

// Uses up one of the NAKs set for the endpoint; false once none are left.
bool takeNak(Device &device, uint8_t endpoint) {
    const auto found = device.naks.find(endpoint);
    if (found == device.naks.end() || found->second == 0) return false;
    --found->second;
    return true;
}

// The order of the checks matters for the counts: a malformed URB or one for an unselected
// endpoint is refused before it is counted, while a NAKed one has been counted already. On success
// the URB's reference moves into one of the client's lists; the error paths release it here.
Reply submitUrb(State &bus, Device &device, Client &client, UMockdevIoctlClient *ioctlClient) {
    UMockdevIoctlData *urbData = nullptr;
    auto *urb = resolveArg<usbdevfs_urb>(ioctlClient, &urbData);
    if (!urb) return fail(EFAULT);
    const bool control = urb->type == USBDEVFS_URB_TYPE_CONTROL;
    const bool bulk = urb->type == USBDEVFS_URB_TYPE_BULK;
    const int length = urb->buffer_length;
    // A control URB must hold at least its setup packet, which is read further down without
    // another check. A bulk URB may be empty.
    const bool fits = control ? length >= static_cast<int>(kSetupSize) : length >= 0;
    const uint8_t endpoint = urb->endpoint;
    if ((!control && !bulk) || !fits || (bulk && !endpointSelected(device, client, endpoint))) {
        g_object_unref(urbData);
        return fail(bulk ? ENOENT : EINVAL);
    }
    if (!countTransfer(bus, device)) {
        g_object_unref(urbData);
        return fail(ENODEV);
    }
    // Gives access to the host's data buffer: the source of a write, and the place where a read
    // leaves its answer.
    UMockdevIoctlData *buffer = length > 0 ? resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                     static_cast<std::size_t>(length))
                                           : nullptr;
    urb = reinterpret_cast<usbdevfs_urb *>(urbData->data);
    // Control transfers are looked up under endpoint 0, so nak() with endpoint 0 holds them back.
    if (takeNak(device, control ? 0 : endpoint)) {
        // The submit succeeds but the URB does not finish, so the host runs into its timeout. It
        // becomes reapable only when the host discards it.
        client.naked.push_back({urbData, endpoint});
        if (buffer) g_object_unref(buffer);
        return {};
    }
    uint8_t *bytes = buffer ? buffer->data : nullptr;
    Outcome outcome;
    if (control) {
        // wLength is in bytes 6 and 7 of the setup packet, low byte first. The buffer limits it
        // further: a wLength of 64 in a 40-byte buffer leaves room for 40 - 8 = 32.
        const uint16_t wLength = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
        const auto room =
            static_cast<uint16_t>(std::min<int>(wLength, length - static_cast<int>(kSetupSize)));
        outcome = controlTransfer(bus, device, bytes, bytes + kSetupSize, room);
    } else {
        outcome = bulkTransfer(bus, device, endpoint, bytes, static_cast<uint32_t>(length));
    }
    // A stall does not fail the submit, which returns 0. The host finds the error in the URB's
    // status after reaping it.
    urb->status = outcome.status;
    urb->actual_length = outcome.moved;
    client.reapable.push_back({urbData, endpoint});
    if (buffer) g_object_unref(buffer);
    return {};
}

// Hands back finished URBs in the order in which they finished. Both reap requests end here and
// neither waits: with nothing finished the host gets EAGAIN.
Reply reapUrb(Client &client, UMockdevIoctlClient *ioctlClient) {
    if (client.reapable.empty()) return fail(EAGAIN);
    UMockdevIoctlData *slot =
        resolve(umockdev_ioctl_client_get_arg(ioctlClient), 0, sizeof(void *));
    if (!slot) return fail(EFAULT);
    const UrbRef done = client.reapable.front();
    client.reapable.pop_front();
    // The host's slot is pointed at the URB before the queue's reference is released, because that
    // reference may be the last one.
    umockdev_ioctl_data_set_ptr(slot, 0, done.urb);
    g_object_unref(done.urb);
    g_object_unref(slot);
    return {};
}

// DISCARDURB names the URB by its address in the host's memory.
Reply discardUrb(Client &client, UMockdevIoctlClient *ioctlClient) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(ioctlClient);
    gulong address = 0;
    std::memcpy(&address, arg->data,
                std::min<std::size_t>(sizeof address, static_cast<std::size_t>(arg->data_len)));
    // Only a NAKed URB can still be cancelled, since the others were finished within their submit.
    // An address that is not found gives EINVAL.
    const auto found = std::find_if(client.naked.begin(), client.naked.end(),
                                    [&](const UrbRef &r) { return r.urb->client_addr == address; });
    if (found == client.naked.end()) return fail(EINVAL);
    auto *urb = reinterpret_cast<usbdevfs_urb *>(found->urb->data);
    // usbfs gives a cancelled URB the status ENOENT. The host still has to reap it, so it moves on
    // to `reapable`.
    urb->status = -ENOENT;
    urb->actual_length = 0;
    // Copied before the erase, which invalidates `found`.
    client.reapable.push_back(*found);
    client.naked.erase(found);
    return {};
}

// Takes the same path as a control URB but waits for no reap: the result goes straight into the
// ioctl's return value. NAK counts are not consulted here; they hold back URBs only.
Reply synchronousControl(State &bus, Device &device, UMockdevIoctlClient *ioctlClient) {
    UMockdevIoctlData *argData = nullptr;
    auto *transfer = resolveArg<usbdevfs_ctrltransfer>(ioctlClient, &argData);
    if (!transfer) return fail(EFAULT);
    if (!countTransfer(bus, device)) {
        g_object_unref(argData);
        return fail(ENODEV);
    }
    const uint16_t length = transfer->wLength;
    UMockdevIoctlData *buffer =
        length ? resolve(argData, offsetof(usbdevfs_ctrltransfer, data), length) : nullptr;
    transfer = reinterpret_cast<usbdevfs_ctrltransfer *>(argData->data);
    // The request arrives as separate fields here and is put back into the byte order of a setup
    // packet, which controlTransfer() expects: wValue 0x0302 becomes 02 03.
    const std::array<uint8_t, kSetupSize> setup{transfer->bRequestType,
                                                transfer->bRequest,
                                                static_cast<uint8_t>(transfer->wValue & 0xFF),
                                                static_cast<uint8_t>(transfer->wValue >> 8),
                                                static_cast<uint8_t>(transfer->wIndex & 0xFF),
                                                static_cast<uint8_t>(transfer->wIndex >> 8),
                                                static_cast<uint8_t>(length & 0xFF),
                                                static_cast<uint8_t>(length >> 8)};
    const Outcome outcome =
        controlTransfer(bus, device, setup.data(), buffer ? buffer->data : nullptr, length);
    if (buffer) g_object_unref(buffer);
    g_object_unref(argData);
    // An Outcome carries a negative errno and a Reply a positive one, so -EPIPE turns into EPIPE.
    if (outcome.status) return fail(-outcome.status);
    return {outcome.moved, 0};
}

Reply synchronousBulk(State &bus, Device &device, Client &client,
                      UMockdevIoctlClient *ioctlClient) {
    UMockdevIoctlData *argData = nullptr;
    auto *transfer = resolveArg<usbdevfs_bulktransfer>(ioctlClient, &argData);
    if (!transfer) return fail(EFAULT);
    const auto endpoint = static_cast<uint8_t>(transfer->ep);
    // Checked before the transfer is counted, as for URBs, so a refused request does not use up
    // the budget set by unplugAfter().
    if (!endpointSelected(device, client, endpoint)) {
        g_object_unref(argData);
        return fail(ENOENT);
    }
    if (!countTransfer(bus, device)) {
        g_object_unref(argData);
        return fail(ENODEV);
    }
    const uint32_t length = transfer->len;
    UMockdevIoctlData *buffer =
        length ? resolve(argData, offsetof(usbdevfs_bulktransfer, data), length) : nullptr;
    // A zero-length transfer goes through with a null buffer.
    const Outcome outcome =
        bulkTransfer(bus, device, endpoint, buffer ? buffer->data : nullptr, length);
    if (buffer) g_object_unref(buffer);
    g_object_unref(argData);
    if (outcome.status) return fail(-outcome.status);
    return {outcome.moved, 0};
}

// CLAIMINTERFACE and RELEASEINTERFACE take the interface number;
// DISCONNECT_CLAIM a structure that starts with it (no kernel driver is
// bound here, so it claims).
Reply interfaceRequest(Device &device, Client &client, UMockdevIoctlClient *ioctlClient,
                       bool claim) {
    UMockdevIoctlData *argData = nullptr;
    const auto *number = resolveArg<unsigned int>(ioctlClient, &argData);
    if (!number) return fail(EFAULT);
    // Copied out before the release, since `number` points into the argument's data.
    const auto interfaceNumber = static_cast<uint8_t>(*number);
    g_object_unref(argData);
    // Setting 0 stands for the interface as a whole, so a shape has to list it for the interface
    // to be claimable.
    if (!findAlt(device.shape, interfaceNumber, 0)) return fail(ENOENT);
    // Claims are kept per client. Claiming again succeeds, while releasing an interface the client
    // has not claimed gives EINVAL.
    if (claim) {
        client.claimed.insert(interfaceNumber);
    } else if (!client.claimed.erase(interfaceNumber)) {
        return fail(EINVAL);
    }
    return {};
}

Reply setInterface(Device &device, Client &client, UMockdevIoctlClient *ioctlClient) {
    UMockdevIoctlData *argData = nullptr;
    const auto *setting = resolveArg<usbdevfs_setinterface>(ioctlClient, &argData);
    if (!setting) return fail(EFAULT);
    // Both numbers are copied before the argument that holds them is released.
    const auto interfaceNumber = static_cast<uint8_t>(setting->interface);
    const auto alternate = static_cast<uint8_t>(setting->altsetting);
    g_object_unref(argData);
    if (!findAlt(device.shape, interfaceNumber, alternate)) return fail(EINVAL);
    // The choice belongs to this client and decides which endpoints its later bulk transfers may
    // use. Another connection starts on setting 0.
    client.alternate[interfaceNumber] = alternate;
    return {};
}

// The type T sets how many bytes are written into the host's memory, so it has to be the type the
// kernel uses for that request.
template <typename T>
Reply answerWith(UMockdevIoctlClient *ioctlClient, const T &value) {
    UMockdevIoctlData *argData = nullptr;
    T *slot = resolveArg<T>(ioctlClient, &argData);
    if (!slot) return fail(EFAULT);
    *slot = value;
    g_object_unref(argData);
    return {};
}

std::string requestText(gulong request) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%lx", request);
    return text.data();
}

Reply dispatch(State &bus, Device &device, Client &client, UMockdevIoctlClient *ioctlClient) {
    const gulong request = umockdev_ioctl_client_get_request(ioctlClient);
    // Tested ahead of the request itself, so on a device that has gone even reaping fails. URBs
    // left in the lists are released when the client vanishes or the bus is destroyed.
    if (device.gone) return fail(ENODEV);
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: return answerWith<uint32_t>(ioctlClient, kCapabilities);
    case USBDEVFS_SUBMITURB: return submitUrb(bus, device, client, ioctlClient);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: return reapUrb(client, ioctlClient);
    case USBDEVFS_DISCARDURB: return discardUrb(client, ioctlClient);
    case USBDEVFS_CONTROL: return synchronousControl(bus, device, ioctlClient);
    case USBDEVFS_BULK: return synchronousBulk(bus, device, client, ioctlClient);
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: return interfaceRequest(device, client, ioctlClient, true);
    case USBDEVFS_RELEASEINTERFACE: return interfaceRequest(device, client, ioctlClient, false);
    case USBDEVFS_SETINTERFACE: return setInterface(device, client, ioctlClient);
    // Accepted without effect: selected settings, claims and pending NAKs stay as they are.
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET: return {};
    // No kernel driver is bound to the interface.
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL: return fail(ENODATA);
    // The 0 says that this is not a low-speed device.
    case USBDEVFS_CONNECTINFO:
        return answerWith(ioctlClient, usbdevfs_connectinfo{device.deviceNumber, 0});
    // The kernel's speed codes: 3 is high speed, 2 is full speed.
    case USBDEVFS_GET_SPEED: return {device.shape.speed == UsbSpeed::High ? 3 : 2, 0};
    // Noted so that a test can see which requests went unanswered. ENOTTY is the usual errno for
    // an ioctl that is not supported.
    default: bus.unknown.push_back(requestText(request)); return fail(ENOTTY);
    }
}

// Creates the entry at a connection's first ioctl, with no claims and no settings selected.
Client &clientOf(Device &device, UMockdevIoctlClient *ioctlClient) {
    return device.clients[ioctlClient];
}

// Empties both lists after dropping the references, so a second call does not release them again.
void releaseClient(Client &client) {
    for (const UrbRef &r : client.reapable) g_object_unref(r.urb);
    for (const UrbRef &r : client.naked) g_object_unref(r.urb);
    client.reapable.clear();
    client.naked.clear();
}

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *ioctlClient, gpointer data) {
    auto &device = *static_cast<Device *>(data);
    State &bus = *device.bus;
    Reply reply;
    {
        // Held for the whole dispatch, so removal on another thread happens either before or after
        // a request and not in the middle of one. It is dropped before the reply goes out.
        const std::lock_guard lock(bus.mutex);
        reply = dispatch(bus, device, clientOf(device, ioctlClient), ioctlClient);
    }
    umockdev_ioctl_client_complete(ioctlClient, reply.result, reply.error);
    // Tells umockdev that the request has been handled.
    return TRUE;
}

void onClientVanished(UMockdevIoctlBase *, UMockdevIoctlClient *ioctlClient, gpointer data) {
    auto &device = *static_cast<Device *>(data);
    State &bus = *device.bus;
    const std::lock_guard lock(bus.mutex);
    const auto found = device.clients.find(ioctlClient);
    // A connection that closed without sending an ioctl has no entry.
    if (found == device.clients.end()) return;
    releaseClient(found->second);
    device.clients.erase(found);
}

// Sysfs attributes end with a newline, as the kernel writes them; udev
// properties do not.
std::vector<gchar *> pairs(const std::vector<std::pair<std::string, std::string>> &entries,
                           std::vector<std::string> &storage, const char *terminator) {
    for (const auto &[key, value] : entries) {
        storage.push_back(key);
        storage.push_back(value + terminator);
    }
    // The pointers are taken only once the strings are all stored, because growing the vector
    // could move them. They lead into `storage`, which has to outlive the returned list; the null
    // at the end marks its end for umockdev.
    std::vector<gchar *> list;
    for (std::string &text : storage) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

std::string addUsbDevice(UMockdevTestbed *testbed, const std::string &name, const char *parent,
                         const std::vector<std::pair<std::string, std::string>> &attributes,
                         const std::vector<std::pair<std::string, std::string>> &properties,
                         Bytes descriptors) {
    // Kept in this scope because the two lists below point into these strings until the device has
    // been added.
    std::vector<std::string> attributeText;
    std::vector<std::string> propertyText;
    std::vector<gchar *> attributeList = pairs(attributes, attributeText, "\n");
    std::vector<gchar *> propertyList = pairs(properties, propertyText, "");
    gchar *path = umockdev_testbed_add_devicev(testbed, "usb", name.c_str(), parent,
                                               attributeList.data(), propertyList.data());
    // A failed add gives an empty path, which is also what the caller receives.
    std::string sysPath = path ? path : "";
    g_free(path);
    if (!sysPath.empty()) {
        umockdev_testbed_set_attribute_binary(testbed, sysPath.c_str(), "descriptors",
                                              descriptors.data(),
                                              static_cast<gint>(descriptors.size()));
        // Adding the device sent its "add" uevent before the descriptors were
        // there, and a listener that read them at once found none and gave the
        // device up (libusb's hotplug thread does). A kernel announces a
        // device once it is complete: announce it again now. A listener that
        // took it the first time knows it already and skips the second.
        umockdev_testbed_uevent(testbed, sysPath.c_str(), "add");
    }
    return sysPath;
}

// Bus 1 and device 2 give /dev/bus/usb/001/002, the kernel's naming, which libusb builds from
// busnum and devnum too.
std::string nodeName(uint8_t deviceNumber) {
    return "/dev/bus/usb/" + threeDigits(kBus) + "/" + threeDigits(deviceNumber);
}

// A hub: the root hub ("usb1") or one on a port path ("1-3").
std::string addHub(UMockdevTestbed *testbed, const std::string &name, const char *parent,
                   uint8_t deviceNumber) {
    FakeUsbDevice hub;
    hub.productId = 0x0000;  // a placeholder too: only its place in the tree matters
    // Class 9 is a hub; its single endpoint 0x81 is an interrupt input, which is transfer type 3.
    hub.altSettings = {FakeAltSetting{0, 0, 9, {FakeEndpoint{0x81, 3}}}};
    Bytes descriptors = deviceDescriptor(hub, 9);
    const Bytes config = configurationDescriptor(hub);
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    return addUsbDevice(testbed, name, parent,
                        {{"busnum", std::to_string(kBus)},
                         {"devnum", std::to_string(deviceNumber)},
                         {"speed", "480"},
                         {"bConfigurationValue", "1"},
                         {"bNumConfigurations", "1"},
                         {"idVendor", hexWord(hub.vendorId)},
                         {"idProduct", hexWord(hub.productId)}},
                        {{"DEVNAME", nodeName(deviceNumber)}, {"DEVTYPE", "usb_device"}},
                        descriptors);
}

// The testbed's /dev entry that the preload redirects the node's open to;
// the ioctl handler attached to it then answers on its socket.
void createNodeFile(UMockdevTestbed *testbed, const std::string &node) {
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    const std::string path = std::string(root) + node;
    g_free(root);
    gchar *folder = g_path_get_dirname(path.c_str());
    // The bus folder does not exist in a new testbed, so missing parents are created with it.
    g_mkdir_with_parents(folder, 0755);
    g_free(folder);
    g_file_set_contents(path.c_str(), "", 0, nullptr);
}

// The sysfs path of the hub that port path `port` hangs on, adding the hubs
// on the way that are not there yet.
std::string hubFor(State &bus, const std::string &port) {
    std::string parent = bus.rootHub;
    // Each dot in the path ends the name of one hub: port 1.3.2 needs hub 1-1 and, below it,
    // 1-1.3. A port without a dot hangs directly on the root hub.
    for (std::size_t dot = port.find('.'); dot != std::string::npos;
         dot = port.find('.', dot + 1)) {
        const std::string name = std::to_string(kBus) + "-" + port.substr(0, dot);
        // `hubs` is read and extended without the mutex, since the ioctl handlers do not use it.
        // Two threads must therefore not plug devices at the same time. A hub once added stays for
        // later devices on its path.
        auto found = bus.hubs.find(name);
        if (found == bus.hubs.end()) {
            uint8_t deviceNumber = 0;
            {
                const std::lock_guard lock(bus.mutex);
                deviceNumber = bus.nextDeviceNumber++;
            }
            found = bus.hubs.emplace(name, addHub(bus.testbed, name, parent.c_str(), deviceNumber))
                        .first;
        }
        parent = found->second;
    }
    return parent;
}

}  // namespace

// The simulator is borrowed, not owned. It has to outlive the bus, whose destructor still unplugs
// units on it.
FakeUsbBus::FakeUsbBus(ScopeSim *sim) : state_(std::make_unique<State>()) {
    state_->sim = sim;
    state_->simDriver = scopesimDriver(sim);
    state_->testbed = umockdev_testbed_new();
    state_->rootHub = addHub(state_->testbed, "usb" + std::to_string(kBus), nullptr, 1);
}

FakeUsbBus::~FakeUsbBus() {
    std::vector<uint32_t> units;
    {
        const std::lock_guard lock(state_->mutex);
        // The numbers are collected first, because unplug() locks the same mutex and erases from
        // this map.
        for (const auto &[unit, device] : state_->plugged) units.push_back(unit);
    }
    for (const uint32_t unit : units) unplug(unit);
    umockdev_testbed_remove_device(state_->testbed, state_->rootHub.c_str());
    g_object_unref(state_->testbed);
    // Clients that have not vanished on their own may still hold URB references; these are dropped
    // before the handler they came through.
    for (auto &device : state_->retired) {
        for (auto &[ioctlClient, client] : device->clients) releaseClient(client);
        if (device->handler) g_object_unref(device->handler);
    }
}

// Without the preloaded library, opening a node would go to the machine's real /dev instead of the
// testbed, so tests can ask here first. It looks only at the environment variable.
bool FakeUsbBus::available() {
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void FakeUsbBus::plug(uint32_t unit, const FakeUsbDevice &shape) {
    // A unit has one device at a time, so an earlier one is removed first. If there is none this
    // does nothing.
    unplug(unit);
    auto device = std::make_unique<Device>();
    device->bus = state_.get();
    device->unit = unit;
    device->shape = shape;
    {
        const std::lock_guard lock(state_->mutex);
        device->deviceNumber = state_->nextDeviceNumber++;
    }
    device->node = nodeName(device->deviceNumber);
    scopesimPlug(state_->sim, unit, 1);
    // The simulator follows the same speed that decides the bulk packet size in the descriptors
    // and the speed attribute in sysfs.
    scopesimSetHighSpeed(state_->sim, unit, shape.speed == UsbSpeed::High ? 1 : 0);

    // The sysfs file holds the device descriptor with the configuration directly behind it.
    Bytes descriptors = deviceDescriptor(shape, 0);
    const Bytes config = configurationDescriptor(shape);
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    std::vector<std::pair<std::string, std::string>> attributes{
        {"busnum", std::to_string(kBus)},
        {"devnum", std::to_string(device->deviceNumber)},
        {"devpath", shape.port},
        {"speed", shape.speed == UsbSpeed::High ? "480" : "12"},
        {"bConfigurationValue", "1"},
        {"bNumConfigurations", "1"},
        {"idVendor", hexWord(shape.vendorId)},
        {"idProduct", hexWord(shape.productId)}};
    // Without a serial the attribute is left out rather than empty, in line with string index 0 in
    // the device descriptor.
    if (!shape.serial.empty()) attributes.emplace_back("serial", shape.serial);
    const std::string hub = hubFor(*state_, shape.port);
    device->sysPath = addUsbDevice(state_->testbed, std::to_string(kBus) + "-" + shape.port,
                                   hub.c_str(), attributes,
                                   {{"DEVNAME", device->node},
                                    {"DEVTYPE", "usb_device"},
                                    {"BUSNUM", threeDigits(kBus)},
                                    {"DEVNUM", threeDigits(device->deviceNumber)}},
                                   descriptors);

    createNodeFile(state_->testbed, device->node);
    device->handler = umockdev_ioctl_base_new();
    g_signal_connect(device->handler, "handle-ioctl", G_CALLBACK(onIoctl), device.get());
    g_signal_connect(device->handler, "client-vanished", G_CALLBACK(onClientVanished),
                     device.get());
    GError *error = nullptr;
    umockdev_testbed_attach_ioctl(state_->testbed, device->node.c_str(), device->handler, &error);
    // A failed attach is only reported. The device stays registered, but its node has no handler
    // to answer ioctls.
    if (error) {
        std::fprintf(stderr, "fake USB bus: %s\n", error->message);
        g_error_free(error);
    }
    const std::lock_guard lock(state_->mutex);
    // From here on unplugAfter(), nak() and deviceNode() find the unit; before this they treat it
    // as not plugged.
    state_->plugged[unit] = std::move(device);
}

void FakeUsbBus::unplug(uint32_t unit) { remove(unit, true); }

// Takes the devices off the bus but leaves their simulator units plugged, unlike unplug().
void FakeUsbBus::withdraw() {
    std::vector<uint32_t> units;
    {
        const std::lock_guard lock(state_->mutex);
        for (const auto &[unit, device] : state_->plugged) units.push_back(unit);
    }
    for (const uint32_t unit : units) remove(unit, false);
}

void FakeUsbBus::remove(uint32_t unit, bool unplugOnSimulator) {
    Device *device = nullptr;
    {
        const std::lock_guard lock(state_->mutex);
        const auto found = state_->plugged.find(unit);
        if (found == state_->plugged.end()) return;
        // The plain pointer stays valid after the move below, which transfers ownership without
        // moving the Device.
        device = found->second.get();
        // Set under the same lock that the handler takes, so a request that was waiting for it is
        // answered with ENODEV.
        device->gone = true;
        state_->retired.push_back(std::move(found->second));
        state_->plugged.erase(found);
    }
    // The rest runs without the mutex, so that a handler which needs it meanwhile can finish.
    if (unplugOnSimulator) scopesimPlug(state_->sim, unit, 0);
    // Listeners hear of the removal while the sysfs path still exists; the entry itself is deleted
    // last.
    umockdev_testbed_uevent(state_->testbed, device->sysPath.c_str(), "remove");
    GError *error = nullptr;
    umockdev_testbed_detach_ioctl(state_->testbed, device->node.c_str(), &error);
    if (error) g_error_free(error);
    umockdev_testbed_remove_device(state_->testbed, device->sysPath.c_str());
}

// Replaces a budget set earlier. With 0 the very next transfer fails. A unit that is not plugged
// is ignored, and a device plugged later starts without a budget.
void FakeUsbBus::unplugAfter(uint32_t unit, uint32_t transfers) {
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->plugged.find(unit);
    if (found != state_->plugged.end()) found->second->transfersBeforeGone = transfers;
}

// Sets the number of URBs to hold back rather than adding to it, so 0 ends the NAKs. URBs held
// back already stay so until they are discarded.
void FakeUsbBus::nak(uint32_t unit, uint8_t endpoint, uint32_t count) {
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->plugged.find(unit);
    if (found != state_->plugged.end()) found->second->naks[endpoint] = count;
}

// Empty for a unit that is not plugged. The name has to be asked for again after a replug, since
// the device number changes.
std::string FakeUsbBus::deviceNode(uint32_t unit) const {
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->plugged.find(unit);
    return found == state_->plugged.end() ? std::string{} : found->second->node;
}

// Counts URBs and synchronous transfers alike, including NAKed and stalled ones, summed over the
// devices of this bus.
uint64_t FakeUsbBus::transfers() const {
    const std::lock_guard lock(state_->mutex);
    return state_->transfers;
}

// Gives a copy, so the caller can read it while handlers go on adding entries. A request sent
// repeatedly appears once for each time.
std::vector<std::string> FakeUsbBus::unknownRequests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->unknown;
}

}  // namespace scope::test
