#pragma once
// The sin(x)/x block kernels' interface: which kernels there are, which one
// may run here, and the call that hands a run of gap points to the one chosen.
//
// A run of sin(x)/x gap points: for each of `count` sub-positions l, the sum
// over the taps t in order, from 0.0, of taps[t] x weights[t][l], one multiply
// and one add per tap (no fused multiply-add), so that every kernel gives the
// same doubles; each point is that sum truncated toward zero, of which its low
// 16 bits are kept (the sums lie well inside 32 bits). How many points a kernel
// sums side by side is its own choice.

#include <cstddef>
#include <cstdint>

namespace scope::display {

inline constexpr std::size_t kSincTaps = 21;

enum class SincBlockKernel : uint8_t {
    Portable,  // plain C++, any processor
    Avx,       // 32 sums side by side, chosen at run time where the processor has it
};

// Built into this library and supported by the processor.
bool sincBlockKernelAvailable(SincBlockKernel kernel);
// The widest available kernel.
SincBlockKernel fastestSincBlockKernel();

// `weights` points at row 0's first sub-position; row t starts `rowStride`
// doubles further. Writes points[0] to points[count - 1].
void sincRun(SincBlockKernel kernel, const double *taps, const double *weights,
             std::size_t rowStride, std::size_t count, uint16_t *points);

}  // namespace scope::display
