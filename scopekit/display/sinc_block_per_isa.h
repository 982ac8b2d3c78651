#pragma once
// The kernels behind sincRun, one per instruction set; only
// sinc_block_dispatch.cpp calls them, after checking sincBlockKernelAvailable.

#include <cstddef>
#include <cstdint>

#include "scopekit/display/sinc_block_dispatch.h"

namespace scope::display {

void sincRunPortable(const double *taps, const double *weights, std::size_t rowStride,
                     std::size_t count, uint16_t *points);

// Eight registers of four sums side by side in AVX. Built where the compiler
// targets x86 (then kSincAvxBuilt is true); call it only where the processor
// has AVX.
extern const bool kSincAvxBuilt;
void sincRunAvx(const double *taps, const double *weights, std::size_t rowStride, std::size_t count,
                uint16_t *points);

}  // namespace scope::display
