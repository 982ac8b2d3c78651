// The sin(x)/x block kernels give the same doubles, bit for bit, whatever the
// processor runs: the display must not depend on the machine.
#include "scopekit/display/sinc_block_per_isa.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/processor.h"

namespace scope::test {
namespace {

using display::kSincBlock;
using display::kSincTaps;

TEST(SincBlock, KernelsGiveTheSameSumsAsOnePointAtATime) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> weight(-1.0, 1.0);
    std::uniform_int_distribution<int> sample(0, 255);
    constexpr std::size_t kStride = 37;  // rows apart, as in a wider kernel
    for (int round = 0; round < 200; ++round) {
        std::array<double, kSincTaps> taps;
        for (double &t : taps) t = sample(random);
        std::vector<double> weights(kSincTaps * kStride);
        for (double &w : weights) w = weight(random);
        std::array<double, kSincBlock> portable, avx, onePoint;
        display::sincBlockPortable(taps.data(), weights.data(), kStride, portable.data());
        for (std::size_t l = 0; l < kSincBlock; ++l) {
            double sum = 0.0;
            for (std::size_t t = 0; t < kSincTaps; ++t) sum += taps[t] * weights[t * kStride + l];
            onePoint[l] = sum;
        }
        ASSERT_EQ(std::memcmp(portable.data(), onePoint.data(), sizeof portable), 0);
        if (!display::kSincAvxBuilt || !processorHasAvx()) continue;
        display::sincBlockAvx(taps.data(), weights.data(), kStride, avx.data());
        ASSERT_EQ(std::memcmp(avx.data(), onePoint.data(), sizeof avx), 0);
    }
}

TEST(SincBlock, TheWidestAvailableKernelRuns) {
    EXPECT_TRUE(display::sincBlockKernelAvailable(display::SincBlockKernel::Portable));
    EXPECT_TRUE(display::sincBlockKernelAvailable(display::fastestSincBlockKernel()));
    if (!display::kSincAvxBuilt || !processorHasAvx()) return;
    EXPECT_EQ(display::fastestSincBlockKernel(), display::SincBlockKernel::Avx);
}

}  // namespace
}  // namespace scope::test
