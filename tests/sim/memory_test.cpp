// The memory records and the flash image round-trip through scopelink, and
// land in the simulated memory where the simulator shows them.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

TEST(MemoryRecords, FactoryLevelTableReadsAsTheSimulatorHoldsIt) {
    SimScope scope;
    std::array<uint16_t, 44> factory{};
    scopesimFactoryLevelTable(factory.data());
    EXPECT_EQ(scope.levels(), factory);
    EXPECT_EQ(factory[40], 10000);
    EXPECT_EQ(factory[41], 10000);
    EXPECT_EQ(factory[36], factory[38]);
    EXPECT_EQ(factory[37], factory[39]);
    EXPECT_EQ(factory[36], factory[42]);
    EXPECT_EQ(factory[37], factory[43]);
}

TEST(MemoryRecords, LevelTableRoundTripsHighByteFirst) {
    SimScope scope;
    std::array<uint16_t, 44> table{};
    std::iota(table.begin(), table.end(), uint16_t{0x0150});
    std::array<uint16_t, 88> bytes{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        bytes[2 * i] = table[i] >> 8;
        bytes[2 * i + 1] = table[i] & 0xFF;
    }
    EXPECT_EQ(dsoSetChannelLevel(0, bytes.data(), 88), 1);
    EXPECT_EQ(scope.levels(), table);
    std::array<uint16_t, 44> held{};
    scopesimGetLevelTable(scope.sim(), 0, held.data());
    EXPECT_EQ(held, table);
}

TEST(MemoryRecords, DeviceAddressAndCalibrationBytesRoundTrip) {
    SimScope scope;
    uint16_t first = 0, second = 0;
    ASSERT_EQ(dsoGetCalData(0, &first, &second), 1);
    EXPECT_EQ(first, 255);  // unwritten
    EXPECT_EQ(second, 255);
    EXPECT_EQ(dsoSetCalData(0, 0x107, 14), 1);
    ASSERT_EQ(dsoGetCalData(0, &first, &second), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 14);

    EXPECT_EQ(dsoSetDeviceID(0, 0x1234), 1u);
    uint16_t address = 0;
    EXPECT_EQ(dsoGetDeviceAddress(0, &address), 1);
    EXPECT_EQ(address, 0x34);
    const uint16_t next = 0x5A56;
    EXPECT_EQ(dsoSetDeviceAddress(0, &next), 1);
    uint16_t id = 0;
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    EXPECT_EQ(id, 0x56);
    uint8_t held = 0;
    scopesimGetDeviceAddress(scope.sim(), 0, &held);
    EXPECT_EQ(held, 0x56);
    // The level table is a record of its own: the address write left it.
    std::array<uint16_t, 44> factory{};
    scopesimFactoryLevelTable(factory.data());
    EXPECT_EQ(scope.levels(), factory);
}

std::vector<uint8_t> flashPattern() {
    std::vector<uint8_t> image(SCOPESIM_FLASH_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>((i / 64) * 7 + i % 64);  // chunk and offset both show
    }
    return image;
}

TEST(Flash, ImageRoundTripsChunkByChunkInOrder) {
    SimScope scope;
    const std::vector<uint8_t> image = flashPattern();
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);
    std::vector<uint8_t> held(SCOPESIM_FLASH_SIZE);
    scopesimGetFlash(scope.sim(), 0, held.data(), SCOPESIM_FLASH_SIZE);
    EXPECT_EQ(held, image);

    std::vector<uint8_t> back(SCOPESIM_FLASH_SIZE, 0);
    EXPECT_EQ(dsoReadFlash(0, back.data()), 1u);
    EXPECT_EQ(back, image);
    EXPECT_EQ(scopesimOpenHandles(scope.sim()), 0u);
}

TEST(Flash, AFailedChunkKeepsTheOthersInPlace) {
    SimScope scope;
    const std::vector<uint8_t> image = flashPattern();
    scopesimFailControls(scope.sim(), 0, SCOPE_IOCTL_VENDOR_REQUEST, 100, 1);
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);  // only the last chunk counts
    std::vector<uint8_t> held(SCOPESIM_FLASH_SIZE);
    scopesimGetFlash(scope.sim(), 0, held.data(), SCOPESIM_FLASH_SIZE);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const bool lost = i / 64 == 100;
        ASSERT_EQ(held[i], lost ? 0xFF : image[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace scope::simtest
