// The driver table over libusb-1.0: each I/O control becomes one USB
// transfer, nothing else reaches the bus.
//   vendor request -> control transfer (vendor type, device recipient)
//   bulk write, pipe 0 -> bulk OUT;  bulk read, pipe 1 -> bulk IN
// A pipe number indexes the endpoints of the selected interface setting in
// descriptor order; out=/in= name them instead. The unit table, the sessions
// and the decoding of the I/O controls are unit_table's.
#include <libusb.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "usb/backend.h"
#include "usb/descriptors.h"
#include "usb/unit_table.h"

namespace scope::usb {
namespace {

// The device's interface claimed, shared by every handle on it.
class LibusbSession final : public Session {
public:
    // Takes over an open handle whose interface is already claimed; the destructor gives up both,
    // so build a session only after the claim succeeds.
    LibusbSession(libusb_device_handle *handle, uint8_t interfaceNumber, unsigned timeoutMs)
        : handle_(handle), interfaceNumber_(interfaceNumber), timeoutMs_(timeoutMs) {}
    ~LibusbSession() override {
        // Releasing needs the handle still open, so it comes before the close.
        libusb_release_interface(handle_, interfaceNumber_);
        libusb_close(handle_);
    }
    LibusbSession(const LibusbSession &) = delete;
    LibusbSession &operator=(const LibusbSession &) = delete;

    Transfer control(const ControlSetup &setup, uint8_t *data) override {
        // libusb returns the byte count or a negative error in one value; the clamp to 0 keeps an
        // error from turning into a huge unsigned count.
        const int result =
            libusb_control_transfer(handle_, setup.requestType, setup.request, setup.value,
                                    setup.index, data, setup.length, timeoutMs_);
        return outcome("control transfer", result, static_cast<uint32_t>(std::max(result, 0)));
    }

    // Any pipe other than kPipeOut is treated as the IN pipe.
    Transfer bulk(uint32_t pipe, uint8_t *data, uint32_t size) override {
        const char *what = pipe == kPipeOut ? "bulk OUT" : "bulk IN";
        // libusb takes the length as an int, so a larger size would turn negative in the cast
        // below. It is refused before anything is sent.
        if (size > static_cast<uint32_t>(INT_MAX)) return {0, std::string(what) + " too long"};
        const uint8_t endpoint = pipe == kPipeOut ? pipes.out : pipes.in;
        int count = 0;
        const int result = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(size),
                                                &count, timeoutMs_);
        // libusb can report bytes moved even when the transfer times out, so the count is passed
        // on beside the error.
        return outcome(what, result, static_cast<uint32_t>(std::max(count, 0)));
    }

private:
    // Success is an empty error text. Of the failures, LIBUSB_ERROR_NO_DEVICE alone sets `gone`; a
    // timeout or a stall leaves the session usable for another try.
    Transfer outcome(const char *what, int result, uint32_t moved) {
        if (result >= 0) return {moved, {}};
        if (result == LIBUSB_ERROR_NO_DEVICE) gone = true;
        return {moved, std::string(what) + " failed (" + libusb_error_name(result) + ")"};
    }

    libusb_device_handle *handle_;
    uint8_t interfaceNumber_;
    unsigned timeoutMs_;
};

// One device found by a scan. It holds a libusb reference rather than an open handle, so listing
// devices claims nothing.
class LibusbDevice final : public Device {
public:
    // The added reference keeps the device valid after scan frees its list. The port path is read
    // once here and reused for sorting and messages.
    LibusbDevice(libusb_device *device, const Settings &settings)
        : device_(libusb_ref_device(device)), place_(portPathOf(device)), settings_(settings) {}
    ~LibusbDevice() override { libusb_unref_device(device_); }
    LibusbDevice(const LibusbDevice &) = delete;
    LibusbDevice &operator=(const LibusbDevice &) = delete;

    // Comparing pointers is enough: each object holds a reference, so the address cannot pass to
    // another device while either one lives.
    bool sameAs(const Device &other) const override {
        const auto *usb = dynamic_cast<const LibusbDevice *>(&other);
        return usb && usb->device_ == device_;
    }
    PortPath place() const override { return place_; }
    std::string where() const override { return placeText(place_); }

    // Reading the serial number opens the device briefly.
    std::optional<std::string> serial() const override {
        // Index 0 means the device has no serial string. That, a failed open and a failed read all
        // give an empty string, so the caller cannot tell them apart.
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device_, &descriptor) != 0 ||
            descriptor.iSerialNumber == 0)
            return std::string();
        libusb_device_handle *handle = nullptr;
        if (libusb_open(device_, &handle) != 0) return std::string();
        unsigned char text[256] = {};
        // The returned length leaves out the terminating zero, so it is the length of the text.
        const int length =
            libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text, sizeof text);
        libusb_close(handle);
        if (length <= 0) return std::string();
        return std::string(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length));
    }

    // Returns a session, or null with the reason in `status`; on success `status` describes the
    // interface and pipes instead. The pipes are chosen from descriptors first, so a device that
    // does not fit is refused before it is opened.
    std::shared_ptr<Session> open(int unit, std::string &status) override {
        const Pipes pipes = configuredPipes(device_, settings_);
        const std::string at = "unit " + std::to_string(unit) + " at " + where();
        if (!pipes.misfit.empty()) {
            status = "device refused: " + at + ": " + pipes.misfit;
            return nullptr;
        }
        libusb_device_handle *handle = nullptr;
        int result = libusb_open(device_, &handle);
        if (result != 0) {
            status = failure(at, "opening", result);
            return nullptr;
        }
        // Has to precede the claim, which then detaches a kernel driver from the interface;
        // releasing the interface reattaches it. The result is ignored because some platforms do
        // not support this, and the claim reports any real obstacle.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        result = libusb_claim_interface(handle, settings_.interfaceNumber);
        if (result != 0) {
            // No session owns the handle yet, so it is closed by hand.
            libusb_close(handle);
            status = result == LIBUSB_ERROR_BUSY ? "unit in use by another program"
                                                 : failure(at, "claiming the interface", result);
            return nullptr;
        }
        auto session =
            std::make_shared<LibusbSession>(handle, settings_.interfaceNumber, settings_.timeoutMs);
        // From here the session owns the handle: returning null below destroys it, which releases
        // the interface and closes the handle.
        session->pipes = pipes;
        // libusb orders its speeds, with unknown lowest, so faster links count as high speed and
        // an unknown speed does not.
        session->highSpeed = libusb_get_device_speed(device_) >= LIBUSB_SPEED_HIGH;
        // An interface starts in setting 0, so no request is sent for it. Another setting can be
        // selected only once the interface is claimed.
        if (settings_.altsetting != 0) {
            result = libusb_set_interface_alt_setting(handle, settings_.interfaceNumber,
                                                      settings_.altsetting);
            if (result != 0) {
                status = failure(at, "selecting the alternate setting", result);
                return nullptr;
            }
        }
        status = at + ": interface " + std::to_string(settings_.interfaceNumber) + " altsetting " +
                 std::to_string(settings_.altsetting) + ", pipe 0 OUT " + hex2(pipes.out) +
                 ", pipe 1 IN " + hex2(pipes.in);
        return session;
    }

private:
    // A permission error gets a fixed hint in place of the unit and step, since its remedy lies in
    // the system's setup.
    static std::string failure(const std::string &at, const char *what, int error) {
        if (error == LIBUSB_ERROR_ACCESS) return "access denied: see the udev rule";
        return at + ": " + what + " failed (" + libusb_error_name(error) + ")";
    }

    libusb_device *device_;  // referenced
    PortPath place_;
    const Settings &settings_;  // the driver's, which outlives its devices
};

class LibusbDriver final : public UnitTableDriver {
public:
    explicit LibusbDriver(const Settings &settings) : UnitTableDriver(settings) {}
    ~LibusbDriver() override {
        // Open sessions hold handles that belong to the libusb context, so they have to close
        // before libusb_exit. Leaving this to the base destructor would run it too late.
        closeAll();
        if (usb_) libusb_exit(usb_);
    }
    LibusbDriver(const LibusbDriver &) = delete;
    LibusbDriver &operator=(const LibusbDriver &) = delete;

private:
    // A non-null `usb_` marks libusb as started, so repeated calls cost nothing, and a failed
    // start is tried again on the next call.
    bool start(std::string &why) override {
        if (usb_) return true;
        const int result = libusb_init(&usb_);
        if (result == 0) return true;
        usb_ = nullptr;
        why = std::string("no matching device: USB is not available (") +
              libusb_error_name(result) + ")";
        return false;
    }

    Scan scan() override {
        Scan found;
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(usb_, &list);
        if (count < 0) {
            found.failure = std::string("cannot list USB devices (") +
                            libusb_error_name(static_cast<int>(count)) + ")";
            return found;
        }
        // A device whose descriptor cannot be read is skipped and the rest are still listed. One
        // that matches both identity lists sets `loaderSeen` and is kept as well.
        for (libusb_device *device : std::vector<libusb_device *>(list, list + count)) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
            if (matches(settings().loaderIds, descriptor)) found.loaderSeen = true;
            if (matches(settings().ids, descriptor))
                found.present.push_back(std::make_unique<LibusbDevice>(device, settings()));
        }
        // The 1 drops the list's own reference on each device. The matches survive through the
        // references LibusbDevice took, so this has to follow the loop.
        libusb_free_device_list(list, 1);
        // Ordering by bus and port keeps the sequence the same from scan to scan while devices
        // stay in their ports, whatever order libusb lists them in.
        std::sort(found.present.begin(), found.present.end(),
                  [](const auto &a, const auto &b) { return a->place() < b->place(); });
        return found;
    }

    libusb_context *usb_ = nullptr;
};

}  // namespace

// Makes no libusb call itself: the library is initialised in start, so a driver can be made even
// where USB is unavailable.
std::unique_ptr<Driver> makeDriver(const Settings &settings, std::string &why) {
    if (const std::optional<std::string> refusal = refusalFor(settings, Backend::Libusb)) {
        why = *refusal;
        return nullptr;
    }
    return std::make_unique<LibusbDriver>(settings);
}

}  // namespace scope::usb
