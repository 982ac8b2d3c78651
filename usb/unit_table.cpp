#include "usb/unit_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace scope::usb {
namespace {

constexpr char kPathPrefix[] = "\\\\.\\ORVEX-";
constexpr uint32_t kVendorBlockSize = 10;
constexpr uint8_t kRequestTypeVendor = 2;
constexpr uint8_t kRecipientDevice = 0;
// bmRequestType: direction bit 7, type vendor (2) in bits 5-6, recipient device.
constexpr uint8_t kVendorDeviceIn = 0xC0;
constexpr uint8_t kVendorDeviceOut = 0x40;
constexpr uint8_t kRequestTransferSize = 0xB2;
constexpr unsigned kHighSpeedPacket = 512;
constexpr unsigned kFullSpeedPacket = 64;
constexpr uint8_t kDirectionIn = 0x80;

uint16_t le16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t le32(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool isIn(uint8_t address) { return (address & kDirectionIn) != 0; }

const Endpoint *bulkEndpoint(std::span<const Endpoint> endpoints, uint8_t address) {
    for (const Endpoint &endpoint : endpoints)
        if (endpoint.address == address && endpoint.bulk) return &endpoint;
    return nullptr;
}

}  // namespace

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string placeText(const PortPath &path) {
    return std::to_string(path.bus) + "-" + portText(path);
}

int chooseUnit(const Settings &settings, const PortPath &place,
               const std::function<std::optional<std::string>()> &serial,
               const std::function<bool(int)> &taken) {
    for (std::size_t unit = 0; unit < kUnitCount; ++unit) {
        const Pin &pin = settings.pins[unit];
        if (taken(static_cast<int>(unit))) continue;
        if ((pin.port && *pin.port == place) || (pin.serial && serial() == *pin.serial))
            return static_cast<int>(unit);
    }
    if (settings.pinnedOnly) return kNoUnit;
    for (std::size_t unit = 0; unit < kUnitCount; ++unit)
        if (!settings.pins[unit].pinned() && !taken(static_cast<int>(unit)))
            return static_cast<int>(unit);
    return kNoUnit;
}

int unitOfPath(const char *path) {
    if (!path) return kNoUnit;
    const std::size_t prefix = sizeof kPathPrefix - 1;
    if (std::strncmp(path, kPathPrefix, prefix) != 0) return kNoUnit;
    const char digit = path[prefix];
    if (digit < '0' || digit >= static_cast<char>('0' + kUnitCount) || path[prefix + 1] != '\0')
        return kNoUnit;
    return digit - '0';
}

Pipes choosePipes(std::span<const Endpoint> endpoints, const Settings &settings) {
    Pipes pipes;
    if (settings.outEndpoint) {
        pipes.out = *settings.outEndpoint;
        pipes.in = *settings.inEndpoint;
        const Endpoint *in = bulkEndpoint(endpoints, pipes.in);
        if (!bulkEndpoint(endpoints, pipes.out) || !in)
            pipes.misfit = "the interface setting has no bulk endpoints " + hex2(pipes.out) +
                           " and " + hex2(pipes.in) + " (out=, in=)";
        else
            pipes.inPacketSize = in->maxPacketSize;
        return pipes;
    }
    if (endpoints.size() < 2) {
        pipes.misfit = "the interface setting has fewer than two endpoints";
        return pipes;
    }
    const Endpoint &first = endpoints[0];
    const Endpoint &second = endpoints[1];
    if (!first.bulk || isIn(first.address) || !second.bulk || !isIn(second.address)) {
        pipes.misfit = "its first two endpoints (" + hex2(first.address) + ", " +
                       hex2(second.address) + ") are not bulk OUT then bulk IN";
        return pipes;
    }
    pipes.out = first.address;
    pipes.in = second.address;
    pipes.inPacketSize = second.maxPacketSize;
    return pipes;
}

UnitTableDriver::UnitTableDriver(const Settings &settings) : settings_(settings) {
    table_.context = this;
    table_.open = [](void *context, const char *path) -> void * {
        return static_cast<UnitTableDriver *>(context)->open(path);
    };
    table_.control = [](void *context, void *handle, uint32_t code, const void *input,
                        uint32_t inputSize, void *output, uint32_t outputSize,
                        uint32_t *bytesReturned) -> int {
        return static_cast<UnitTableDriver *>(context)->control(
            static_cast<OpenHandle *>(handle), code, static_cast<const uint8_t *>(input), inputSize,
            static_cast<uint8_t *>(output), outputSize, bytesReturned);
    };
    table_.close = [](void *context, void *handle) {
        static_cast<UnitTableDriver *>(context)->close(static_cast<OpenHandle *>(handle));
    };
    table_.sleep = nullptr;
}

std::string UnitTableDriver::status() const {
    const std::lock_guard lock(statusMutex_);
    return status_;
}

void UnitTableDriver::report(const std::string &text) const {
    {
        const std::lock_guard lock(statusMutex_);
        status_ = text;
    }
    if (settings_.debug) std::fprintf(stderr, "scopeusb: %s\n", text.c_str());
}

void UnitTableDriver::closeAll() {
    const std::lock_guard lock(mutex_);
    handles_.clear();
    known_.clear();
}

void *UnitTableDriver::open(const char *path) {
    const int unit = unitOfPath(path);
    if (unit == kNoUnit) {
        report(std::string("no such device path: ") + (path ? path : "(null)"));
        return nullptr;
    }
    const std::lock_guard lock(mutex_);
    std::string why;
    if (!start(why)) {
        report(why);
        return nullptr;
    }
    Known *known = unitFor(unit);
    // Without a live session the device may have left (or come): look again.
    if (!known || !known->session || known->session->gone) {
        refresh();
        known = unitFor(unit);
    }
    if (!known) {
        if (!known_.empty()) report("no matching device has unit index " + std::to_string(unit));
        return nullptr;
    }
    if (!known->session || known->session->gone) {
        known->session = known->device->open(known->unit, why);
        if (!known->session) {
            report(why);
            return nullptr;
        }
        report(why);  // the interface and pipes chosen
    }
    ++known->session->openHandles;
    auto handle = std::make_unique<OpenHandle>(OpenHandle{known->session});
    void *opened = handle.get();
    handles_.emplace(opened, std::move(handle));
    return opened;
}

UnitTableDriver::Known *UnitTableDriver::unitFor(int unit) {
    for (Known &known : known_)
        if (known.unit == unit) return &known;
    return nullptr;
}

bool UnitTableDriver::taken(int unit) const {
    return std::any_of(known_.begin(), known_.end(),
                       [unit](const Known &k) { return k.unit == unit; });
}

// Forgets the devices that left and numbers those that came.
void UnitTableDriver::refresh() {
    Scan found = scan();
    if (!found.failure.empty()) {
        report(found.failure);
        return;
    }
    std::erase_if(known_, [&found](const Known &known) {
        const bool present =
            std::any_of(found.present.begin(), found.present.end(),
                        [&known](const auto &device) { return device->sameAs(*known.device); });
        return !present || (known.session && known.session->gone);
    });
    for (std::unique_ptr<Device> &device : found.present) {
        const bool seen = std::any_of(known_.begin(), known_.end(), [&device](const Known &k) {
            return k.device->sameAs(*device);
        });
        if (seen) continue;
        const Device &arrived = *device;
        const int unit = chooseUnit(
            settings_, arrived.place(), [&arrived] { return arrived.serial(); },
            [this](int index) { return taken(index); });
        if (unit == kNoUnit) continue;
        report("unit " + std::to_string(unit) + " is the device at " + arrived.where());
        known_.push_back({std::move(device), unit, {}});
    }
    if (known_.empty())
        report(found.loaderSeen ? "firmware not loaded: a device of loader_ids waits for firmware, "
                                  "which this software does not load"
                                : "no matching device");
}

void UnitTableDriver::close(OpenHandle *handle) {
    const std::lock_guard lock(mutex_);
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return;
    Session *session = found->second->session.get();
    if (--session->openHandles == 0 && !settings_.linger) {
        for (Known &known : known_)
            if (known.session.get() == session) known.session.reset();
    }
    handles_.erase(found);
}

// Runs outside the table lock: the handle and its session stay valid until
// the handle's close.
int UnitTableDriver::control(OpenHandle *handle, uint32_t code, const uint8_t *input,
                             uint32_t inputSize, uint8_t *output, uint32_t outputSize,
                             uint32_t *bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    if (!handle || !handle->session || (!output && outputSize > 0)) return 0;
    Session &session = *handle->session;
    if (session.gone) {
        report("the device is gone");
        return 0;
    }
    uint32_t moved = 0;
    bool ok = false;
    switch (code) {
    case SCOPE_IOCTL_VENDOR_REQUEST:
        ok = controlTransfer(session, input, inputSize, output, outputSize, moved);
        break;
    case SCOPE_IOCTL_BULK_WRITE:
        ok = bulkTransfer(session, input, inputSize, kPipeOut, output, outputSize, moved);
        break;
    case SCOPE_IOCTL_BULK_READ:
        ok = bulkTransfer(session, input, inputSize, kPipeIn, output, outputSize, moved);
        break;
    default: report("unknown I/O control " + std::to_string(code)); break;
    }
    if (bytesReturned) *bytesReturned = moved;
    return ok ? 1 : 0;
}

bool UnitTableDriver::transferred(const Transfer &transfer, uint32_t &moved) {
    moved = transfer.moved;
    if (transfer.failure.empty()) return true;
    report(transfer.failure);
    return false;
}

bool UnitTableDriver::controlTransfer(Session &session, const uint8_t *block, uint32_t blockSize,
                                      uint8_t *data, uint32_t size, uint32_t &moved) {
    if (!block || blockSize != kVendorBlockSize || block[0] > 1 || block[1] != kRequestTypeVendor ||
        block[2] != kRecipientDevice) {
        report("vendor request block not understood");
        return false;
    }
    if (size > kMaxControlData) {
        report("control transfer of " + std::to_string(size) + " bytes: USB carries at most " +
               std::to_string(kMaxControlData));
        return false;
    }
    ControlSetup setup;
    setup.in = block[0] == 1;
    setup.requestType = setup.in ? kVendorDeviceIn : kVendorDeviceOut;
    setup.request = block[4];
    setup.value = le16(block + 6);
    setup.index = le16(block + 8);
    setup.length = static_cast<uint16_t>(size);
    if (!transferred(session.control(setup, data), moved)) return false;
    if (settings_.debug && setup.in && setup.request == kRequestTransferSize && moved > 0)
        checkTransferSize(session, data[0]);
    return true;
}

// The transfer size the unit answers (byte 0: 1 for 512-byte, 0 for 64-byte
// transfers) against the speed and packet size the host sees.
void UnitTableDriver::checkTransferSize(const Session &session, uint8_t answer) const {
    const unsigned answered = answer ? kHighSpeedPacket : kFullSpeedPacket;
    const unsigned expected = session.highSpeed ? kHighSpeedPacket : kFullSpeedPacket;
    if (answered == expected && answered == session.pipes.inPacketSize) return;
    report("the unit answers " + std::to_string(answered) + "-byte transfers, but it runs at " +
           (session.highSpeed ? "high" : "full") + " speed with " +
           std::to_string(session.pipes.inPacketSize) + "-byte IN packets");
}

bool UnitTableDriver::bulkTransfer(Session &session, const uint8_t *input, uint32_t inputSize,
                                   uint32_t pipe, uint8_t *data, uint32_t size, uint32_t &moved) {
    if (!input || inputSize != 4 || le32(input) != pipe) {
        report("bulk transfer not addressed to pipe " + std::to_string(pipe));
        return false;
    }
    return transferred(session.bulk(pipe, data, size), moved);
}

}  // namespace scope::usb
