// A whole flash image written and read back over libusb on the fake USB bus,
// with the session kept open between exports (linger=1) and without: the
// unit's chunk counter lands the 8192 chunks in order either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scope/records.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/usb/bus/usb_scope.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 0;
constexpr uint32_t kChunkSize = 64;

// Every chunk starts with its own index, so a chunk landing out of place shows.
std::vector<uint8_t> numberedImage() {
    std::vector<uint8_t> image(SCOPE_FLASH_SIZE);
    for (uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    for (uint32_t chunk = 0; chunk < image.size() / kChunkSize; ++chunk) {
        image[chunk * kChunkSize] = static_cast<uint8_t>(chunk & 0xFF);
        image[chunk * kChunkSize + 1] = static_cast<uint8_t>(chunk >> 8);
    }
    return image;
}

// Each direction takes 8192 control transfers, seconds on this bus, so the
// image makes one round trip only: written through a table that opens and
// closes the session with each export, read back through one that keeps it
// open afterwards (linger=1). The device sees no sessions either way.
TEST(UsbFlash, AWholeImageWrittenWithoutLingerAndReadWithItComesBackInOrder) {
    if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    simtest::SimScope scope;
    scopesimLogSetCapacity(scope.sim(), 0);
    FakeUsbBus bus(scope.sim());
    bus.plug(kUnit);
    const std::vector<uint8_t> image = numberedImage();
    {
        AttachedUsb usb(scope.sim(), fakeIds());
        ASSERT_TRUE(usb.attached()) << usb.message();
        EXPECT_NE(dsoWriteFlash(kUnit, image.data()), 0u);
    }
    std::vector<uint8_t> stored(SCOPE_FLASH_SIZE);
    ASSERT_EQ(scopesimGetFlash(scope.sim(), kUnit, stored.data(), SCOPE_FLASH_SIZE), 1);
    EXPECT_TRUE(stored == image) << "the unit's chunk counter placed the written chunks";

    std::vector<uint8_t> readBack(SCOPE_FLASH_SIZE, 0);
    {
        AttachedUsb usb(scope.sim(), fakeIds() + " linger=1");
        ASSERT_TRUE(usb.attached()) << usb.message();
        EXPECT_NE(dsoReadFlash(kUnit, readBack.data()), 0u);
    }
    EXPECT_TRUE(readBack == image);
    EXPECT_EQ(bus.unknownRequests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace scope::test
