// What both USB backends share, without any USB library: the unit table (which
// device answers to which unit index), the one reference-counted session per
// device, the decoding of the three I/O controls into USB transfers, and the
// status line. A backend supplies the devices it finds and the sessions it
// opens on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "usb/backend.h"
#include "usb/settings.h"

namespace scope::usb {

inline constexpr int kNoUnit = -1;
inline constexpr uint32_t kPipeOut = 0;
inline constexpr uint32_t kPipeIn = 1;
// libusb refuses longer control transfers before anything reaches the bus;
// the WinUSB backend keeps the same limit, so that a request fails or
// crosses alike on both.
inline constexpr uint32_t kMaxControlData = 4096;

std::string hex2(unsigned value);
// "1-4.2": the bus and the port path, as unitN= pins name them.
std::string placeText(const PortPath &path);

// The unit index of a device at `place`: a free index whose pin names it
// (by port, or by the serial that `serial` reads, nullopt when unknown), else
// the lowest free unpinned one unless pinned_only; kNoUnit when none is left.
int chooseUnit(const Settings &settings, const PortPath &place,
               const std::function<std::optional<std::string>()> &serial,
               const std::function<bool(int)> &taken);

// The unit index of a device path "\\.\ORVEX-N"; kNoUnit for any other.
int unitOfPath(const char *path);

// One endpoint of an interface setting, in descriptor order.
struct Endpoint {
    uint8_t address = 0;
    bool bulk = false;
    uint16_t maxPacketSize = 0;
};

// The two bulk endpoints of a session, or why the device does not fit.
struct Pipes {
    uint8_t out = 0;
    uint8_t in = 0;
    uint16_t inPacketSize = 0;
    std::string misfit;  // empty when they fit
};

// The pipes of an interface setting with these endpoints: out=/in= when
// given, else its first two, which must be bulk OUT then bulk IN.
Pipes choosePipes(std::span<const Endpoint> endpoints, const Settings &settings);

// The setup packet of a vendor request (device recipient, wIndex 0).
struct ControlSetup {
    bool in = false;
    uint8_t requestType = 0;  // 0xC0 or 0x40
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// How one transfer ended: `failure` names what failed, empty when it went
// through. The count moved is given either way.
struct Transfer {
    uint32_t moved = 0;
    std::string failure;
};

// One opened device, shared by every handle on it.
class Session {
public:
    virtual ~Session() = default;
    virtual Transfer control(const ControlSetup &setup, uint8_t *data) = 0;
    virtual Transfer bulk(uint32_t pipe, uint8_t *data, uint32_t size) = 0;

    Pipes pipes;
    bool highSpeed = false;         // negotiated high speed or faster
    uint32_t openHandles = 0;       // under the table lock
    std::atomic<bool> gone{false};  // the device went away under it
};

// A matching device a backend found present.
class Device {
public:
    virtual ~Device() = default;
    // The same device, still plugged in.
    virtual bool sameAs(const Device &other) const = 0;
    // Its port path, for unitN= port pins; empty where the backend has none.
    virtual PortPath place() const = 0;
    // Where it is, for the status: "1-4.2", or its device path.
    virtual std::string where() const = 0;
    virtual std::optional<std::string> serial() const = 0;
    // A session on it as unit `unit`, or null. `status` gets the line to
    // report: the interface and pipes chosen, or what failed.
    virtual std::shared_ptr<Session> open(int unit, std::string &status) = 0;
};

// What a backend's look at the bus found: the matching devices in the order
// of their unit indexes at start-up.
struct Scan {
    std::vector<std::unique_ptr<Device>> present;
    bool loaderSeen = false;  // a device of loader_ids waits for firmware
    std::string failure;      // the bus could not be listed
};

// The driver table over a backend's devices: units, sessions and transfers.
class UnitTableDriver : public Driver {
public:
    explicit UnitTableDriver(const Settings &settings);
    UnitTableDriver(const UnitTableDriver &) = delete;
    UnitTableDriver &operator=(const UnitTableDriver &) = delete;

    const ScopeDriver &table() const override { return table_; }
    std::string status() const override;

protected:
    // Readies the backend's USB library at the first open; false with why not.
    virtual bool start(std::string &why) = 0;
    virtual Scan scan() = 0;

    void report(const std::string &text) const;
    const Settings &settings() const { return settings_; }
    // Closes every session: a backend calls it before its USB library ends.
    void closeAll();

private:
    struct OpenHandle {
        std::shared_ptr<Session> session;
    };
    // A matching device the table has seen and not yet seen leave.
    struct Known {
        std::unique_ptr<Device> device;
        int unit = kNoUnit;
        std::shared_ptr<Session> session;  // while open, or lingering
    };

    void *open(const char *path);
    void close(OpenHandle *handle);
    int control(OpenHandle *handle, uint32_t code, const uint8_t *input, uint32_t inputSize,
                uint8_t *output, uint32_t outputSize, uint32_t *bytesReturned);
    Known *unitFor(int unit);
    bool taken(int unit) const;
    void refresh();
    bool controlTransfer(Session &session, const uint8_t *block, uint32_t blockSize, uint8_t *data,
                         uint32_t size, uint32_t &moved);
    bool bulkTransfer(Session &session, const uint8_t *input, uint32_t inputSize, uint32_t pipe,
                      uint8_t *data, uint32_t size, uint32_t &moved);
    bool transferred(const Transfer &transfer, uint32_t &moved);
    void checkTransferSize(const Session &session, uint8_t answer) const;

    Settings settings_;
    ScopeDriver table_{};
    mutable std::mutex statusMutex_;
    mutable std::string status_;
    std::mutex mutex_;  // the table lock: the devices, the sessions' counts, the handles
    std::vector<Known> known_;
    std::map<void *, std::unique_ptr<OpenHandle>> handles_;
};

}  // namespace scope::usb
