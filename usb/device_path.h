// What the WinUSB backend reads from text alone, without Windows: the fields
// of the binding's GUID and what a device-interface path tells of its device.
// A path has the form
//   \\?\usb#vid_VVVV&pid_PPPP#INSTANCE#{GUID}
// (with &mi_NN after the product of one interface of a composite device),
// where INSTANCE is the device's serial number when it has one, and a
// Windows-made name holding '&' when it has none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "usb/settings.h"

namespace scope::usb {

// The fields of a GUID, in the layout of Windows's GUID structure.
struct GuidFields {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};
    bool operator==(const GuidFields &) const = default;
};

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hex digits of either case.
std::optional<GuidFields> parseGuid(std::string_view text);

struct DevicePathParts {
    std::optional<Identity> identity;  // from vid_VVVV&pid_PPPP
    std::string serial;                // lower case; empty when the path holds none
};

// Case does not count: Windows may give the path in lower case.
DevicePathParts parseDevicePath(std::string_view path);

std::string lowerCase(std::string_view text);

}  // namespace scope::usb
