// Reducing a record to the transform's input: block means below 4096 values,
// picked samples from 4096 on, the 16-bit block sum, the doubled 16-bit count
// and the rejected calls, through the export.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scope/scopelink.h"

namespace scope::test {
namespace {

constexpr uint32_t kRecord = 10240;  // the samples the reduction reads
constexpr uint32_t kRoom = 8192 + 16;
constexpr uint16_t kUntouched = 0xBEEF;

// Exactly the samples read, so that a read beyond them shows under ASan.
std::vector<uint16_t> recordOf(uint16_t (*sample)(uint32_t)) {
    std::vector<uint16_t> record(kRecord);
    for (uint32_t i = 0; i < kRecord; ++i) record[i] = sample(i);
    return record;
}

uint16_t indexSample(uint32_t i) { return static_cast<uint16_t>(i); }
uint16_t byteSample(uint32_t i) { return static_cast<uint16_t>((i * 37 + i / 7) % 256); }

uint32_t writtenCount(const std::vector<uint16_t> &destination) {
    uint32_t count = static_cast<uint32_t>(destination.size());
    while (count > 0 && destination[count - 1] == kUntouched) --count;
    return count;
}

struct Picking {
    uint32_t half;
    uint32_t values;
    std::vector<uint16_t> firstIndexes;
};

class PickedSamples : public testing::TestWithParam<Picking> {};

// Each value is record[trunc(k x 10240 / values)], the record holding its
// own indexes.
TEST_P(PickedSamples, TakeEveryIndexAtTheStride) {
    const Picking &picking = GetParam();
    const auto record = recordOf(indexSample);
    std::vector<uint16_t> destination(kRoom, kUntouched);
    ASSERT_EQ(dsoFFTGetSamples(record.data(), picking.half, destination.data()), 1);

    ASSERT_EQ(writtenCount(destination), picking.values);
    for (uint32_t k = 0; k < picking.firstIndexes.size(); ++k)
        EXPECT_EQ(destination[k], picking.firstIndexes[k]) << "value " << k;
    for (uint32_t k = 0; k < picking.values; ++k)
        ASSERT_EQ(destination[k], k * kRecord / picking.values) << "value " << k;
}

INSTANTIATE_TEST_SUITE_P(, PickedSamples,
                         testing::Values(Picking{2048, 4096, {0, 2, 5, 7, 10, 12, 15}},
                                         Picking{3000, 8192, {0, 1, 2, 3, 5, 6, 7, 8, 10}},
                                         Picking{2049, 8192, {0, 1, 2, 3, 5}},
                                         // 2 x 40000 is 14464 as a 16-bit value: still above 4096.
                                         Picking{40000, 8192, {0, 1, 2, 3, 5}}));

struct Averaging {
    uint32_t half;
    uint32_t step;
    uint32_t values;
};

class BlockMeans : public testing::TestWithParam<Averaging> {};

// Truncated means of consecutive blocks of 10240 / 2a samples, each block sum
// taken modulo 65536 (blocks above 257 samples wrap); the samples left over
// after the last whole block write nothing.
TEST_P(BlockMeans, AverageConsecutiveBlocks) {
    const Averaging &averaging = GetParam();
    const auto record = recordOf(byteSample);
    std::vector<uint16_t> destination(kRoom, kUntouched);
    ASSERT_EQ(dsoFFTGetSamples(record.data(), averaging.half, destination.data()), 1);

    ASSERT_EQ(writtenCount(destination), averaging.values);
    for (uint32_t k = 0; k < averaging.values; ++k) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < averaging.step; ++i) sum += record[k * averaging.step + i];
        ASSERT_EQ(destination[k], sum % 65536 / averaging.step) << "value " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(, BlockMeans,
                         testing::Values(Averaging{512, 10, 1024}, Averaging{1024, 5, 2048},
                                         Averaging{64, 80, 128}, Averaging{1, 5120, 2},
                                         // Not powers of two: 10240 / 17 and 10240 / 1706.
                                         Averaging{300, 17, 602}, Averaging{3, 1706, 6},
                                         // 2047 doubles to 4094: blocks of two.
                                         Averaging{2047, 2, 5120},
                                         // The high half of the slot is not read.
                                         Averaging{0x10200, 10, 1024}));

// A block of 512 samples of 200 sums to 102400, 36864 modulo 65536: 72.
TEST(BlockSum, WrapsAt16Bits) {
    const auto record = recordOf([](uint32_t) -> uint16_t { return 200; });
    std::vector<uint16_t> destination(kRoom, kUntouched);
    ASSERT_EQ(dsoFFTGetSamples(record.data(), 10, destination.data()), 1);
    ASSERT_EQ(writtenCount(destination), 20u);
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(destination[k], 72) << "value " << k;
}

// A half whose doubled 16-bit value is 0 would divide by zero; null pointers
// leave nothing to read or write.
TEST(SampleReduction, RejectsAZeroCountAndNullPointers) {
    const auto record = recordOf(indexSample);
    std::vector<uint16_t> destination(kRoom, kUntouched);
    for (const uint32_t half : {0u, 0x8000u, 0x10000u, 0x18000u})
        EXPECT_EQ(dsoFFTGetSamples(record.data(), half, destination.data()), 0) << half;
    EXPECT_EQ(dsoFFTGetSamples(nullptr, 512, destination.data()), 0);
    EXPECT_EQ(dsoFFTGetSamples(record.data(), 512, nullptr), 0);
    EXPECT_EQ(writtenCount(destination), 0u);
}

}  // namespace
}  // namespace scope::test
