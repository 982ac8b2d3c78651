#pragma once
// The kernels behind runButterflies and magnitudes, one set per instruction
// set; only fft_kernel.cpp calls them, after checking kernelAvailable.

#include <cstdint>

#include "scopelink/spectrum/fft_kernel.h"

namespace scope::spectrum::kernels {

// The twiddles of stage s in a contiguous array: t[j x 2^s] for j < half.
// Stage 0 reads `twiddles` itself; the others get a copy in `scratch`.
ConstSplitComplex stageTwiddles(ConstSplitComplex twiddles, uint32_t stage, uint32_t half,
                                SplitComplex scratch);

void butterfliesPortable(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                         SplitComplex scratch);
void magnitudesPortable(ConstSplitComplex values, uint32_t count, double norm, double *output);

// Compiled in where the compiler targets x86; false elsewhere, and the
// functions are then never called.
extern const bool kSse2Built;
void butterfliesSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                     SplitComplex scratch);
void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output);

extern const bool kAvxBuilt;
void butterfliesAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                    SplitComplex scratch);
void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output);

}  // namespace scope::spectrum::kernels
