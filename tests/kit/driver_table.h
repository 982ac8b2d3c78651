#pragma once
// A ScopeDriver table over a C++ object with open, control, close and sleep
// members: the one place where the seam's C callbacks become member calls.
// A class whose members are private names DriverThunks<Class> its friend.

#include <cstdint>

#include "scope/driver.h"

namespace scope::test {

// The arguments of one control, as the seam passes them.
struct ControlCall {
    void *handle = nullptr;
    uint32_t code = 0;
    const void *input = nullptr;
    uint32_t inputSize = 0;
    void *output = nullptr;
    uint32_t outputSize = 0;
    uint32_t *bytesReturned = nullptr;
};

// Offsets in the vendor-request block: byte 0 is 1 for a device-to-host request.
inline constexpr uint32_t kDirectionByte = 0;
inline constexpr uint32_t kRequestByte = 4;
inline constexpr uint32_t kVendorBlockSize = 10;

// A bulk read, or a vendor request whose block asks for data from the device.
inline bool isDeviceToHost(const ControlCall &call) {
    if (call.code == SCOPE_IOCTL_BULK_READ) return true;
    if (call.code != SCOPE_IOCTL_VENDOR_REQUEST || !call.input || call.inputSize == 0) return false;
    return static_cast<const uint8_t *>(call.input)[kDirectionByte] == 1;
}

// Passes a control on to another table.
inline int passOn(const ScopeDriver &table, const ControlCall &call) {
    return table.control(table.context, call.handle, call.code, call.input, call.inputSize,
                         call.output, call.outputSize, call.bytesReturned);
}

template <class Driver>
struct DriverThunks {
    static Driver &self(void *context) { return *static_cast<Driver *>(context); }
    static void *open(void *context, const char *path) { return self(context).open(path); }
    static int control(void *context, void *handle, uint32_t code, const void *input,
                       uint32_t inputSize, void *output, uint32_t outputSize,
                       uint32_t *bytesReturned) {
        return self(context).control(
            ControlCall{handle, code, input, inputSize, output, outputSize, bytesReturned});
    }
    static void close(void *context, void *handle) { self(context).close(handle); }
    static void sleep(void *context, uint32_t milliseconds) { self(context).sleep(milliseconds); }
};

// The table whose calls go to `driver`, which must outlive every use of it.
template <class Driver>
ScopeDriver driverTable(Driver &driver) {
    using Thunks = DriverThunks<Driver>;
    return ScopeDriver{&driver, Thunks::open, Thunks::control, Thunks::close, Thunks::sleep};
}

}  // namespace scope::test
