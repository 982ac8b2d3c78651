// The run's sums side by side in plain C++, for any processor.
#include <algorithm>
#include <array>

#include "scopekit/display/sinc_block_per_isa.h"

namespace scope::display {
namespace {

constexpr std::size_t kBlock = 16;

uint16_t pointOf(double sum) { return static_cast<uint16_t>(static_cast<int32_t>(sum)); }

// Unrolled, so the block's sums stay in registers (a loop would keep them in
// memory).
void sumBlock(const double *taps, const double *weights, std::size_t rowStride, uint16_t *points) {
    std::array<double, kBlock> block{};
    for (std::size_t t = 0; t < kSincTaps; ++t) {
        const double tap = taps[t];
        const double *row = weights + t * rowStride;
#pragma GCC unroll 16  // kBlock
        for (std::size_t l = 0; l < kBlock; ++l) block[l] += tap * row[l];
    }
    std::transform(block.begin(), block.end(), points, pointOf);
}

double sumPoint(const double *taps, const double *weights, std::size_t rowStride) {
    double sum = 0.0;
    for (std::size_t t = 0; t < kSincTaps; ++t) sum += taps[t] * weights[t * rowStride];
    return sum;
}

}  // namespace

void sincRunPortable(const double *taps, const double *weights, std::size_t rowStride,
                     std::size_t count, uint16_t *points) {
    std::size_t l = 0;
    for (; l + kBlock <= count; l += kBlock) sumBlock(taps, weights + l, rowStride, points + l);
    for (; l < count; ++l) points[l] = pointOf(sumPoint(taps, weights + l, rowStride));
}

}  // namespace scope::display
