/*
 * Runs the arithmetic of a radix-2 transform on separate real and imaginary arrays, in portable
 * code or through SSE2 and AVX kernels. rotateTwiddles must fill the factor table before
 * runButterflies transforms the data in place. That leaves the bins in bit-reversed order, so
 * reorderFirst copies the leading ones out in natural order before magnitudes scales them. The
 * steps share only the arrays that the caller passes in.
 */
#include "scopelink/spectrum/fft_kernel.h"

#include <array>
#include <cmath>

#include "scopelink/spectrum/fft_kernels.h"

namespace scope::spectrum {
namespace kernels {

// Stage s uses every 2^s-th factor, gathered side by side so the inner loop reads them in
// sequence: with 16 points, stage 1 takes entries 0, 2, 4 and 6. Stage 0 returns the table itself.
// Later results point into scratch and last only until the next stage overwrites it.
ConstSplitComplex stageTwiddles(ConstSplitComplex twiddles, uint32_t stage, uint32_t half,
                                SplitComplex scratch) {
    if (stage == 0) return twiddles;
    for (uint32_t j = 0; j < half; ++j) {
        scratch.re[j] = twiddles.re[j << stage];
        scratch.im[j] = twiddles.im[j << stage];
    }
    return {scratch.re, scratch.im};
}

void butterfliesPortable(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                         SplitComplex scratch) {
    const uint32_t size = 1u << bits;
    for (uint32_t s = 0; s < bits; ++s) {
        const uint32_t half = size >> (s + 1);
        const ConstSplitComplex t = stageTwiddles(twiddles, s, half, scratch);
        // Blocks halve at each stage: 8 points are handled as one block of 8, two of 4, then four
        // of 2.
        for (uint32_t block = 0; block < size; block += 2 * half) {
            double *ar = data.re + block;
            double *ai = data.im + block;
            double *dr = ar + half;
            double *di = ai + half;
            for (uint32_t j = 0; j < half; ++j) {
                // All four inputs are loaded first because the stores below overwrite them in
                // place.
                const double xr = ar[j], xi = ai[j], yr = dr[j], yi = di[j];
                ar[j] = xr + yr;
                ai[j] = xi + yi;
                const double ur = xr - yr, ui = xi - yi;
                dr[j] = ur * t.re[j] - ui * t.im[j];
                di[j] = ur * t.im[j] + ui * t.re[j];
            }
        }
    }
}

void magnitudesPortable(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    for (uint32_t i = 0; i < count; ++i)
        output[i] = std::sqrt(values.re[i] * values.re[i] + values.im[i] * values.im[i]) / norm;
}

}  // namespace kernels

namespace {

// Mirrors the bits of each byte value, so 6 (00000110) maps to 96 (01100000).
constexpr std::array<uint8_t, 256> byteReversals() {
    std::array<uint8_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint32_t reversed = 0;
        for (uint32_t b = 0; b < 8; ++b) reversed |= ((value >> b) & 1u) << (7 - b);
        table[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}
constexpr std::array<uint8_t, 256> kByteReversals = byteReversals();

// `value` with its low `bits` bits in reverse order (bits 1 to 32).
uint32_t reversed(uint32_t value, uint32_t bits) {
    const uint32_t all = uint32_t{kByteReversals[value & 0xFF]} << 24 |
                         uint32_t{kByteReversals[(value >> 8) & 0xFF]} << 16 |
                         uint32_t{kByteReversals[(value >> 16) & 0xFF]} << 8 |
                         uint32_t{kByteReversals[value >> 24]};
    // The full 32-bit reversal leaves the wanted bits at the top: value 1 with 3 bits gives
    // 0x80000000, shifted by 29 to 4. Zero bits would shift by 32, which is undefined.
    return all >> (32 - bits);
}

bool processorHasAvx() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

}  // namespace

bool kernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::Portable: return true;
        case Kernel::Sse2: return kernels::kSse2Built;
        case Kernel::Avx: return kernels::kAvxBuilt && processorHasAvx();
    }
    return false;
}

Kernel fastestKernel() {
    if (kernelAvailable(Kernel::Avx)) return Kernel::Avx;
    if (kernelAvailable(Kernel::Sse2)) return Kernel::Sse2;
    return Kernel::Portable;
}

// Entry k is exp(-i pi k / count), built by multiplying the previous entry by the first step, so
// rounding error accumulates with k. A count of 4 gives angles of 0, -45, -90 and -135 degrees.
void rotateTwiddles(uint32_t count, SplitComplex twiddles) {
    twiddles.re[0] = 1.0;
    twiddles.im[0] = 0.0;
    if (count < 2) return;
    const double phi = 4.0 * std::atan(1.0) / static_cast<double>(count);
    const double c = std::cos(phi);
    const double s = -std::sin(phi);
    twiddles.re[1] = c;
    twiddles.im[1] = s;
    double re = c, im = s;
    for (uint32_t k = 2; k < count; ++k) {
        const double nextRe = re * c - im * s;
        const double nextIm = re * s + im * c;
        re = nextRe;
        im = nextIm;
        twiddles.re[k] = re;
        twiddles.im[k] = im;
    }
}

// Does not consult kernelAvailable; the caller must pass a kernel that it accepts.
void runButterflies(Kernel kernel, SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                    SplitComplex scratch) {
    switch (kernel) {
        case Kernel::Sse2: return kernels::butterfliesSse2(data, bits, twiddles, scratch);
        case Kernel::Avx: return kernels::butterfliesAvx(data, bits, twiddles, scratch);
        case Kernel::Portable: break;
    }
    kernels::butterfliesPortable(data, bits, twiddles, scratch);
}

// With 3 bits and a count of 4, reads entries 0, 4, 2 and 6. The destination must not overlap
// data, or entries could be overwritten before they are read.
void reorderFirst(ConstSplitComplex data, uint32_t bits, uint32_t count, SplitComplex ordered) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t from = reversed(i, bits);
        ordered.re[i] = data.re[from];
        ordered.im[i] = data.im[from];
    }
}

void magnitudes(Kernel kernel, ConstSplitComplex values, uint32_t count, double norm,
                double *output) {
    switch (kernel) {
        case Kernel::Sse2: return kernels::magnitudesSse2(values, count, norm, output);
        case Kernel::Avx: return kernels::magnitudesAvx(values, count, norm, output);
        case Kernel::Portable: break;
    }
    kernels::magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum
