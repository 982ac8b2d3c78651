#pragma once
// The transform stage: radix-2 decimation-in-frequency butterflies in place on
// split real and imaginary arrays, and the bit-reversed reordering. Every
// kernel computes each value with the same operations in the same order as
// the plain loops, so that all give the same bits; the vector kernels only
// run independent butterflies side by side and read each stage's twiddles
// from a contiguous copy.

#include <cstdint>

namespace scope::spectrum {

enum class Kernel : uint8_t {
    Portable,  // plain C++, any processor
    Sse2,      // 2 lanes, the x86 baseline
    Avx,       // 4 lanes, chosen at run time where the processor has it
};
inline constexpr Kernel kKernels[] = {Kernel::Portable, Kernel::Sse2, Kernel::Avx};

// Built into this library and supported by the processor.
bool kernelAvailable(Kernel kernel);
// The widest available kernel.
Kernel fastestKernel();

struct SplitComplex {
    double *re;
    double *im;
};

struct ConstSplitComplex {
    const double *re;
    const double *im;
};

// t[k] = t[k - 1] x t[1] for k = 2 to count - 1, from t[0] = (1, 0) and
// t[1] = (cos phi, -sin phi), phi = pi / count: e^(-ik phi) by repeated
// rotation. Writes `count` values.
void rotateTwiddles(uint32_t count, SplitComplex twiddles);

// All `bits` stages over 2^bits points (bits >= 1). `twiddles` holds the
// 2^(bits-1) factors of rotateTwiddles; `scratch` room for as many, which
// the stages use for their contiguous copies.
void runButterflies(Kernel kernel, SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                    SplitComplex scratch);

// The first `count` results in natural order: ordered[i] = data[bit reversal
// of i over `bits` bits], the order that swapping each point with its bit
// reversal gives.
void reorderFirst(ConstSplitComplex data, uint32_t bits, uint32_t count, SplitComplex ordered);

// output[i] = sqrt(re^2 + im^2) / norm for i < count.
void magnitudes(Kernel kernel, ConstSplitComplex values, uint32_t count, double norm,
                double *output);

}  // namespace scope::spectrum
