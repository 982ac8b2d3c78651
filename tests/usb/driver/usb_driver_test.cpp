// The USB driver table through the C API of libscopeusb, on a machine with no
// matching device: refused settings, the search finding nothing and saying
// why, and the release of a table that opened USB.
#include <gtest/gtest.h>

#include <cstdlib>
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

// The export hands out the text whole or not at all.
TEST(UsbDriver, LoadedSettingsFitTheirBufferOrAreRefused) {
    const char *saved = std::getenv("SCOPE_USB");
    const std::string kept = saved ? saved : "";
    setenv("SCOPE_USB", kFakeIds, 1);
    constexpr uint32_t kFits = sizeof kFakeIds;  // with its terminating zero
    for (const uint32_t size : {kFits, kFits - 1}) {
        char settings[64] = "untouched";
        char source[64] = {};
        const int found = scopeusbLoadSettings(settings, size, source, sizeof source);
        EXPECT_EQ(found, size == kFits ? 1 : 0) << size;
        EXPECT_STREQ(settings, size == kFits ? kFakeIds : "") << size;
        EXPECT_STREQ(source, "SCOPE_USB");
    }
    if (saved)
        setenv("SCOPE_USB", kept.c_str(), 1);
    else
        unsetenv("SCOPE_USB");
}

// Each decision goes to stderr too with debug=1, and only then.
TEST(UsbDriver, DebugWritesTheStatusToStderr) {
    for (const bool debug : {false, true}) {
        const std::string settings = std::string(kFakeIds) + (debug ? " debug=1" : "");
        const ScopeDriver *usb = scopeusbDriver(settings.c_str(), nullptr, 0);
        ASSERT_NE(usb, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(usb->open(usb->context, "\\\\.\\ORVEX-9"), nullptr);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, debug ? "scopeusb: " + statusOf(usb) + "\n" : "") << debug;
        scopeusbRelease(usb);
    }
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
