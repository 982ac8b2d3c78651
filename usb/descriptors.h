// What libscopeusb's libusb backend and the scopeusb tool read from a
// device's descriptors alone, without sending anything on the bus: its
// identity and port, and the bulk pipes of an interface setting (the unit
// index the settings give it is in unit_table.h).
#pragma once

#include <libusb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "usb/settings.h"
#include "usb/unit_table.h"

namespace scope::usb {

bool matches(const std::vector<Identity> &ids, const libusb_device_descriptor &descriptor);
PortPath portPathOf(libusb_device *device);

bool isBulk(const libusb_endpoint_descriptor &endpoint);
bool isIn(uint8_t address);
const libusb_interface_descriptor *findSetting(const libusb_config_descriptor &config,
                                               uint8_t interfaceNumber, uint8_t altsetting);
// The pipes of `setting`: out=/in= when given, else its first two endpoints.
Pipes pipesOf(const libusb_interface_descriptor &setting, const Settings &settings);
// The pipes of the configured interface setting of the device's active configuration.
Pipes configuredPipes(libusb_device *device, const Settings &settings);

}  // namespace scope::usb
