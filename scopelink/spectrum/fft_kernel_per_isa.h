#pragma once
// The kernels behind transformFirstHalf and magnitudes, one set per
// instruction set; only fft_kernel_dispatch.cpp calls them, after checking
// kernelAvailable.

#include <array>
#include <bit>
#include <cstdint>

#include "scopelink/spectrum/fft_kernel_dispatch.h"

namespace scope::spectrum::kernels {

// The twiddles of each stage in a contiguous array: for the stage of half
// span h over 2n points, t[j x n / h] for j < h. The first stage (h = n)
// reads the rotated twiddles themselves, the others down to h = 4 copies.
struct StageTwiddles {
    ConstSplitComplex byLog2Half[32];

    // `half` is a power of two.
    ConstSplitComplex of(uint32_t half) const { return byLog2Half[std::countr_zero(half) & 31]; }
};

// The factors of the stages of half span 4 and 2, kept by value for the
// kernels' last pass: the scratch that held the stages' copies receives the
// results. t[j x n / 4] for j < 4 (t[0] where n < 4) and t[0], t[n / 2]
// (t[0] where n = 1). The last stage's one factor, t[0], only multiplies
// differences that land in the upper half.
struct LastStagesTwiddles {
    double fourRe[4];
    double fourIm[4];
    double twoRe[2];
    double twoIm[2];
};

inline LastStagesTwiddles lastStagesTwiddles(ConstSplitComplex t, uint32_t count) {
    const uint32_t four = count / 4, two = count / 2;
    return {{t.re[0], t.re[four], t.re[2 * four], t.re[3 * four]},
            {t.im[0], t.im[four], t.im[2 * four], t.im[3 * four]},
            {t.re[0], t.re[two]},
            {t.im[0], t.im[two]}};
}

constexpr std::array<uint8_t, 256> byteReversals() {
    std::array<uint8_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint32_t reversed = 0;
        for (uint32_t b = 0; b < 8; ++b) reversed |= ((value >> b) & 1u) << (7 - b);
        table[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}
inline constexpr std::array<uint8_t, 256> kByteReversals = byteReversals();

// `value` with its low `bits` bits in reverse order (bits 0 to 32).
constexpr uint32_t reversed(uint32_t value, uint32_t bits) {
    if (bits == 0) return 0;
    const uint32_t all = uint32_t{kByteReversals[value & 0xFF]} << 24 |
                         uint32_t{kByteReversals[(value >> 8) & 0xFF]} << 16 |
                         uint32_t{kByteReversals[(value >> 16) & 0xFF]} << 8 |
                         uint32_t{kByteReversals[value >> 24]};
    return all >> (32 - bits);
}

// Everything from the stages to the ordered first half, bits >= 1, as
// transformFirstHalf; the vector kernels leave transforms below their tile
// to the portable one.
void transformPortable(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                       SplitComplex first);
void magnitudesPortable(ConstSplitComplex values, uint32_t count, double norm, double *output);

// Compiled in where the compiler targets x86; false elsewhere, and the
// functions are then never called.
extern const bool kSse2Built;
void transformSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                   SplitComplex first);
void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output);

extern const bool kAvxBuilt;
void transformAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles, SplitComplex first);
void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output);

}  // namespace scope::spectrum::kernels
