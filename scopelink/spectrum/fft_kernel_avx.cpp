// Four butterflies side by side in AVX. The build's baseline is SSE2, so the
// code below is compiled for AVX by a target region and runs only where
// kernelAvailable found the instruction set; the headers are included before
// the region, so that nothing shared with other files is compiled for it. Only
// AVX is enabled: no fused multiply-add.
#include "scopelink/spectrum/fft_kernel_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "common/avx_region_begin.h"

#include "scopelink/spectrum/fft_stages.h"

namespace scope::spectrum::kernels {
namespace {

struct AvxLanes {
    using V = __m256d;
    static constexpr uint32_t width = 4;
    SCOPE_FFT_INLINE static V load(const double *from) { return _mm256_loadu_pd(from); }
    SCOPE_FFT_INLINE static void store(double *to, V v) { _mm256_storeu_pd(to, v); }
    SCOPE_FFT_INLINE static V broadcast(double value) { return _mm256_set1_pd(value); }
    SCOPE_FFT_INLINE static V add(V a, V b) { return _mm256_add_pd(a, b); }
    SCOPE_FFT_INLINE static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    SCOPE_FFT_INLINE static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    SCOPE_FFT_INLINE static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    SCOPE_FFT_INLINE static V div(V a, V b) { return _mm256_div_pd(a, b); }
    // [a0 a2 b0 b2]
    SCOPE_FFT_INLINE static V evens(V a, V b) {
        return _mm256_unpacklo_pd(_mm256_permute2f128_pd(a, b, 0x20),
                                  _mm256_permute2f128_pd(a, b, 0x31));
    }
};

using AvxStages = Stages<AvxLanes>;
using Values = AvxStages::Values;

// Lane selections of a = [a0 a1 a2 a3] and b = [b0 b1 b2 b3].
SCOPE_FFT_INLINE Values lowHalves(Values a, Values b) {  // [a0 a1 b0 b1]
    return {_mm256_permute2f128_pd(a.re, b.re, 0x20), _mm256_permute2f128_pd(a.im, b.im, 0x20)};
}
SCOPE_FFT_INLINE Values highHalves(Values a, Values b) {  // [a2 a3 b2 b3]
    return {_mm256_permute2f128_pd(a.re, b.re, 0x31), _mm256_permute2f128_pd(a.im, b.im, 0x31)};
}
SCOPE_FFT_INLINE Values evenLanes(Values a, Values b) {  // [a0 b0 a2 b2]
    return {_mm256_unpacklo_pd(a.re, b.re), _mm256_unpacklo_pd(a.im, b.im)};
}
SCOPE_FFT_INLINE Values oddLanes(Values a, Values b) {  // [a1 b1 a3 b3]
    return {_mm256_unpackhi_pd(a.re, b.re), _mm256_unpackhi_pd(a.im, b.im)};
}
// [a0 + a1, b0 + b1, a2 + a3, b2 + b3]
SCOPE_FFT_INLINE Values pairSums(Values a, Values b) {
    return {_mm256_hadd_pd(a.re, b.re), _mm256_hadd_pd(a.im, b.im)};
}

// The factors of the last pass as vectors.
struct LastFactors {
    Values four;  // t4[0..3]
    Values two;   // t2[0] t2[1] t2[0] t2[1]
};

// The line of two blocks x and y of four points at `at`, after the stage of
// span 4 first where the last pass takes it: (0, 2) and (1, 3) of each block
// with the two factors, then the sums of (0, 1) and (2, 3), the results at
// points 0, 2, 4 and 6 of the line.
template <bool kSpanFour>
SCOPE_FFT_INLINE Values evenResults(ConstSplitComplex data, uint32_t at,
                                    const LastFactors &factors) {
    Values x = AvxStages::load(data.re + at, data.im + at);
    Values y = AvxStages::load(data.re + at + 4, data.im + at + 4);
    if constexpr (kSpanFour) {
        const Values sum = AvxStages::plus(x, y);
        y = AvxStages::times(AvxStages::minus(x, y), factors.four);
        x = sum;
    }
    const Values a = lowHalves(x, y);                                              // x0 x1 y0 y1
    const Values d = highHalves(x, y);                                             // x2 x3 y2 y3
    const Values sum = AvxStages::plus(a, d);                                      // x0 x1 y0 y1
    const Values product = AvxStages::times(AvxStages::minus(a, d), factors.two);  // x2 x3 y2 y3
    return pairSums(sum, product);                                                 // x0 x2 y0 y2
}

// Stores lane l of four lines' results (columns c to c + 3) in the run of
// a = 0, 2, 1, 3 for l = 0 to 3: points 0, 2, 4, 6 of a line are the bit
// reversals of those a.
SCOPE_FFT_INLINE void storeColumns(const Values (&lines)[4], const ReorderTiles &tiles, uint32_t m,
                                   uint32_t c, SplitComplex first) {
    const Values t0 = evenLanes(lines[0], lines[1]);  // l0 of 0 1, l2 of 0 1
    const Values t1 = oddLanes(lines[0], lines[1]);   // l1 of 0 1, l3 of 0 1
    const Values t2 = evenLanes(lines[2], lines[3]);
    const Values t3 = oddLanes(lines[2], lines[3]);
    const Values rows[4] = {lowHalves(t0, t2), lowHalves(t1, t3), highHalves(t0, t2),
                            highHalves(t1, t3)};
    constexpr uint32_t kRunOfLane[4] = {0, 2, 1, 3};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t to = tiles.run(m, kRunOfLane[lane]) + c;
        AvxStages::store(first.re + to, first.im + to, rows[lane]);
    }
}

template <bool kSpanFour>
void lastStagesInOrder(ConstSplitComplex data, uint32_t bits, const LastStagesTwiddles &last,
                       SplitComplex first) {
    const LastFactors factors = {
        AvxStages::load(last.fourRe, last.fourIm),
        {_mm256_setr_pd(last.twoRe[0], last.twoRe[1], last.twoRe[0], last.twoRe[1]),
         _mm256_setr_pd(last.twoIm[0], last.twoIm[1], last.twoIm[0], last.twoIm[1])}};
    const ReorderTiles tiles(bits);
    for (uint32_t m = 0; m < tiles.count(); ++m) {
        for (uint32_t c = 0; c < ReorderTiles::kPoints; c += 4) {
            const Values lines[4] = {evenResults<kSpanFour>(data, tiles.line(m, c), factors),
                                     evenResults<kSpanFour>(data, tiles.line(m, c + 1), factors),
                                     evenResults<kSpanFour>(data, tiles.line(m, c + 2), factors),
                                     evenResults<kSpanFour>(data, tiles.line(m, c + 3), factors)};
            storeColumns(lines, tiles, m, c, first);
        }
    }
}

void runAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles, SplitComplex first) {
    const uint32_t half = 1u << (bits - 1);
    const LastStagesTwiddles last = lastStagesTwiddles(twiddles, half);
    const bool spanFour = lastPassTakesSpanFour(bits);
    AvxStages::run(data, bits, spanFour ? 8 : 4, AvxStages::stageTwiddles(twiddles, half, first));
    if (spanFour)
        lastStagesInOrder<true>({data.re, data.im}, bits, last, first);
    else
        lastStagesInOrder<false>({data.re, data.im}, bits, last, first);
}

void magnitudesOfQuads(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    AvxStages::magnitudes(values, count, norm, output);
}

}  // namespace
}  // namespace scope::spectrum::kernels

#include "common/avx_region_end.h"

namespace scope::spectrum::kernels {

const bool kAvxBuilt = true;

void transformAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                  SplitComplex first) {
    if (bits < ReorderTiles::kMinimumBits) return transformPortable(data, bits, twiddles, first);
    runAvx(data, bits, twiddles, first);
}

void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    const uint32_t quads = count / 4 * 4;
    magnitudesOfQuads(values, quads, norm, output);
    magnitudesPortable({values.re + quads, values.im + quads}, count - quads, norm, output + quads);
}

}  // namespace scope::spectrum::kernels

#else

namespace scope::spectrum::kernels {

const bool kAvxBuilt = false;
void transformAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                  SplitComplex first) {
    transformPortable(data, bits, twiddles, first);
}
void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum::kernels

#endif
