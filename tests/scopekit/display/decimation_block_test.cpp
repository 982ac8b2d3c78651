// The decimation kernels give the same trace values, bit for bit, whatever
// the processor runs: every block length the windows use and the short ones
// that leave a partial stretch, over values with many ties, ramps and the
// extremes at a block's first and last sample.
#include "scopekit/display/decimation_block_per_isa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace scope::test {
namespace {

using display::DecimationKernel;

constexpr DecimationKernel kKernels[] = {DecimationKernel::Portable, DecimationKernel::Avx2};

// Lowest and highest, the one that occurs first first (the highest first
// when they are equal).
std::vector<uint16_t> plainReduction(const std::vector<uint16_t> &window, uint32_t length,
                                     uint32_t blocks) {
    std::vector<uint16_t> trace;
    for (uint32_t j = 0; j < blocks; ++j) {
        const auto begin = window.begin() + static_cast<long>(j * length);
        const auto end = begin + static_cast<long>(length);
        const uint16_t lowest = *std::min_element(begin, end);
        const uint16_t highest = *std::max_element(begin, end);
        const auto first =
            std::find_if(begin, end, [&](uint16_t v) { return v == lowest || v == highest; });
        const bool rising = lowest != highest && *first == lowest;
        trace.push_back(rising ? lowest : highest);
        trace.push_back(rising ? highest : lowest);
    }
    return trace;
}

std::vector<uint16_t> windowOf(std::mt19937 &random, std::size_t samples, int pattern) {
    std::vector<uint16_t> window(samples);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFF), few(0, 2);
    for (std::size_t i = 0; i < samples; ++i) {
        switch (pattern) {
        case 0: window[i] = static_cast<uint16_t>(any(random)); break;
        case 1: window[i] = static_cast<uint16_t>(few(random)); break;
        case 2: window[i] = static_cast<uint16_t>(i); break;                  // rising
        case 3: window[i] = static_cast<uint16_t>(0xFFFF - i); break;         // falling
        default: window[i] = static_cast<uint16_t>(i % 7 == 0 ? 0xFFFF : 9);  // spikes
        }
    }
    return window;
}

TEST(DecimationBlock, EveryKernelMatchesThePlainReduction) {
    std::mt19937 random(17);
    constexpr uint32_t kBlocks = 250;
    std::vector<uint32_t> lengths;
    for (uint32_t n = 1; n <= 40; ++n) lengths.push_back(n);
    for (const uint32_t n : {47u, 48u, 49u, 78u, 80u, 100u, 130u}) lengths.push_back(n);
    for (const uint32_t length : lengths)
        for (int pattern = 0; pattern < 5; ++pattern) {
            const auto window = windowOf(random, std::size_t{length} * kBlocks, pattern);
            const auto expected = plainReduction(window, length, kBlocks);
            for (const DecimationKernel kernel : kKernels) {
                if (!display::decimationKernelAvailable(kernel)) continue;
                std::vector<uint16_t> trace(2 * kBlocks + 1, 0x5A5A);
                display::decimateBlocks(kernel, window.data(), length, kBlocks, trace.data());
                EXPECT_EQ(trace.back(), 0x5A5A) << "past the trace";
                trace.pop_back();
                ASSERT_EQ(trace, expected) << "kernel " << static_cast<int>(kernel) << " length "
                                           << length << " pattern " << pattern;
            }
        }
}

TEST(DecimationBlock, TheWidestAvailableKernelRuns) {
    EXPECT_TRUE(display::decimationKernelAvailable(DecimationKernel::Portable));
    EXPECT_TRUE(display::decimationKernelAvailable(display::fastestDecimationKernel()));
    if (!display::decimationKernelAvailable(DecimationKernel::Avx2)) return;
    EXPECT_EQ(display::fastestDecimationKernel(), DecimationKernel::Avx2);
}

}  // namespace
}  // namespace scope::test
