// Descriptor reading shared by the libusb backend and the scopeusb tool.
#include "usb/descriptors.h"

#include <algorithm>
#include <cstdio>

namespace scope::usb {
namespace {
constexpr std::size_t kMaxPorts = 7;
}  // namespace

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string placeText(const PortPath &path) {
    return std::to_string(path.bus) + "-" + portText(path);
}

bool matches(const std::vector<Identity> &ids, const libusb_device_descriptor &descriptor) {
    return std::find(ids.begin(), ids.end(), Identity{descriptor.idVendor, descriptor.idProduct}) !=
           ids.end();
}

PortPath portPathOf(libusb_device *device) {
    PortPath path;
    path.bus = libusb_get_bus_number(device);
    uint8_t ports[kMaxPorts];
    const int count = libusb_get_port_numbers(device, ports, static_cast<int>(kMaxPorts));
    if (count > 0) path.ports.assign(ports, ports + count);
    return path;
}

bool isBulk(const libusb_endpoint_descriptor &endpoint) {
    return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

bool isIn(uint8_t address) { return (address & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN; }

const libusb_interface_descriptor *findSetting(const libusb_config_descriptor &config,
                                               uint8_t interfaceNumber, uint8_t altsetting) {
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface &interface = config.interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &setting = interface.altsetting[a];
            if (setting.bInterfaceNumber == interfaceNumber &&
                setting.bAlternateSetting == altsetting)
                return &setting;
        }
    }
    return nullptr;
}

static const libusb_endpoint_descriptor *bulkEndpoint(const libusb_interface_descriptor &setting,
                                                      uint8_t address) {
    for (int e = 0; e < setting.bNumEndpoints; ++e)
        if (setting.endpoint[e].bEndpointAddress == address && isBulk(setting.endpoint[e]))
            return &setting.endpoint[e];
    return nullptr;
}

Pipes pipesOf(const libusb_interface_descriptor &setting, const Settings &settings) {
    Pipes pipes;
    if (settings.outEndpoint) {
        pipes.out = *settings.outEndpoint;
        pipes.in = *settings.inEndpoint;
        const libusb_endpoint_descriptor *in = bulkEndpoint(setting, pipes.in);
        if (!bulkEndpoint(setting, pipes.out) || !in)
            pipes.misfit = "the interface setting has no bulk endpoints " + hex2(pipes.out) +
                           " and " + hex2(pipes.in) + " (out=, in=)";
        else
            pipes.inPacketSize = in->wMaxPacketSize;
        return pipes;
    }
    if (setting.bNumEndpoints < 2) {
        pipes.misfit = "the interface setting has fewer than two endpoints";
        return pipes;
    }
    const libusb_endpoint_descriptor &first = setting.endpoint[0];
    const libusb_endpoint_descriptor &second = setting.endpoint[1];
    if (!isBulk(first) || isIn(first.bEndpointAddress) || !isBulk(second) ||
        !isIn(second.bEndpointAddress)) {
        pipes.misfit = "its first two endpoints (" + hex2(first.bEndpointAddress) + ", " +
                       hex2(second.bEndpointAddress) + ") are not bulk OUT then bulk IN";
        return pipes;
    }
    pipes.out = first.bEndpointAddress;
    pipes.in = second.bEndpointAddress;
    pipes.inPacketSize = second.wMaxPacketSize;
    return pipes;
}

Pipes configuredPipes(libusb_device *device, const Settings &settings) {
    Pipes pipes;
    libusb_config_descriptor *config = nullptr;
    const int result = libusb_get_active_config_descriptor(device, &config);
    if (result != 0) {
        pipes.misfit =
            std::string("its configuration cannot be read (") + libusb_error_name(result) + ")";
        return pipes;
    }
    const libusb_interface_descriptor *setting =
        findSetting(*config, settings.interfaceNumber, settings.altsetting);
    if (!setting)
        pipes.misfit = "it has no interface " + std::to_string(settings.interfaceNumber) +
                       " with alternate setting " + std::to_string(settings.altsetting);
    else
        pipes = pipesOf(*setting, settings);
    libusb_free_config_descriptor(config);
    return pipes;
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

}  // namespace scope::usb
