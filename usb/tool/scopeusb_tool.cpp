// scopeusb list [--candidates] [--settings TEXT] | check [--settings TEXT].
// Listing reads descriptors only: nothing is sent on the bus.
#include "usb/tool/scopeusb_tool.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "scope/scopelink.h"
#include "scope/usb.h"
#include "usb/descriptors.h"
#include "usb/settings.h"

namespace scope::usb {
namespace {

// main returns these as the exit status. kUsage is for a command line that cannot be parsed;
// kFailed also covers a run that worked but found no device.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr uint8_t kVendorClass = 0xFF;

constexpr char kUsageText[] =
    "usage: scopeusb list [--candidates] [--settings TEXT]\n"
    "       scopeusb check [--settings TEXT]\n";

// Repeats the search order of loadSettings() in words, so a change to one needs a change to the
// other.
constexpr char kPlacesLooked[] =
    "SCOPE_USB, the file SCOPE_USB_CONFIG names, $XDG_CONFIG_HOME/scope/usb.conf "
    "(or ~/.config/scope/usb.conf), /etc/scope/usb.conf";

constexpr std::array<std::pair<int, const char *>, 5> kSpeedNames{{
    {LIBUSB_SPEED_LOW, "low"},
    {LIBUSB_SPEED_FULL, "full"},
    {LIBUSB_SPEED_HIGH, "high"},
    {LIBUSB_SPEED_SUPER, "super"},
    {LIBUSB_SPEED_SUPER_PLUS, "super+"},
}};

const char *speedName(int speed) {
    // LIBUSB_SPEED_UNKNOWN has no row and ends in the fallback, as does a speed newer than the
    // table.
    for (const auto &[value, name] : kSpeedNames)
        if (value == speed) return name;
    return "unknown";
}

// Writes the form that ids= reads, so a listed identity can be pasted into the settings: 0x1A and
// 0x2 give "001a:0002". That is nine characters and the terminator, which fits the 16-byte buffer.
std::string identityText(uint16_t vendor, uint16_t product) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04x:%04x", vendor, product);
    return text.data();
}

struct Command {
    std::string name;
    bool candidates = false;
    std::optional<std::string> settings;
};

// nullopt makes the caller print the usage text. --candidates after check, --settings without a
// text behind it and unknown words all end in the last branch. When --settings is repeated, the
// last one counts.
std::optional<Command> parseCommand(const std::vector<std::string> &args) {
    if (args.empty() || (args[0] != "list" && args[0] != "check")) return std::nullopt;
    Command command;
    command.name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--candidates" && command.name == "list")
            command.candidates = true;
        else if (args[i] == "--settings" && i + 1 < args.size())
            command.settings = args[++i];
        else
            return std::nullopt;
    }
    return command;
}

// The settings text with its source, or the reason there is none.
struct Source {
    std::optional<FoundSettings> found;
    std::string error;
};

Source settingsSource(const Command &command) {
    // Text from the command line wins outright and loadSettings() is not called. The optional is
    // tested, not the string, so an empty --settings text still counts as given.
    if (command.settings) return {FoundSettings{*command.settings, "--settings"}, {}};
    const LoadedSettings loaded = loadSettings();
    switch (loaded.result) {
    case LoadResult::Found: return {loaded.found, {}};
    case LoadResult::Unreadable:
        // For an unreadable file, loadSettings() puts the path in `source`, which is what the
        // message shows.
        return {std::nullopt, "cannot read the settings file " + loaded.found.source +
                                  " (named by SCOPE_USB_CONFIG)"};
    case LoadResult::None: break;
    }
    return {std::nullopt, std::string("no USB configuration found; looked in ") + kPlacesLooked};
}

// The devices on the bus, referenced for the life of the object.
class DeviceList {
public:
    DeviceList() {
        if (libusb_init(&context_) != 0) {
            // A null context makes usable() false and also keeps the destructor from calling
            // libusb_exit, which would take null to mean the default context.
            context_ = nullptr;
            return;
        }
        // The count is signed because libusb returns a negative error code in its place, so it is
        // tested before it serves as a length.
        const ssize_t count = libusb_get_device_list(context_, &list_);
        if (count > 0) devices_.assign(list_, list_ + count);
    }
    ~DeviceList() {
        // The 1 drops the reference the list holds on each device. The list has to go before the
        // context it came from, and pointers taken from devices() must not be used after this.
        if (list_) libusb_free_device_list(list_, 1);
        if (context_) libusb_exit(context_);
    }
    // A copy would free the same list and context a second time.
    DeviceList(const DeviceList &) = delete;
    DeviceList &operator=(const DeviceList &) = delete;

    bool usable() const { return context_ != nullptr; }
    const std::vector<libusb_device *> &devices() const { return devices_; }

private:
    libusb_context *context_ = nullptr;
    libusb_device **list_ = nullptr;
    std::vector<libusb_device *> devices_;
};

struct Listed {
    PortPath place;
    libusb_device_descriptor descriptor{};
    int speed = LIBUSB_SPEED_UNKNOWN;
    Pipes pipes;
    // Has to start as kNoUnit: while units are being handed out, matchingDevices searches all
    // entries, including those that have had no turn yet.
    int unit = kNoUnit;
};

// The devices of `ids`, in (bus, port path) order, with the unit index each
// gets when the table first sees them all. Serial numbers are not read.
std::vector<Listed> matchingDevices(const DeviceList &list, const Settings &settings) {
    std::vector<Listed> listed;
    for (libusb_device *device : list.devices()) {
        Listed entry;
        // A device whose descriptor cannot be read is skipped, so one failure does not end the
        // listing.
        if (libusb_get_device_descriptor(device, &entry.descriptor) != 0) continue;
        if (!matches(settings.ids, entry.descriptor)) continue;
        entry.place = portPathOf(device);
        entry.speed = libusb_get_device_speed(device);
        entry.pipes = configuredPipes(device, settings);
        listed.push_back(std::move(entry));
    }
    // Sorting comes before the units are given out, because an earlier entry takes its index
    // first. Ports compare as numbers from the root down, so the order is 1-2, 1-2.1, 1-10.
    std::sort(listed.begin(), listed.end(),
              [](const Listed &a, const Listed &b) { return a.place < b.place; });
    for (Listed &entry : listed) {
        // The first callback stands in for reading the serial number and returns nothing. The
        // second says whether an index is taken, by looking at the units already stored in
        // `listed`, so each result must be stored before the next entry is handled.
        entry.unit = chooseUnit(
            settings, entry.place, [] { return std::optional<std::string>(); },
            [&listed](int unit) {
                return std::any_of(listed.begin(), listed.end(),
                                   [unit](const Listed &other) { return other.unit == unit; });
            });
    }
    return listed;
}

std::string unitText(int unit) {
    return unit == kNoUnit ? "no unit index (all taken, or pinned_only)"
                           : "unit " + std::to_string(unit);
}

// Prints one line per device. The unsigned{} conversions matter, since a stream writes a uint8_t
// as a character and not as a number.
void printListed(const Listed &entry, const Settings &settings, std::ostream &out) {
    out << unitText(entry.unit) << ": "
        << identityText(entry.descriptor.idVendor, entry.descriptor.idProduct) << " at "
        << placeText(entry.place) << ", " << speedName(entry.speed) << " speed, interface "
        << unsigned{settings.interfaceNumber} << " altsetting " << unsigned{settings.altsetting};
    // A misfit text replaces the pipe details, so a device that matches by identity but cannot be
    // used is still listed, with the reason.
    if (!entry.pipes.misfit.empty())
        out << ": refused, " << entry.pipes.misfit << "\n";
    else
        out << ", pipe 0 OUT " << hex2(entry.pipes.out) << ", pipe 1 IN " << hex2(entry.pipes.in)
            << " (" << entry.pipes.inPacketSize << "-byte packets)\n";
}

bool hasSerialPin(const Settings &settings) {
    return std::any_of(settings.pins.begin(), settings.pins.end(),
                       [](const Pin &pin) { return pin.serial.has_value(); });
}

int listMatching(const Settings &settings, std::ostream &out, std::ostream &err) {
    const DeviceList list;
    if (!list.usable()) {
        err << "scopeusb: USB is not available\n";
        return kFailed;
    }
    const std::vector<Listed> listed = matchingDevices(list, settings);
    for (const Listed &entry : listed) printListed(entry, settings, out);
    // Devices matching loader_ids are reported in a second pass and get no unit index. They do not
    // enter `listed`, so they do not count as matches for the exit status.
    for (libusb_device *device : list.devices()) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
        if (matches(settings.loaderIds, descriptor))
            out << identityText(descriptor.idVendor, descriptor.idProduct) << " at "
                << placeText(portPathOf(device))
                << ": firmware not loaded (loader_ids); this software loads none\n";
    }
    // matchingDevices chose the indexes without serial numbers, so with a serial pin the printed
    // index is only provisional.
    if (hasSerialPin(settings))
        out << "note: serial numbers are not read while listing, so a unit pinned by "
               "serial may get another index here\n";
    // This can follow printed loader lines: with only loader_ids devices plugged in, the command
    // lists them and still returns kFailed.
    if (listed.empty()) {
        err << "scopeusb: no matching device"
            << (settings.ids.empty() ? " (the settings give no ids=)" : "") << "\n";
        return kFailed;
    }
    return kDone;
}

// Whether the interface setting looks like an instrument's: vendor class,
// first two endpoints bulk OUT then bulk IN.
bool isCandidate(const libusb_interface_descriptor &setting) {
    // The endpoint count comes first so that && stops before endpoint[0] or endpoint[1] is read
    // from a shorter array. Order counts too: an interface with bulk IN before bulk OUT is no
    // candidate.
    return setting.bInterfaceClass == kVendorClass && setting.bNumEndpoints >= 2 &&
           isBulk(setting.endpoint[0]) && !isIn(setting.endpoint[0].bEndpointAddress) &&
           isBulk(setting.endpoint[1]) && isIn(setting.endpoint[1].bEndpointAddress);
}

// Prints a line for each fitting alternate setting, so one device may appear several times. `any`
// is set but never cleared, which lets the caller pass the same flag for the whole bus.
void printCandidates(libusb_device *device, std::ostream &out, bool &any) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0) return;
    libusb_config_descriptor *config = nullptr;
    // An unconfigured device has no active configuration and is passed over. On failure there is
    // no descriptor to free, hence the plain return.
    if (libusb_get_active_config_descriptor(device, &config) != 0) return;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &setting = interface.altsetting[a];
            if (!isCandidate(setting)) continue;
            any = true;
            out << identityText(descriptor.idVendor, descriptor.idProduct) << " at "
                << placeText(portPathOf(device)) << ", "
                << speedName(libusb_get_device_speed(device)) << " speed, interface "
                << unsigned{setting.bInterfaceNumber} << " altsetting "
                << unsigned{setting.bAlternateSetting} << ", OUT "
                << hex2(setting.endpoint[0].bEndpointAddress) << " IN "
                << hex2(setting.endpoint[1].bEndpointAddress) << "\n";
        }
    }
    // `interface` and `setting` point into this descriptor, so it is freed only after the last
    // line is printed.
    libusb_free_config_descriptor(config);
}

// Needs no settings: it is meant for finding the identity that the settings will then name.
int listCandidates(std::ostream &out, std::ostream &err) {
    const DeviceList list;
    if (!list.usable()) {
        err << "scopeusb: USB is not available\n";
        return kFailed;
    }
    bool any = false;
    for (libusb_device *device : list.devices()) printCandidates(device, out, any);
    if (!any) {
        err << "scopeusb: no vendor-class interface with bulk OUT then bulk IN endpoints\n";
        return kFailed;
    }
    out << "Compare the list with your instrument plugged in and out; put its identity in "
           "ids=VVVV:PPPP.\n";
    return kDone;
}

// Asks the driver anew on each call, so the text describes the moment of the call. It has to come
// before scopeusbRelease.
std::string statusOf(const ScopeDriver *usb) {
    std::array<char, 512> text{};
    scopeusbStatus(usb, text.data(), static_cast<uint32_t>(text.size()));
    return text.data();
}

// Takes the raw text because scopeusbDriver parses it itself. The driver can still refuse text
// that parseSettings accepted, and then leaves its reason in `message`.
int checkUnits(const std::string &text, std::ostream &out, std::ostream &err,
               const TableWrapper &wrap) {
    std::array<char, 512> message{};
    const ScopeDriver *usb =
        scopeusbDriver(text.c_str(), message.data(), static_cast<uint32_t>(message.size()));
    if (!usb) {
        err << "scopeusb: settings refused: " << message.data() << "\n";
        return kFailed;
    }
    // `wrap` may be empty, and then the driver's own table is installed. Status and release below
    // use `usb` itself, not the wrapped table.
    scopelinkSetDriver(wrap ? wrap(usb) : usb);
    bool anyFound = false;
    for (uint32_t unit = 0; unit < kUnitCount; ++unit) {
        // A zero means that no device answers for this index; the loop goes on, so a gap at unit 0
        // does not hide unit 1. One answering unit is enough for kDone.
        if (dsoSearchDevice(unit) == 0) continue;
        anyFound = true;
        const uint32_t version = dsoGetFPGAVersion(unit);
        out << "unit " << unit << ": FPGA version " << version << "; " << statusOf(usb) << "\n";
    }
    if (anyFound)
        out << "transfer size: no export reports it; `scopeusb list` shows each unit's IN "
               "packet size\n";
    else
        err << "scopeusb: no unit answers: " << statusOf(usb) << "\n";
    // The driver is taken out of the link before it is released, so the link is not left holding a
    // released table.
    scopelinkSetDriver(nullptr);
    scopeusbRelease(usb);
    return anyFound ? kDone : kFailed;
}

}  // namespace

// Results go to `out`, refusals and failures to `err`, and the return value is the exit status.
int runScopeusb(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                const TableWrapper &wrap) {
    const std::optional<Command> command = parseCommand(args);
    if (!command) {
        err << kUsageText;
        return kUsage;
    }
    // Comes before the settings are looked up, so --candidates works with no configuration at all;
    // a --settings text given with it is ignored.
    if (command->candidates) return listCandidates(out, err);
    const Source source = settingsSource(*command);
    if (!source.found) {
        err << "scopeusb: " << source.error << "\n";
        return kFailed;
    }
    out << "settings from " << source.found->source << "\n";
    // Also parsed for check, which uses only the outcome: bad text is refused here with the name
    // of its source, before a driver is created.
    const ParsedSettings parsed = parseSettings(source.found->text);
    if (!parsed.settings) {
        err << "scopeusb: settings from " << source.found->source << " refused: " << parsed.error
            << "\n";
        return kFailed;
    }
    if (command->name == "list") return listMatching(*parsed.settings, out, err);
    // parseCommand lets only list and check through, so what is left here is check.
    return checkUnits(source.found->text, out, err, wrap);
}

}  // namespace scope::usb
