// The block's sums side by side in plain C++, for any processor.
#include <algorithm>
#include <array>

#include "scopekit/display/sinc_block_per_isa.h"

namespace scope::display {

// Unrolled, so the block's sums stay in registers (a loop would keep them in
// memory).
void sincBlockPortable(const double *taps, const double *weights, std::size_t rowStride,
                       double *sums) {
    std::array<double, kSincBlock> block{};
    for (std::size_t t = 0; t < kSincTaps; ++t) {
        const double tap = taps[t];
        const double *row = weights + t * rowStride;
#pragma GCC unroll 16  // kSincBlock
        for (std::size_t l = 0; l < kSincBlock; ++l) block[l] += tap * row[l];
    }
    std::copy(block.begin(), block.end(), sums);
}

}  // namespace scope::display
