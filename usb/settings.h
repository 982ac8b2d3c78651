// The settings text of the USB driver table, parsed without any USB library:
// key=value entries separated by blanks or newlines, '#' to the line's end a
// comment. One bad entry refuses the whole text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scope/records.h"

namespace scope::usb {

inline constexpr std::size_t kUnitCount = SCOPE_UNIT_COUNT;
inline constexpr uint32_t kDefaultTimeoutMs = 5000;

struct Identity {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool operator==(const Identity &) const = default;
};

// Where a device is plugged in: its bus and the hub ports from the root down.
struct PortPath {
    uint8_t bus = 0;
    std::vector<uint8_t> ports;
    bool operator==(const PortPath &) const = default;
    auto operator<=>(const PortPath &) const = default;
};

// What fixes a unit index to a device: nothing, a port path or a serial number.
struct Pin {
    std::optional<PortPath> port;
    std::optional<std::string> serial;
    bool pinned() const { return port || serial; }
};

struct Settings {
    std::vector<Identity> ids;
    std::vector<Identity> loaderIds;
    uint8_t interfaceNumber = 0;
    uint8_t altsetting = 0;
    std::optional<uint8_t> outEndpoint;
    std::optional<uint8_t> inEndpoint;
    uint32_t timeoutMs = kDefaultTimeoutMs;  // 0: wait forever
    std::array<Pin, kUnitCount> pins;
    bool pinnedOnly = false;
    bool linger = false;
    bool debug = false;
    bool winusb = false;
    std::string guid;
};

// The settings, or the one line that says why the text is refused.
struct ParsedSettings {
    std::optional<Settings> settings;
    std::string error;
};

ParsedSettings parseSettings(std::string_view text);

// The USB library a build reaches devices through: libusb on Linux, WinUSB
// on Windows.
enum class Backend { Libusb, Winusb };

// Why settings that parse cannot be served by `backend` (winusb=1 on a
// libusb build, or its lack on a WinUSB build); nullopt when they can.
std::optional<std::string> refusalFor(const Settings &settings, Backend backend);

// "1.4.2" for ports {1, 4, 2}: the form of unitN=BUS-PORT.PORT after the dash.
std::string portText(const PortPath &path);

// The settings text from the first source that has one (see scope/usb.h).
struct FoundSettings {
    std::string text;
    std::string source;
};
enum class LoadResult { Found, None, Unreadable };
struct LoadedSettings {
    LoadResult result = LoadResult::None;
    FoundSettings found;  // source names the unreadable file too
};
LoadedSettings loadSettings();

// The parts of `text` between the separators, empty ones kept.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace scope::usb
