// The driver table over libusb-1.0: each I/O control becomes one USB
// transfer, nothing else reaches the bus.
//   vendor request -> control transfer (vendor type, device recipient)
//   bulk write, pipe 0 -> bulk OUT;  bulk read, pipe 1 -> bulk IN
// A pipe number indexes the endpoints of the selected interface setting in
// descriptor order; out=/in= name them instead.
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "usb/backend.h"
#include "usb/descriptors.h"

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
constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 1;
// libusb refuses longer control transfers before anything reaches the bus.
constexpr uint32_t kMaxControlData = 4096;

uint16_t le16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// The unit index of a device path "\\.\ORVEX-N"; kNoUnit for any other.
int unitOfPath(const char *path) {
    if (!path) return kNoUnit;
    const std::size_t prefix = sizeof kPathPrefix - 1;
    if (std::strncmp(path, kPathPrefix, prefix) != 0) return kNoUnit;
    const char digit = path[prefix];
    if (digit < '0' || digit >= static_cast<char>('0' + kUnitCount) || path[prefix + 1] != '\0')
        return kNoUnit;
    return digit - '0';
}

// One opened device with its interface claimed, shared by every handle on it.
struct Session {
    libusb_device_handle *handle = nullptr;
    uint8_t interfaceNumber = 0;
    Pipes pipes;
    bool highSpeed = false;         // negotiated high speed or faster
    uint32_t openHandles = 0;       // under the table lock
    std::atomic<bool> gone{false};  // the device went away under it

    ~Session() {
        libusb_release_interface(handle, interfaceNumber);
        libusb_close(handle);
    }
};

struct OpenHandle {
    std::shared_ptr<Session> session;
};

// A matching device the table has seen and not yet seen leave.
struct Known {
    libusb_device *device = nullptr;  // referenced
    PortPath place;
    int unit = kNoUnit;
    std::shared_ptr<Session> session;  // while open, or lingering
};

class LibusbDriver final : public Driver {
public:
    explicit LibusbDriver(const Settings &settings) : settings_(settings) {
        table_.context = this;
        table_.open = [](void *context, const char *path) -> void * {
            return static_cast<LibusbDriver *>(context)->open(path);
        };
        table_.control = [](void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned) -> int {
            return static_cast<LibusbDriver *>(context)->control(
                static_cast<OpenHandle *>(handle), code, static_cast<const uint8_t *>(input),
                inputSize, static_cast<uint8_t *>(output), outputSize, bytesReturned);
        };
        table_.close = [](void *context, void *handle) {
            static_cast<LibusbDriver *>(context)->close(static_cast<OpenHandle *>(handle));
        };
        table_.sleep = nullptr;
    }

    ~LibusbDriver() override {
        {
            const std::lock_guard lock(mutex_);
            handles_.clear();
            for (Known &known : known_) forget(known);
            known_.clear();
        }
        if (usb_) libusb_exit(usb_);
    }

    LibusbDriver(const LibusbDriver &) = delete;
    LibusbDriver &operator=(const LibusbDriver &) = delete;

    const ScopeDriver &table() const override { return table_; }

    std::string status() const override {
        const std::lock_guard lock(statusMutex_);
        return status_;
    }

private:
    void report(const std::string &text) const {
        {
            const std::lock_guard lock(statusMutex_);
            status_ = text;
        }
        if (settings_.debug) std::fprintf(stderr, "scopeusb: %s\n", text.c_str());
    }

    static void forget(Known &known) {
        known.session.reset();
        libusb_unref_device(known.device);
        known.device = nullptr;
    }

    bool initialised() {
        if (usb_) return true;
        const int result = libusb_init(&usb_);
        if (result == 0) return true;
        usb_ = nullptr;
        report(std::string("no matching device: USB is not available (") +
               libusb_error_name(result) + ")");
        return false;
    }

    void *open(const char *path) {
        const int unit = unitOfPath(path);
        if (unit == kNoUnit) {
            report(std::string("no such device path: ") + (path ? path : "(null)"));
            return nullptr;
        }
        const std::lock_guard lock(mutex_);
        if (!initialised()) return nullptr;
        Known *known = unitFor(unit);
        // Without a live session the device may have left (or come): look again.
        if (!known || !known->session || known->session->gone) {
            refresh();
            known = unitFor(unit);
        }
        if (!known) {
            if (!known_.empty())
                report("no matching device has unit index " + std::to_string(unit));
            return nullptr;
        }
        if (!known->session || known->session->gone) {
            known->session = startSession(*known);
            if (!known->session) return nullptr;
        }
        ++known->session->openHandles;
        auto handle = std::make_unique<OpenHandle>(OpenHandle{known->session});
        void *opened = handle.get();
        handles_.emplace(opened, std::move(handle));
        return opened;
    }

    Known *unitFor(int unit) {
        for (Known &known : known_)
            if (known.unit == unit) return &known;
        return nullptr;
    }

    // Forgets the devices that left and numbers those that came.
    void refresh() {
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(usb_, &list);
        if (count < 0) {
            report(std::string("cannot list USB devices (") +
                   libusb_error_name(static_cast<int>(count)) + ")");
            return;
        }
        std::vector<libusb_device *> present(list, list + count);
        std::erase_if(known_, [&present](Known &known) {
            const bool gone =
                std::find(present.begin(), present.end(), known.device) == present.end() ||
                (known.session && known.session->gone);
            if (gone) forget(known);
            return gone;
        });
        std::vector<Known> arrived;
        bool loaderSeen = false;
        for (libusb_device *device : present) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
            if (matches(settings_.loaderIds, descriptor)) loaderSeen = true;
            if (!matches(settings_.ids, descriptor)) continue;
            const bool seen = std::any_of(known_.begin(), known_.end(),
                                          [device](const Known &k) { return k.device == device; });
            if (!seen)
                arrived.push_back({libusb_ref_device(device), portPathOf(device), kNoUnit, {}});
        }
        libusb_free_device_list(list, 1);
        std::sort(arrived.begin(), arrived.end(),
                  [](const Known &a, const Known &b) { return a.place < b.place; });
        for (Known &device : arrived) {
            device.unit = indexFor(device);
            if (device.unit == kNoUnit) {
                libusb_unref_device(device.device);
                continue;
            }
            report("unit " + std::to_string(device.unit) + " is the device at " +
                   placeText(device.place));
            known_.push_back(std::move(device));
        }
        if (known_.empty())
            report(loaderSeen ? "firmware not loaded: a device of loader_ids waits for firmware, "
                                "which this software does not load"
                              : "no matching device");
    }

    bool taken(int unit) const {
        return std::any_of(known_.begin(), known_.end(),
                           [unit](const Known &k) { return k.unit == unit; });
    }

    int indexFor(const Known &device) {
        return chooseUnit(
            settings_, device.place,
            [&]() -> std::optional<std::string> { return serialOf(device.device); },
            [this](int unit) { return taken(unit); });
    }

    // The device's serial number; reading it opens the device briefly.
    std::string serialOf(libusb_device *device) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.iSerialNumber == 0)
            return {};
        libusb_device_handle *handle = nullptr;
        if (libusb_open(device, &handle) != 0) return {};
        unsigned char text[256] = {};
        const int length =
            libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text, sizeof text);
        libusb_close(handle);
        if (length <= 0) return {};
        return std::string(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length));
    }

    std::string failure(const Known &known, const char *what, int error) const {
        if (error == LIBUSB_ERROR_ACCESS) return "access denied: see the udev rule";
        return "unit " + std::to_string(known.unit) + " at " + placeText(known.place) + ": " +
               what + " failed (" + libusb_error_name(error) + ")";
    }

    std::shared_ptr<Session> startSession(const Known &known) {
        const Pipes pipes = configuredPipes(known.device, settings_);
        const std::string where =
            "unit " + std::to_string(known.unit) + " at " + placeText(known.place);
        if (!pipes.misfit.empty()) {
            report("device refused: " + where + ": " + pipes.misfit);
            return nullptr;
        }

        libusb_device_handle *handle = nullptr;
        int result = libusb_open(known.device, &handle);
        if (result != 0) {
            report(failure(known, "opening", result));
            return nullptr;
        }
        libusb_set_auto_detach_kernel_driver(handle, 1);
        result = libusb_claim_interface(handle, settings_.interfaceNumber);
        if (result != 0) {
            libusb_close(handle);
            report(result == LIBUSB_ERROR_BUSY ? "unit in use by another program"
                                               : failure(known, "claiming the interface", result));
            return nullptr;
        }
        auto session = std::make_shared<Session>();
        session->handle = handle;
        session->interfaceNumber = settings_.interfaceNumber;
        session->pipes = pipes;
        session->highSpeed = libusb_get_device_speed(known.device) >= LIBUSB_SPEED_HIGH;
        if (settings_.altsetting != 0) {
            result = libusb_set_interface_alt_setting(handle, settings_.interfaceNumber,
                                                      settings_.altsetting);
            if (result != 0) {
                report(failure(known, "selecting the alternate setting", result));
                return nullptr;
            }
        }
        report(where + ": interface " + std::to_string(settings_.interfaceNumber) + " altsetting " +
               std::to_string(settings_.altsetting) + ", pipe 0 OUT " + hex2(pipes.out) +
               ", pipe 1 IN " + hex2(pipes.in));
        return session;
    }

    void close(OpenHandle *handle) {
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

    // Runs outside the table lock: the handle and its session stay valid
    // until the handle's close.
    int control(OpenHandle *handle, uint32_t code, const uint8_t *input, uint32_t inputSize,
                uint8_t *output, uint32_t outputSize, uint32_t *bytesReturned) {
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

    bool transferred(Session &session, const char *what, int result) {
        if (result >= 0) return true;
        if (result == LIBUSB_ERROR_NO_DEVICE) session.gone = true;
        report(std::string(what) + " failed (" + libusb_error_name(result) + ")");
        return false;
    }

    unsigned timeout() const { return settings_.timeoutMs; }

    bool controlTransfer(Session &session, const uint8_t *block, uint32_t blockSize, uint8_t *data,
                         uint32_t size, uint32_t &moved) {
        if (!block || blockSize != kVendorBlockSize || block[0] > 1 ||
            block[1] != kRequestTypeVendor || block[2] != kRecipientDevice) {
            report("vendor request block not understood");
            return false;
        }
        if (size > kMaxControlData) {
            report("control transfer of " + std::to_string(size) + " bytes: USB carries at most " +
                   std::to_string(kMaxControlData));
            return false;
        }
        const bool in = block[0] == 1;
        const uint8_t requestType = in ? kVendorDeviceIn : kVendorDeviceOut;
        const int result =
            libusb_control_transfer(session.handle, requestType, block[4], le16(block + 6),
                                    le16(block + 8), data, static_cast<uint16_t>(size), timeout());
        if (!transferred(session, "control transfer", result)) return false;
        moved = static_cast<uint32_t>(result);
        if (settings_.debug && in && block[4] == kRequestTransferSize && moved > 0)
            checkTransferSize(session, data[0]);
        return true;
    }

    // The transfer size the unit answers (byte 0: 1 for 512-byte, 0 for
    // 64-byte transfers) against the speed and packet size the host sees.
    void checkTransferSize(const Session &session, uint8_t answer) const {
        const unsigned answered = answer ? kHighSpeedPacket : kFullSpeedPacket;
        const unsigned expected = session.highSpeed ? kHighSpeedPacket : kFullSpeedPacket;
        if (answered == expected && answered == session.pipes.inPacketSize) return;
        report("the unit answers " + std::to_string(answered) + "-byte transfers, but it runs at " +
               (session.highSpeed ? "high" : "full") + " speed with " +
               std::to_string(session.pipes.inPacketSize) + "-byte IN packets");
    }

    bool bulkTransfer(Session &session, const uint8_t *input, uint32_t inputSize, uint32_t pipe,
                      uint8_t *data, uint32_t size, uint32_t &moved) {
        if (!input || inputSize != 4 ||
            (static_cast<uint32_t>(input[0]) | static_cast<uint32_t>(input[1]) << 8 |
             static_cast<uint32_t>(input[2]) << 16 | static_cast<uint32_t>(input[3]) << 24) !=
                pipe) {
            report("bulk transfer not addressed to pipe " + std::to_string(pipe));
            return false;
        }
        if (size > static_cast<uint32_t>(INT_MAX)) return false;
        const uint8_t endpoint = pipe == kPipeOut ? session.pipes.out : session.pipes.in;
        int count = 0;
        const int result = libusb_bulk_transfer(session.handle, endpoint, data,
                                                static_cast<int>(size), &count, timeout());
        moved = static_cast<uint32_t>(std::max(count, 0));
        return transferred(session, pipe == kPipeOut ? "bulk OUT" : "bulk IN", result);
    }

    Settings settings_;
    ScopeDriver table_{};
    mutable std::mutex statusMutex_;
    mutable std::string status_;
    std::mutex mutex_;  // the table lock: the devices, the sessions' counts, the handles
    libusb_context *usb_ = nullptr;
    std::vector<Known> known_;
    std::map<void *, std::unique_ptr<OpenHandle>> handles_;
};

}  // namespace

std::unique_ptr<Driver> makeDriver(const Settings &settings, std::string &why) {
    if (settings.winusb) {
        why = "winusb=1 selects the Windows backend, which this build does not have";
        return nullptr;
    }
    return std::make_unique<LibusbDriver>(settings);
}

}  // namespace scope::usb
