// What libscopeusb's libusb backend and the scopeusb tool read from a
// device's descriptors alone, without sending anything on the bus: its
// identity and port, the bulk pipes of an interface setting, and the unit
// index the settings give it.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "usb/settings.h"

namespace scope::usb {

inline constexpr int kNoUnit = -1;

std::string hex2(unsigned value);
// "1-4.2": the bus and the port path, as unitN= pins name them.
std::string placeText(const PortPath &path);

bool matches(const std::vector<Identity> &ids, const libusb_device_descriptor &descriptor);
PortPath portPathOf(libusb_device *device);

// The two bulk endpoints of a session, or why the device does not fit.
struct Pipes {
    uint8_t out = 0;
    uint8_t in = 0;
    uint16_t inPacketSize = 0;
    std::string misfit;  // empty when they fit
};

bool isBulk(const libusb_endpoint_descriptor &endpoint);
bool isIn(uint8_t address);
const libusb_interface_descriptor *findSetting(const libusb_config_descriptor &config,
                                               uint8_t interfaceNumber, uint8_t altsetting);
// The pipes of `setting`: out=/in= when given, else its first two endpoints.
Pipes pipesOf(const libusb_interface_descriptor &setting, const Settings &settings);
// The pipes of the configured interface setting of the device's active configuration.
Pipes configuredPipes(libusb_device *device, const Settings &settings);

// The unit index of a device at `place`: a free index whose pin names it
// (by port, or by the serial that `serial` reads, nullopt when unknown), else
// the lowest free unpinned one unless pinned_only; kNoUnit when none is left.
int chooseUnit(const Settings &settings, const PortPath &place,
               const std::function<std::optional<std::string>()> &serial,
               const std::function<bool(int)> &taken);

}  // namespace scope::usb
