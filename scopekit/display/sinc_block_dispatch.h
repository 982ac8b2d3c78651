#pragma once
// The sin(x)/x block kernels' interface: which kernels there are, which one
// may run here, and the call that hands a block to the one chosen.
//
// One block of sin(x)/x gap points: for each of kSincBlock sub-positions l,
// the sum over the taps t in order, from 0.0, of taps[t] x weights[t][l], one
// multiply and one add per tap (no fused multiply-add), so that every kernel
// gives the same doubles.

#include <cstddef>
#include <cstdint>

namespace scope::display {

inline constexpr std::size_t kSincTaps = 21;
inline constexpr std::size_t kSincBlock = 16;

enum class SincBlockKernel : uint8_t {
    Portable,  // plain C++, any processor
    Avx,       // 4 sums side by side, chosen at run time where the processor has it
};

// Built into this library and supported by the processor.
bool sincBlockKernelAvailable(SincBlockKernel kernel);
// The widest available kernel.
SincBlockKernel fastestSincBlockKernel();

// `weights` points at row 0's first sub-position; row t starts `rowStride`
// doubles further.
void sincBlock(SincBlockKernel kernel, const double *taps, const double *weights,
               std::size_t rowStride, double *sums);

}  // namespace scope::display
