#pragma once
// The kernels behind sincBlock, one per instruction set; only
// sinc_block_dispatch.cpp calls them, after checking sincBlockKernelAvailable.

#include <cstddef>

#include "scopekit/display/sinc_block_dispatch.h"

namespace scope::display {

void sincBlockPortable(const double *taps, const double *weights, std::size_t rowStride,
                       double *sums);

// Four sums side by side in AVX. Built where the compiler targets x86 (then
// kSincAvxBuilt is true); call it only where the processor has AVX.
extern const bool kSincAvxBuilt;
void sincBlockAvx(const double *taps, const double *weights, std::size_t rowStride, double *sums);

}  // namespace scope::display
