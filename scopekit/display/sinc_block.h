#pragma once
// One block of sin(x)/x gap points: for each of kSincBlock sub-positions l,
// the sum over the taps t in order, from 0.0, of taps[t] x weights[t][l], one
// multiply and one add per tap (no fused multiply-add), so that every kernel
// gives the same doubles.
#include <cstddef>

namespace scope::display {

inline constexpr std::size_t kSincTaps = 21;
inline constexpr std::size_t kSincBlock = 16;

// `weights` points at row 0's first sub-position; row t starts `rowStride`
// doubles further.
void sincBlockPortable(const double *taps, const double *weights, std::size_t rowStride,
                       double *sums);

// Four sums side by side in AVX. Built where the compiler targets x86 (then
// kSincAvxBuilt is true); call it only where the processor has AVX.
extern const bool kSincAvxBuilt;
void sincBlockAvx(const double *taps, const double *weights, std::size_t rowStride,
                  double *sums);

}  // namespace scope::display
