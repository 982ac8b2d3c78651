// The memory records and the flash image round-trip through scopelink, and
// land in the simulated memory where the simulator shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Writes and reads the level table, the small address and calibration records and the flash image
// through the dso calls, and compares them with what the simulator holds. Looking at the simulated
// memory directly matters, because a write and a read that shared the same mistake would still
// round-trip. The flash tests rest on the unit's chunk counter: a request carries no chunk number,
// so where a chunk lands depends on the requests before it.
TEST(MemoryRecords, FactoryLevelTableReadsAsTheSimulatorHoldsIt) {
    SimScope scope;
    std::array<uint16_t, 44> factory{};
    scopesimFactoryLevelTable(factory.data());
    EXPECT_EQ(scope.levels(), factory);
    EXPECT_EQ(factory[40], 10000);
    EXPECT_EQ(factory[41], 10000);
    // Entries 36, 38 and 42 hold one value in common, and so do 37, 39 and 43.
    EXPECT_EQ(factory[36], factory[38]);
    EXPECT_EQ(factory[37], factory[39]);
    EXPECT_EQ(factory[36], factory[42]);
    EXPECT_EQ(factory[37], factory[43]);
}

TEST(MemoryRecords, LevelTableRoundTripsHighByteFirst) {
    SimScope scope;
    std::array<uint16_t, 44> table{};
    std::iota(table.begin(), table.end(), uint16_t{0x0150});
    // Each 16-bit element carries a single byte, so 44 levels take 88 elements. The first level,
    // 0x0150, goes out as 0x01 and then 0x50; the two halves differ in every entry, so swapped
    // bytes would show.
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
    // Only the low byte of a value is kept: 0x107 reads back as 7.
    EXPECT_EQ(dsoSetCalData(0, 0x107, 14), 1);
    ASSERT_EQ(dsoGetCalData(0, &first, &second), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 14);

    // The device ID and the device address are two ways to the same stored byte. It is written
    // here as an ID and read as an address, then the other way round, and each time only the low
    // byte survives.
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

constexpr uint32_t kChunk = 64;
// The image holds 8192 chunks, more than one byte can number, so the pattern below spends two
// bytes on the chunk number.
constexpr uint32_t kChunks = SCOPESIM_FLASH_SIZE / kChunk;

// Each chunk starts with its own number, so any misplaced chunk shows.
std::vector<uint8_t> flashPattern() {
    std::vector<uint8_t> image(SCOPESIM_FLASH_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t chunk = i / kChunk, offset = i % kChunk;
        // Chunk 300 starts with 0x2C and 0x01, and its third byte is 300 * 7 + 2 = 2102, cut to
        // 0x36.
        image[i] = static_cast<uint8_t>(offset == 0   ? chunk
                                        : offset == 1 ? chunk >> 8
                                                      : chunk * 7 + offset);
    }
    return image;
}

// Takes the image straight from the simulator, which leaves the chunk counter out of the
// comparison.
std::vector<uint8_t> flashHeld(ScopeSim *sim) {
    std::vector<uint8_t> held(SCOPESIM_FLASH_SIZE);
    scopesimGetFlash(sim, 0, held.data(), SCOPESIM_FLASH_SIZE);
    return held;
}

// The image as a transfer starting at chunk `first` meets it: chunk j of the
// result is chunk (first + j) mod 8192 of `image`.
std::vector<uint8_t> fromChunk(const std::vector<uint8_t> &image, uint32_t first) {
    std::vector<uint8_t> turned(image.size());
    // The remainder is taken before multiplying, so the split stays inside the image: chunk 100
    // gives byte 6400, and 8192 gives 0 again.
    const auto split = static_cast<std::ptrdiff_t>(first % kChunks * kChunk);
    std::rotate_copy(image.begin(), image.begin() + split, image.end(), turned.begin());
    return turned;
}

// Another program's handle on unit 0, sending flash chunk requests straight
// to the simulator's table.
class OtherHandle {
public:
    explicit OtherHandle(ScopeSim *sim)
        : table_(*scopesimDriver(sim)), handle_(table_.open(table_.context, "\\\\.\\ORVEX-0")) {}
    ~OtherHandle() { table_.close(table_.context, handle_); }
    // A copy would close the same handle a second time.
    OtherHandle(const OtherHandle &) = delete;
    OtherHandle &operator=(const OtherHandle &) = delete;

    bool opened() const { return handle_ != nullptr; }
    // Returns nothing because ASSERT_EQ needs a void function; a failure ends this call but not
    // the calling test.
    void send(bool read, uint32_t chunks) {
        const uint8_t direction = read ? 1 : 0, request = read ? 0xF1 : 0xF0;
        // The same block goes out for each chunk. It names the direction and the request but no
        // position, so the unit's own counter decides where the data goes.
        const uint8_t block[10] = {direction, 2, 0, 0, request, 0, 0x00, 0x1E, 0, 0};
        std::array<uint8_t, kChunk> data{};
        // Writes leave this filler in the flash, so the image held after them is no longer the
        // pattern.
        data.fill(0xA5);
        for (uint32_t i = 0; i < chunks; ++i) {
            uint32_t returned = 0;
            ASSERT_EQ(table_.control(table_.context, handle_, SCOPE_IOCTL_VENDOR_REQUEST, block,
                                     sizeof block, data.data(), kChunk, &returned),
                      1);
        }
    }

private:
    const ScopeDriver &table_;
    void *handle_;
};

// A power cycle ignores the chunk count paired with it.
enum class Step { Read, Write, PowerCycle };

struct CounterCase {
    const char *name;
    std::vector<std::pair<Step, uint32_t>> before;  // step and its chunk count
    bool exportReads;                               // dsoReadFlash, else dsoWriteFlash
    uint32_t firstChunk;                            // where the export's chunk 0 lands
};

// The expected start follows three rules. The counter wraps after 8192 chunks, so 8197 reads leave
// it at 5. A change of direction starts it again at 0, whatever the earlier direction had reached.
// Unplugging and plugging in again also puts it back to 0.
const CounterCase kCounterCases[] = {
    {"read on a fresh unit", {}, true, 0},
    {"write on a fresh unit", {}, false, 0},
    {"read after another handle read 100 chunks", {{Step::Read, 100}}, true, 100},
    {"write after another handle wrote 100 chunks", {{Step::Write, 100}}, false, 100},
    {"read after whole images were read", {{Step::Read, 2 * kChunks}}, true, 0},
    {"read after a read that wrapped", {{Step::Read, kChunks + 5}}, true, 5},
    {"write after writes that wrapped", {{Step::Write, kChunks + 7}}, false, 7},
    {"read after a partial read, then a write", {{Step::Read, 100}, {Step::Write, 3}}, true, 0},
    {"write after a partial write, then a read", {{Step::Write, 100}, {Step::Read, 3}}, false, 0},
    {"read after a partial read and a power cycle",
     {{Step::Read, 100}, {Step::PowerCycle, 0}},
     true,
     0},
    {"write after a partial write and a power cycle",
     {{Step::Write, 100}, {Step::PowerCycle, 0}},
     false,
     0},
};

// The unit keeps one chunk counter whatever handle the requests come on: a
// whole-image export lands where the requests before it left the counter.
TEST(Flash, AnExportStartsWhereTheUnitsChunkCounterStands) {
    for (const CounterCase &c : kCounterCases) {
        SCOPED_TRACE(c.name);
        SimScope scope;
        const std::vector<uint8_t> image = flashPattern();
        scopesimSetFlash(scope.sim(), 0, image.data(), SCOPESIM_FLASH_SIZE);
        // Declared after the scope, so the handles are closed while the simulator still exists.
        std::vector<std::unique_ptr<OtherHandle>> others;  // open until the export is done
        for (const auto &[step, chunks] : c.before) {
            if (step == Step::PowerCycle) {
                scopesimPlug(scope.sim(), 0, 0);
                scopesimPlug(scope.sim(), 0, 1);
                continue;
            }
            others.push_back(std::make_unique<OtherHandle>(scope.sim()));
            ASSERT_TRUE(others.back()->opened());
            others.back()->send(step == Step::Read, chunks);
        }
        // Taken after the steps above, because their writes have changed the flash.
        const std::vector<uint8_t> before = flashHeld(scope.sim());
        if (c.exportReads) {
            std::vector<uint8_t> back(SCOPESIM_FLASH_SIZE, 0);
            EXPECT_EQ(dsoReadFlash(0, back.data()), 1u);
            // Entry 0 of the buffer comes from the chunk where the counter stood, so the buffer is
            // the held image turned by that many chunks.
            EXPECT_TRUE(back == fromChunk(before, c.firstChunk));
        } else {
            EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);
            // Here the flash holds the turned image, so reading it from the same starting chunk
            // must give back the original.
            EXPECT_TRUE(fromChunk(flashHeld(scope.sim()), c.firstChunk) == image);
        }
    }
}

TEST(Flash, ImageRoundTripsChunkByChunkInOrder) {
    SimScope scope;
    const std::vector<uint8_t> image = flashPattern();
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);
    std::vector<uint8_t> held(SCOPESIM_FLASH_SIZE);
    scopesimGetFlash(scope.sim(), 0, held.data(), SCOPESIM_FLASH_SIZE);
    // Checked before the read, so that chunks written and read in the same wrong order cannot
    // pass.
    EXPECT_EQ(held, image);

    std::vector<uint8_t> back(SCOPESIM_FLASH_SIZE, 0);
    EXPECT_EQ(dsoReadFlash(0, back.data()), 1u);
    EXPECT_EQ(back, image);
    EXPECT_EQ(scopesimOpenHandles(scope.sim()), 0u);
}

TEST(Flash, AFailedChunkKeepsTheOthersInPlace) {
    SimScope scope;
    const std::vector<uint8_t> image = flashPattern();
    // Lets 100 requests through and fails the next, which is chunk 100, bytes 6400 to 6463.
    scopesimFailControls(scope.sim(), 0, SCOPE_IOCTL_VENDOR_REQUEST, 100, 1);
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);  // only the last chunk counts
    std::vector<uint8_t> held(SCOPESIM_FLASH_SIZE);
    scopesimGetFlash(scope.sim(), 0, held.data(), SCOPESIM_FLASH_SIZE);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const bool lost = i / 64 == 100;
        // The lost chunk still reads as unwritten flash, 0xFF, and chunk 101 onwards must not have
        // moved down into the gap.
        ASSERT_EQ(held[i], lost ? 0xFF : image[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace scope::simtest
