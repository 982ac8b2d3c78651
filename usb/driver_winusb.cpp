// The driver table over WinUSB: each I/O control becomes one USB transfer,
// nothing else reaches the bus.
//   vendor request -> WinUsb_ControlTransfer (vendor type, device recipient)
//   bulk write, pipe 0 -> WinUsb_WritePipe;  bulk read, pipe 1 -> WinUsb_ReadPipe
// Devices are those bound to WinUSB under the device-interface GUID of the
// settings, found with SetupDi; a pipe number indexes the endpoints of the
// selected interface setting (WinUsb_QueryPipe) in descriptor order, or
// out=/in= name them. The unit table, the sessions and the decoding of the
// I/O controls are unit_table's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: the SetupDi and WinUSB headers build on its types.
#include <setupapi.h>
#include <winusb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "usb/backend.h"
#include "usb/device_path.h"
#include "usb/unit_table.h"

namespace scope::usb {
namespace {

// Endpoint 0, the address under which setTimeouts sets the policy of the control pipe.
constexpr UCHAR kControlPipe = 0x00;
// Bounds the UCHAR index in selectInterface. It has to stay at 255 or below: a UCHAR is always
// less than 256, so that bound would never end the loop.
constexpr UCHAR kMostInterfaces = 255;

// Pairs a Windows error with words for the status text and with `gone`, which makes WinusbSession
// mark itself as lost. An error missing from the table counts as not gone.
struct ErrorName {
    DWORD code;
    const char *name;
    bool gone;  // the device went away
};

// clang-format off
constexpr ErrorName kErrorNames[] = {
    {ERROR_SEM_TIMEOUT,          "timeout",                                 false},
    {ERROR_GEN_FAILURE,          "the device stalled or failed the request", false},
    {ERROR_ACCESS_DENIED,        "access denied",                           false},
    {ERROR_SHARING_VIOLATION,    "in use",                                  false},
    {ERROR_INVALID_PARAMETER,    "invalid parameter",                       false},
    {ERROR_NOT_ENOUGH_MEMORY,    "not enough memory",                       false},
    {ERROR_OPERATION_ABORTED,    "aborted",                                 false},
    {ERROR_DEVICE_NOT_CONNECTED, "the device is not connected",             true},
    {ERROR_BAD_COMMAND,          "the device does not answer",              true},
    {ERROR_FILE_NOT_FOUND,       "the device is gone",                      true},
};
// clang-format on

const ErrorName *known(DWORD error) {
    const auto found = std::find_if(std::begin(kErrorNames), std::end(kErrorNames),
                                    [error](const ErrorName &e) { return e.code == error; });
    return found == std::end(kErrorNames) ? nullptr : found;
}

// ERROR_SEM_TIMEOUT reads "timeout, Windows error 121"; a code without a name gives just "Windows
// error" and its number.
std::string errorText(DWORD error) {
    const ErrorName *name = known(error);
    return (name ? std::string(name->name) + ", " : std::string()) + "Windows error " +
           std::to_string(error);
}

std::string narrow(const std::wstring &wide) {
    if (wide.empty()) return {};
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminating zero is counted or written. A failed measurement gives size 0 and so an empty
    // text.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// Copied field by field because Data1 to Data3 are integers in the machine's byte order, while
// Data4 is plain bytes in text order.
GUID windowsGuid(const GuidFields &fields) {
    GUID guid{};
    guid.Data1 = fields.data1;
    guid.Data2 = fields.data2;
    guid.Data3 = fields.data3;
    std::copy(fields.data4.begin(), fields.data4.end(), guid.Data4);
    return guid;
}

// The device opened with its interface initialised, shared by every handle
// on it.
class WinusbSession final : public Session {
public:
    // Handles go in the reverse of the order they were obtained: the associated interface came
    // from the first one, and that from the file. Each test lets a session that open abandoned
    // halfway clean up just what it holds.
    ~WinusbSession() override {
        if (associated_) WinUsb_Free(associated_);
        if (first_) WinUsb_Free(first_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    // The null last argument makes the call wait for completion, even though the file was opened
    // for overlapped use.
    Transfer control(const ControlSetup &setup, uint8_t *data) override {
        WINUSB_SETUP_PACKET packet{};
        packet.RequestType = setup.requestType;
        packet.Request = setup.request;
        packet.Value = setup.value;
        packet.Index = setup.index;
        packet.Length = setup.length;
        ULONG moved = 0;
        const BOOL ok =
            WinUsb_ControlTransfer(interface(), packet, data, setup.length, &moved, nullptr);
        return outcome("control transfer", ok, moved);
    }

    Transfer bulk(uint32_t pipe, uint8_t *data, uint32_t size) override {
        ULONG moved = 0;
        // Any pipe other than kPipeOut reads from the IN endpoint. `data` has to hold `size` bytes
        // in either direction.
        const BOOL ok = pipe == kPipeOut
                            ? WinUsb_WritePipe(interface(), pipes.out, data, size, &moved, nullptr)
                            : WinUsb_ReadPipe(interface(), pipes.in, data, size, &moved, nullptr);
        return outcome(pipe == kPipeOut ? "bulk OUT" : "bulk IN", ok, moved);
    }

    // The handles are public because WinusbDevice fills them in one at a time while opening. Once
    // stored here they belong to the session, so nothing else may close them.
    HANDLE file_ = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE first_ = nullptr;       // WinUsb_Initialize's
    WINUSB_INTERFACE_HANDLE associated_ = nullptr;  // another interface, when configured

    // Transfers and pipe settings have to go through this rather than `first_`, or they would
    // address the wrong interface whenever an associated one was selected.
    WINUSB_INTERFACE_HANDLE interface() const { return associated_ ? associated_ : first_; }

private:
    Transfer outcome(const char *what, BOOL ok, ULONG moved) {
        if (ok) return {moved, {}};
        // Read before anything else, because a later Windows call could overwrite the error of the
        // transfer that just failed.
        const DWORD error = GetLastError();
        const ErrorName *name = known(error);
        if (name && name->gone) gone = true;
        return {moved, std::string(what) + " failed (" + errorText(error) + ")"};
    }
};

// One device interface found by a scan, known by its path alone. Nothing is opened until open is
// called, and the serial number comes from the path text.
class WinusbDevice final : public Device {
public:
    // `text_` is converted from the member `path_`, not from the moved-from parameter, so `path_`
    // has to stay declared before `text_`.
    WinusbDevice(std::wstring path, const Settings &settings)
        : path_(std::move(path)), text_(narrow(path_)), settings_(settings) {}

    // The path is the device's identity here, compared exactly, with no folding of case.
    bool sameAs(const Device &other) const override {
        const auto *device = dynamic_cast<const WinusbDevice *>(&other);
        return device && device->path_ == path_;
    }
    PortPath place() const override { return {}; }  // WinUSB gives no port path
    std::string where() const override { return text_; }
    std::optional<std::string> serial() const override { return parseDevicePath(text_).serial; }
    const std::wstring &path() const { return path_; }

    // The session is created first and receives each handle as it is obtained, so a return of null
    // at any later step lets its destructor free whatever was opened. `status` gets the reason for
    // a refusal or, on success, the interface and pipes in use.
    std::shared_ptr<Session> open(int unit, std::string &status) override {
        const std::string at = "unit " + std::to_string(unit) + " at " + text_;
        auto session = std::make_shared<WinusbSession>();
        // WinUSB requires FILE_FLAG_OVERLAPPED on the handle given to WinUsb_Initialize, although
        // the transfers here all wait for completion.
        session->file_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        if (session->file_ == INVALID_HANDLE_VALUE) {
            status = openFailure(at, GetLastError());
            return nullptr;
        }
        if (!WinUsb_Initialize(session->file_, &session->first_)) {
            // Keeps the destructor from freeing an interface handle that was never initialised.
            session->first_ = nullptr;
            status = failure(at, "WinUsb_Initialize", GetLastError());
            return nullptr;
        }
        UCHAR altIndex = 0;
        USB_INTERFACE_DESCRIPTOR setting{};
        // The order matters: findSetting queries the interface that selectInterface has just
        // chosen. A failure of either gives the same message.
        if (!selectInterface(*session) || !findSetting(*session, altIndex, setting)) {
            status = "device refused: " + at + ": it has no interface " +
                     std::to_string(settings_.interfaceNumber) + " with alternate setting " +
                     std::to_string(settings_.altsetting);
            return nullptr;
        }
        // The endpoints are read by setting index, which works before that setting is selected, so
        // a device without fitting pipes is refused with its alternate setting unchanged.
        session->pipes = choosePipes(endpointsOf(*session, altIndex, setting), settings_);
        if (!session->pipes.misfit.empty()) {
            status = "device refused: " + at + ": " + session->pipes.misfit;
            return nullptr;
        }
        // This call takes the bAlternateSetting number, not the index found above. For setting 0
        // it is skipped, as an interface starts there.
        if (settings_.altsetting != 0 &&
            !WinUsb_SetCurrentAlternateSetting(session->interface(), settings_.altsetting)) {
            status = failure(at, "selecting the alternate setting", GetLastError());
            return nullptr;
        }
        // Comes after the alternate setting is selected, because pipe policies apply to the
        // endpoints of the setting in use.
        if (!setTimeouts(*session)) {
            status = failure(at, "setting the transfer timeout", GetLastError());
            return nullptr;
        }
        session->highSpeed = highSpeed(*session);
        status = at + ": interface " + std::to_string(settings_.interfaceNumber) + " altsetting " +
                 std::to_string(settings_.altsetting) + ", pipe 0 OUT " + hex2(session->pipes.out) +
                 ", pipe 1 IN " + hex2(session->pipes.in);
        return session;
    }

private:
    static std::string failure(const std::string &at, const char *what, DWORD error) {
        return at + ": " + what + " failed (" + errorText(error) + ")";
    }

    // WinUSB lets one program at a time open a device: a second open is
    // refused as access denied.
    static std::string openFailure(const std::string &at, DWORD error) {
        // A sharing violation is reported the same way as access denied, as both mean that the
        // device is held elsewhere. Other errors go through the general message.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return "unit in use by another program (" + at + ": access denied, " +
                   errorText(error) + ")";
        return failure(at, "opening", error);
    }

    // Reading index 0 is enough, since all alternate settings of an interface share its number.
    // `number` is written only on success.
    static bool interfaceNumberOf(WINUSB_INTERFACE_HANDLE handle, UCHAR &number) {
        USB_INTERFACE_DESCRIPTOR descriptor{};
        if (!WinUsb_QueryInterfaceSettings(handle, 0, &descriptor)) return false;
        number = descriptor.bInterfaceNumber;
        return true;
    }

    // The configured interface: WinUsb_Initialize's first one, or one of
    // those associated with it.
    bool selectInterface(WinusbSession &session) const {
        UCHAR number = 0;
        if (interfaceNumberOf(session.first_, number) && number == settings_.interfaceNumber)
            return true;
        // Index 0 is the first interface after the one from WinUsb_Initialize. On a device with
        // interfaces 0, 1 and 2 and number 2 configured, index 0 yields interface 1, which is
        // freed, and index 1 yields interface 2, which the session keeps. The loop ends with false
        // when Windows has no more to give.
        for (UCHAR index = 0; index < kMostInterfaces; ++index) {
            WINUSB_INTERFACE_HANDLE other = nullptr;
            if (!WinUsb_GetAssociatedInterface(session.first_, index, &other)) return false;
            if (interfaceNumberOf(other, number) && number == settings_.interfaceNumber) {
                session.associated_ = other;
                return true;
            }
            // Each associated handle has to be freed separately, so one that does not match is
            // released before the next is requested.
            WinUsb_Free(other);
        }
        return false;
    }

    // The index of the configured alternate setting among the interface's.
    bool findSetting(const WinusbSession &session, UCHAR &index,
                     USB_INTERFACE_DESCRIPTOR &setting) const {
        // The counter is wider than UCHAR because a UCHAR would wrap from 255 to 0 and never pass
        // 0xFF. Index and setting number can differ, so `index` is returned for later queries
        // while the match is made on bAlternateSetting.
        for (unsigned i = 0; i <= 0xFF; ++i) {
            index = static_cast<UCHAR>(i);
            if (!WinUsb_QueryInterfaceSettings(session.interface(), index, &setting)) return false;
            if (setting.bAlternateSetting == settings_.altsetting) return true;
        }
        return false;
    }

    static std::vector<Endpoint> endpointsOf(const WinusbSession &session, UCHAR altIndex,
                                             const USB_INTERFACE_DESCRIPTOR &setting) {
        std::vector<Endpoint> endpoints;
        for (UCHAR pipe = 0; pipe < setting.bNumEndpoints; ++pipe) {
            WINUSB_PIPE_INFORMATION info{};
            // A failed query ends the list early; choosePipes then judges the endpoints read so
            // far.
            if (!WinUsb_QueryPipe(session.interface(), altIndex, pipe, &info)) break;
            endpoints.push_back(
                {info.PipeId, info.PipeType == UsbdPipeTypeBulk, info.MaximumPacketSize});
        }
        return endpoints;
    }

    // timeout= for the control pipe and both bulk pipes; 0 waits forever, as
    // it does for WinUSB.
    bool setTimeouts(const WinusbSession &session) const {
        // Stops at the first pipe that refuses the timeout, and open then gives up the device
        // rather than run with limits that differ between pipes.
        for (const UCHAR pipe : {kControlPipe, session.pipes.out, session.pipes.in}) {
            ULONG ms = settings_.timeoutMs;
            if (!WinUsb_SetPipePolicy(session.interface(), pipe, PIPE_TRANSFER_TIMEOUT, sizeof ms,
                                      &ms))
                return false;
        }
        return true;
    }

    // Speed belongs to the whole device, so the query goes to `first_` even when an associated
    // interface is in use. A failed query counts as not high speed.
    static bool highSpeed(const WinusbSession &session) {
        UCHAR speed = 0;
        ULONG length = sizeof speed;
        return WinUsb_QueryDeviceInformation(session.first_, DEVICE_SPEED, &length, &speed) &&
               speed >= HighSpeed;
    }

    // Windows calls and comparisons use this wide form; `text_` is its UTF-8 copy for messages and
    // parsing.
    std::wstring path_;
    std::string text_;
    const Settings &settings_;  // the driver's, which outlives its devices
};

// Finds devices through the binding's GUID. It holds no library context, so opening and closing
// units is all that needs care at shutdown.
class WinusbDriver final : public UnitTableDriver {
public:
    WinusbDriver(const Settings &settings, const GUID &guid)
        : UnitTableDriver(settings), guid_(guid) {}
    ~WinusbDriver() override { closeAll(); }
    WinusbDriver(const WinusbDriver &) = delete;
    WinusbDriver &operator=(const WinusbDriver &) = delete;

private:
    // WinUSB and SetupDi need no initialisation, so starting cannot fail; problems show up in scan
    // or open.
    bool start(std::string &) override { return true; }

    Scan scan() override {
        Scan found;
        // DIGCF_PRESENT leaves out devices that Windows remembers but that are not plugged in.
        const HDEVINFO list =
            SetupDiGetClassDevsW(&guid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (list == INVALID_HANDLE_VALUE) {
            found.failure = "cannot list the devices of " + settings().guid + " (" +
                            errorText(GetLastError()) + ")";
            return found;
        }
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA interfaceData{};
            // SetupDi rejects the structure unless its size is filled in before the call.
            interfaceData.cbSize = sizeof interfaceData;
            // Enumeration ends at the first index Windows refuses, normally the one past the last
            // device.
            if (!SetupDiEnumDeviceInterfaces(list, nullptr, &guid_, index, &interfaceData)) break;
            const std::wstring path = pathOf(list, interfaceData);
            // An interface whose path cannot be read is skipped, so one bad entry does not hide
            // the others.
            if (path.empty() || !wanted(path)) continue;
            found.present.push_back(std::make_unique<WinusbDevice>(path, settings()));
        }
        SetupDiDestroyDeviceInfoList(list);
        // Sorted by path because place() is empty for every WinUSB device. The casts hold because
        // this scan puts nothing but WinusbDevice objects in the list.
        std::sort(found.present.begin(), found.present.end(), [](const auto &a, const auto &b) {
            return static_cast<const WinusbDevice &>(*a).path() <
                   static_cast<const WinusbDevice &>(*b).path();
        });
        return found;
    }

    // With ids=, only the devices of those identities; without, every
    // device of the binding.
    bool wanted(const std::wstring &path) const {
        if (settings().ids.empty()) return true;
        // When ids= is given, a path without a readable vendor and product is dropped, since it
        // cannot be shown to match.
        const std::optional<Identity> identity = parseDevicePath(narrow(path)).identity;
        return identity && std::find(settings().ids.begin(), settings().ids.end(), *identity) !=
                               settings().ids.end();
    }

    // Asks twice: the first call has no buffer and is expected to fail, but it reports the bytes
    // needed. The buffer is then rounded up to whole DWORDs, so 170 bytes become 43 elements, or
    // 172 bytes.
    static std::wstring pathOf(HDEVINFO list, SP_DEVICE_INTERFACE_DATA &interfaceData) {
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, nullptr, 0, &needed, nullptr);
        // `needed` stays 0 when the first call gives no size; anything below the fixed part of the
        // structure could not hold a path.
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
        // DWORD elements: the detail structure's alignment.
        std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(buffer.data());
        // This is the size of the fixed structure, not of the buffer; Windows uses it to check the
        // layout and fails the call on another value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, detail, needed, nullptr,
                                              nullptr))
            return {};
        // The path is copied into the returned string before `buffer`, which `detail` points into,
        // is destroyed.
        return detail->DevicePath;
    }

    GUID guid_;
};

// Serial numbers compare regardless of case: Windows may give a device's
// path, and the serial in it, in lower case.
Settings withCaselessSerials(Settings settings) {
    // Devices report their serial through parseDevicePath, which lowers it, so a pin written as
    // "SN12AB" has to become "sn12ab" to be found. Pins without a serial are left alone.
    for (Pin &pin : settings.pins)
        if (pin.serial) pin.serial = lowerCase(*pin.serial);
    return settings;
}

}  // namespace

// Refuses unsuitable settings before any device is looked for. A null result comes with its reason
// in `why`.
std::unique_ptr<Driver> makeDriver(const Settings &settings, std::string &why) {
    if (const std::optional<std::string> refusal = refusalFor(settings, Backend::Winusb)) {
        why = *refusal;
        return nullptr;
    }
    // Parsed once here, so the driver holds a valid GUID for its whole life and scan does not have
    // to deal with bad text. A last group of 11 digits instead of 12, for example, is refused.
    const std::optional<GuidFields> guid = parseGuid(settings.guid);
    if (!guid) {
        why = "bad value '" + settings.guid + "' for guid";
        return nullptr;
    }
    return std::make_unique<WinusbDriver>(withCaselessSerials(settings), windowsGuid(*guid));
}

}  // namespace scope::usb
