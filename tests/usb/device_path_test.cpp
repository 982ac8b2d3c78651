// What the WinUSB backend reads from text: the binding's GUID, and the
// identity and serial number in a device-interface path.
#include <gtest/gtest.h>

#include <string>

#include "usb/device_path.h"

namespace scope::test {
namespace {

using usb::GuidFields;
using usb::parseDevicePath;
using usb::parseGuid;

TEST(DevicePath, GuidFieldsInWindowsLayout) {
    const auto guid = parseGuid("{0123abcd-EF01-2345-6789-abCDef012345}");
    ASSERT_TRUE(guid);
    const GuidFields expected{
        0x0123ABCDu, 0xEF01, 0x2345, {0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}};
    EXPECT_EQ(*guid, expected);
}

TEST(DevicePath, MalformedGuidsAreRefused) {
    for (const char *text :
         {"", "{}", "0123abcd-ef01-2345-6789-abcdef012345", "{0123abcd-ef01-2345-6789-abcdef01234}",
          "{0123abcd-ef01-2345-6789-abcdef0123456}", "{0123abcd-ef01-2345-6789-abcdef01234g}",
          "{0123abcd+ef01-2345-6789-abcdef012345}", "{0123abc-def01-2345-6789-abcdef012345}",
          "{-123abcd-ef01-2345-6789-abcdef012345}"})
        EXPECT_FALSE(parseGuid(text)) << text;
}

TEST(DevicePath, IdentityAndSerial) {
    struct Case {
        const char *path;
        bool identified;
        uint16_t vendor, product;
        const char *serial;
    };
    const Case cases[] = {
        // A device with a serial number: the instance part is the serial.
        {"\\\\?\\usb#vid_f055&pid_00a1#SN-0042X#{0123abcd-ef01-2345-6789-abcdef012345}", true,
         0xF055, 0x00A1, "sn-0042x"},
        {"\\\\?\\USB#VID_F055&PID_00A1#Sn0042#{0123ABCD-EF01-2345-6789-ABCDEF012345}", true, 0xF055,
         0x00A1, "sn0042"},
        // Without one, Windows makes the instance part, with '&' in it.
        {"\\\\?\\usb#vid_f055&pid_00a1#5&1a2b3c4d&0&2#{0123abcd-ef01-2345-6789-abcdef012345}", true,
         0xF055, 0x00A1, ""},
        // One interface of a composite device: the instance is the parent's making.
        {"\\\\?\\usb#vid_f055&pid_00a1&mi_01#7&c0ffee&0&0001#{0123abcd-ef01-2345-6789-"
         "abcdef012345}",
         true, 0xF055, 0x00A1, ""},
        {"\\\\?\\usb#vid_f055&pid_00a1&mi_01#ABC#{0123abcd-ef01-2345-6789-abcdef012345}", true,
         0xF055, 0x00A1, ""},
        // Not a USB device path, or one whose identity is not four hex digits.
        {"\\\\?\\hid#vid_f055&pid_00a1#ABC#{0123abcd-ef01-2345-6789-abcdef012345}", false, 0, 0,
         ""},
        {"\\\\?\\usb#vid_f05&pid_00a1#ABC#{0123abcd-ef01-2345-6789-abcdef012345}", false, 0, 0, ""},
        {"\\\\?\\usb#vid_f055&pid_00g1#ABC#{0123abcd-ef01-2345-6789-abcdef012345}", false, 0, 0,
         ""},
        {"\\\\?\\usb#pid_00a1&vid_f055#ABC#{0123abcd-ef01-2345-6789-abcdef012345}", false, 0, 0,
         ""},
        {"\\\\?\\usb#vid_f055&pid_00a1", true, 0xF055, 0x00A1, ""},
        {"", false, 0, 0, ""},
    };
    for (const Case &c : cases) {
        const auto parts = parseDevicePath(c.path);
        ASSERT_EQ(parts.identity.has_value(), c.identified) << c.path;
        if (c.identified) {
            EXPECT_EQ(parts.identity->vendor, c.vendor) << c.path;
            EXPECT_EQ(parts.identity->product, c.product) << c.path;
        }
        EXPECT_EQ(parts.serial, c.serial) << c.path;
    }
}

}  // namespace
}  // namespace scope::test
