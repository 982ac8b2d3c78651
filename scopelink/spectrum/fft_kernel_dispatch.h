#pragma once
// The kernels' interface: which kernels there are, which one may run here,
// and the calls that hand the work to the one chosen.
//
// The transform stage: radix-2 decimation-in-frequency butterflies in place on
// split real and imaginary arrays, then the bit-reversed reordering of the
// first half of the results, the bins that make the spectrum. Every kernel
// computes each of those values with the same operations in the same order
// as the plain loops, so that all give the same bits. They differ in what
// they run side by side and in what they leave out: the upper half's values
// of the last stage, which no bin of the first half reads.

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

// Runs the butterflies over the 2^bits points of `data` (bits >= 1) with the
// 2^(bits-1) factors of rotateTwiddles and writes the first half of the
// results in natural order: first[i] = the result at the bit reversal of i
// over `bits` bits, for i < 2^(bits-1), the order that swapping each point
// with its bit reversal gives. `first` (room for 2^(bits-1) values) serves
// the stages as scratch before; `data` is left in an intermediate state.
void transformFirstHalf(Kernel kernel, SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                        SplitComplex first);

// output[i] = sqrt(re^2 + im^2) / norm for i < count.
void magnitudes(Kernel kernel, ConstSplitComplex values, uint32_t count, double norm,
                double *output);

}  // namespace scope::spectrum
