// scopeusb.dll's WinUSB table on a machine with no device bound under its
// GUID (Wine has none):
// - settings it cannot serve give no table and one line naming why;
// - attached with scopelinkSetDriver, the exports find no unit and fail
//   cleanly, and the table's status says "no matching device";
// - after a batch of requests to warm up, another batch leaves no handle and
//   no heap memory behind;
// - it detaches and releases, after which its status is empty.
// Exits non-zero, naming every failed check.
#include <cstdio>
#include <string>

#include "check.h"
#include "process_counts.h"
#include "scope/scopelink.h"
#include "scope/usb.h"

namespace {

using scope::wintest::check;

// A made-up GUID: no binding carries it.
constexpr char kSettings[] = "winusb=1 guid={5C0BE5B0-0000-4000-8000-00000000F055} debug=0";

std::string statusOf(const ScopeDriver *driver) {
    char text[512] = {};
    scopeusbStatus(driver, text, sizeof text);
    return text;
}

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

void checkRefusedSettings() {
    struct Case {
        const char *settings;
        const char *reason;
    };
    const Case cases[] = {
        {"winusb=1", "winusb=1 needs guid"},
        {"winusb=1 guid={5C0BE5B0-0000-4000-8000-00000000F05}", "for guid"},
        {"ids=f055:0001", "WinUSB only"},
        {"winusb=1 guid={5C0BE5B0-0000-4000-8000-00000000F055} unit1=1-2", "unit1=serial:TEXT"},
    };
    for (const Case &c : cases) {
        char message[256] = "untouched";
        const ScopeDriver *driver = scopeusbDriver(c.settings, message, sizeof message);
        char what[512];
        std::snprintf(what, sizeof what, "'%s' is refused with '%s' (message: %s)", c.settings,
                      c.reason, message);
        check(driver == nullptr && contains(message, c.reason) && !contains(message, "\n"), what);
    }
}

// One request of each kind the exports make when no unit opens.
bool requestsFail() {
    bool failed = dsoSearchDevice(0) == 0;
    failed &= dsoGetFPGAVersion(0) == 0;
    uint16_t levels[16] = {};
    failed &= dsoGetChannelLevel(0, levels, 16) == 0;
    return failed;
}

constexpr int kBatch = 100;

bool batchFails() {
    bool failed = true;
    for (int i = 0; i < kBatch; ++i) failed &= requestsFail();
    return failed;
}

void checkNoDeviceAndNoLeak(const ScopeDriver *usb) {
    scopelinkSetDriver(usb);
    bool none = true;
    for (uint32_t unit = 0; unit < 4; ++unit) none &= dsoSearchDevice(unit) == 0;
    check(none, "no unit is found");
    const std::string status = statusOf(usb);
    std::printf("status: %s\n", status.c_str());
    check(contains(status, "no matching device"), "the status says no matching device");

    const bool warmUpFailed = batchFails();
    const long handlesBefore = handleCount();
    const size_t heapBefore = heapBytesInUse();
    const bool batchFailed = batchFails();
    const long handlesAfter = handleCount();
    const size_t heapAfter = heapBytesInUse();
    check(warmUpFailed && batchFailed, "every request fails cleanly");
    std::printf("handles (%s): %ld before, %ld after %d requests\n", handleCountSource,
                handlesBefore, handlesAfter, 3 * kBatch);
    check(handlesBefore > 0, "the handle count can be read");
    check(handlesAfter <= handlesBefore, "the requests leave no handle behind");
    std::printf("heap bytes in use: %zu before, %zu after\n", heapBefore, heapAfter);
    check(heapAfter <= heapBefore, "the requests leave no heap memory behind");
    scopelinkSetDriver(nullptr);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    checkRefusedSettings();
    char message[256] = "untouched";
    const ScopeDriver *usb = scopeusbDriver(kSettings, message, sizeof message);
    if (!check(usb != nullptr, "the WinUSB settings give a table")) {
        std::printf("message: %s\n", message);
        return scope::wintest::finish("winusb_no_device");
    }
    check(std::string(message).empty(), "an accepted text leaves the message empty");
    check(usb->sleep == nullptr, "the table has no sleep of its own");
    checkNoDeviceAndNoLeak(usb);
    scopeusbRelease(usb);
    check(statusOf(usb).empty(), "a released table has no status");
    return scope::wintest::finish("winusb_no_device");
}
