// The sin(x)/x block kernels give the same points, from the same doubles,
// whatever the processor runs: the display must not depend on the machine.
#include "scopekit/display/sinc_block_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace scope::test {
namespace {

using display::kSincTaps;
using display::SincBlockKernel;

constexpr SincBlockKernel kKernels[] = {SincBlockKernel::Portable, SincBlockKernel::Avx};

// Runs shorter than, equal to and between the kernels' blocks, so that every
// tail (whole blocks, groups of four, single points) is summed.
constexpr std::size_t kRunLengths[] = {0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 36, 63, 64, 71, 256};

// Each point is its sum of 21 products in order, truncated toward zero, its
// low 16 bits kept. The samples reach 65535 and the weights both signs, so
// sums run from well below zero to past 16 bits.
TEST(SincBlock, KernelsGiveTheSamePointsAsOnePointAtATime) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> weight(-1.0, 1.0);
    std::uniform_int_distribution<int> sample(0, 65535);
    constexpr std::size_t kStride = 293;  // rows apart, as in a wider kernel
    for (int round = 0; round < 40; ++round) {
        std::array<double, kSincTaps> taps;
        for (double &t : taps) t = round % 2 ? sample(random) : sample(random) % 256;
        std::vector<double> weights(kSincTaps * kStride);
        for (double &w : weights) w = weight(random);
        for (const std::size_t count : kRunLengths) {
            std::vector<uint16_t> onePoint(count);
            for (std::size_t l = 0; l < count; ++l) {
                double sum = 0.0;
                for (std::size_t t = 0; t < kSincTaps; ++t)
                    sum += taps[t] * weights[t * kStride + l];
                onePoint[l] = static_cast<uint16_t>(static_cast<int32_t>(sum));
            }
            for (const SincBlockKernel kernel : kKernels) {
                if (!display::sincBlockKernelAvailable(kernel)) continue;
                // One past the run, to show that nothing beyond it is written.
                std::vector<uint16_t> points(count + 1, 0xBEEF);
                display::sincRun(kernel, taps.data(), weights.data(), kStride, count,
                                 points.data());
                ASSERT_EQ(std::vector(points.begin(), points.end() - 1), onePoint)
                    << "kernel " << static_cast<int>(kernel) << ", " << count << " points";
                ASSERT_EQ(points[count], 0xBEEF) << "kernel " << static_cast<int>(kernel);
            }
        }
    }
}

TEST(SincBlock, TheWidestAvailableKernelRuns) {
    EXPECT_TRUE(display::sincBlockKernelAvailable(display::SincBlockKernel::Portable));
    EXPECT_TRUE(display::sincBlockKernelAvailable(display::fastestSincBlockKernel()));
    if (!display::sincBlockKernelAvailable(SincBlockKernel::Avx)) return;
    EXPECT_EQ(display::fastestSincBlockKernel(), SincBlockKernel::Avx);
}

}  // namespace
}  // namespace scope::test
