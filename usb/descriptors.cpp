// Descriptor reading shared by the libusb backend and the scopeusb tool.
#include "usb/descriptors.h"

#include <algorithm>
#include <vector>

namespace scope::usb {
namespace {
// Seven is the longest chain of ports USB allows below a root hub, so libusb_get_port_numbers has
// room for the deepest device.
constexpr std::size_t kMaxPorts = 7;
}  // namespace

bool matches(const std::vector<Identity> &ids, const libusb_device_descriptor &descriptor) {
    return std::find(ids.begin(), ids.end(), Identity{descriptor.idVendor, descriptor.idProduct}) !=
           ids.end();
}

// A zero or negative count (a root hub, or an error) leaves the port list empty, so the path then
// holds the bus number alone.
PortPath portPathOf(libusb_device *device) {
    PortPath path;
    path.bus = libusb_get_bus_number(device);
    uint8_t ports[kMaxPorts];
    const int count = libusb_get_port_numbers(device, ports, static_cast<int>(kMaxPorts));
    if (count > 0) path.ports.assign(ports, ports + count);
    return path;
}

// The transfer type is the low two bits of bmAttributes; the mask drops the higher bits, which
// carry other meanings for isochronous endpoints.
bool isBulk(const libusb_endpoint_descriptor &endpoint) {
    return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

// Bit 7 of an endpoint address is its direction: 0x81 is IN, 0x01 is OUT.
bool isIn(uint8_t address) { return (address & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN; }

// Compares the numbers inside the descriptors, not array positions, because interface numbers may
// have gaps. The result points into `config` and dies with it; null means no such pair.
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

// Keeps descriptor order, which choosePipes needs when the settings name no endpoints.
Pipes pipesOf(const libusb_interface_descriptor &setting, const Settings &settings) {
    std::vector<Endpoint> endpoints;
    for (int e = 0; e < setting.bNumEndpoints; ++e)
        endpoints.push_back({setting.endpoint[e].bEndpointAddress, isBulk(setting.endpoint[e]),
                             setting.endpoint[e].wMaxPacketSize});
    return choosePipes(endpoints, settings);
}

// Failures come back in `misfit`, so a caller has to test it before using the pipes.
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
    // `setting` points into this descriptor, so it is freed after pipesOf has read the endpoints.
    libusb_free_config_descriptor(config);
    return pipes;
}

}  // namespace scope::usb
