// The USB driver table through the C API of libscopeusb, on a machine with no
// matching device: refused settings, the search finding nothing and saying
// why, and the release of a table that opened USB.
#include <gtest/gtest.h>

#include <string>

#include "scope/scopelink.h"
#include "scope/usb.h"

namespace scope::test {
namespace {

// A made-up identity that no device carries.
constexpr char kFakeIds[] = "ids=f055:0001";

std::string statusOf(const ScopeDriver *driver) {
    char text[256] = {};
    const uint32_t length = scopeusbStatus(driver, text, sizeof text);
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

TEST(UsbDriver, RefusedSettingsGiveNoTableAndTheReason) {
    struct Case {
        const char *settings;
        const char *reason;
    };
    const Case cases[] = {
        {nullptr, "no settings text"},
        {"ids=f055:0001 speed=fast", "unknown key 'speed'"},
        {"\x01\x02garbage", "is not key=value"},
        {"timeout=-5", "'-5' for timeout"},
        // The Windows backend's keys are understood, and refused here.
        {"winusb=1 guid={01234567-89ab-cdef-0123-456789abcdef}", "Windows"},
    };
    for (const Case &c : cases) {
        char message[256] = "untouched";
        EXPECT_EQ(scopeusbDriver(c.settings, message, sizeof message), nullptr);
        EXPECT_NE(std::string(message).find(c.reason), std::string::npos) << message;
    }
}

TEST(UsbDriver, AMessageIsCutToItsBuffer) {
    char message[8] = {};
    EXPECT_EQ(scopeusbDriver("colour=red", message, sizeof message), nullptr);
    EXPECT_EQ(std::string(message), "unknown");
    EXPECT_EQ(scopeusbDriver("colour=red", nullptr, 0), nullptr);
}

TEST(UsbDriver, ATableHasNoSleepAndStartsWithoutStatus) {
    char message[64] = {};
    const ScopeDriver *usb = scopeusbDriver(kFakeIds, message, sizeof message);
    ASSERT_NE(usb, nullptr) << message;
    EXPECT_STREQ(message, "");
    EXPECT_EQ(usb->sleep, nullptr);
    EXPECT_EQ(statusOf(usb), "");
    scopeusbRelease(usb);
}

TEST(UsbDriver, NoMatchingDeviceFindsNothingAndSaysSo) {
    const ScopeDriver *usb = scopeusbDriver(kFakeIds, nullptr, 0);
    ASSERT_NE(usb, nullptr);
    scopelinkSetDriver(usb);
    for (uint32_t unit = 0; unit < 4; ++unit) EXPECT_EQ(dsoSearchDevice(unit), 0u) << unit;
    scopelinkSetDriver(nullptr);
    EXPECT_NE(statusOf(usb).find("no matching device"), std::string::npos) << statusOf(usb);
    // Its table is released with everything it opened (the sanitize build's
    // leak check sees the rest).
    scopeusbRelease(usb);
}

TEST(UsbDriver, PathsOtherThanAUnitsAreNotOpened) {
    const ScopeDriver *usb = scopeusbDriver(kFakeIds, nullptr, 0);
    ASSERT_NE(usb, nullptr);
    for (const char *path : {"\\\\.\\ORVEX-4", "\\\\.\\ORVEX-", "\\\\.\\ORVEX-01", "ORVEX-0", ""}) {
        EXPECT_EQ(usb->open(usb->context, path), nullptr) << path;
        EXPECT_NE(statusOf(usb).find("no such device path"), std::string::npos) << statusOf(usb);
    }
    EXPECT_EQ(usb->open(usb->context, nullptr), nullptr);
    scopeusbRelease(usb);
}

TEST(UsbDriver, ForeignPointersAreIgnored) {
    ScopeDriver other{};
    char text[16] = "untouched";
    EXPECT_EQ(scopeusbStatus(&other, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(scopeusbStatus(nullptr, nullptr, 0), 0u);
    scopeusbRelease(&other);
    scopeusbRelease(nullptr);
}

}  // namespace
}  // namespace scope::test
