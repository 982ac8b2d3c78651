// Two butterflies side by side in SSE2, the baseline of every x86 build.
#include "scopelink/spectrum/fft_kernel_per_isa.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "scopelink/spectrum/fft_stages.h"

namespace scope::spectrum::kernels {
namespace {

// The lane type that Stages is instantiated with: two doubles to a vector. Loads and stores are
// the unaligned forms, so the arrays need no 16-byte alignment.
struct Sse2Lanes {
    using V = __m128d;
    static constexpr uint32_t width = 2;
    SCOPE_FFT_INLINE static V load(const double *from) { return _mm_loadu_pd(from); }
    SCOPE_FFT_INLINE static void store(double *to, V v) { _mm_storeu_pd(to, v); }
    SCOPE_FFT_INLINE static V broadcast(double value) { return _mm_set1_pd(value); }
    SCOPE_FFT_INLINE static V add(V a, V b) { return _mm_add_pd(a, b); }
    SCOPE_FFT_INLINE static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    SCOPE_FFT_INLINE static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    SCOPE_FFT_INLINE static V sqrt(V a) { return _mm_sqrt_pd(a); }
    SCOPE_FFT_INLINE static V div(V a, V b) { return _mm_div_pd(a, b); }
    // [a0 b0]. Stages thins the twiddles with it: t0 t1 and t2 t3 become t0 t2, the factors of the
    // next stage.
    SCOPE_FFT_INLINE static V evens(V a, V b) { return _mm_unpacklo_pd(a, b); }
};

using Sse2Stages = Stages<Sse2Lanes>;
using Values = Sse2Stages::Values;

SCOPE_FFT_INLINE Values evenLanes(Values a, Values b) {  // [a0 b0]
    return {_mm_unpacklo_pd(a.re, b.re), _mm_unpacklo_pd(a.im, b.im)};
}
SCOPE_FFT_INLINE Values oddLanes(Values a, Values b) {  // [a1 b1]
    return {_mm_unpackhi_pd(a.re, b.re), _mm_unpackhi_pd(a.im, b.im)};
}

// The factors of the last pass as vectors.
struct LastFactors {
    Values four[2];  // t4[0..1], t4[2..3]
    Values two;
};

SCOPE_FFT_INLINE Values loadPair(const double *re, const double *im) {
    return Sse2Stages::load(re, im);
}

// The block of four points a, d (points 0 1, 2 3): (0, 2) and (1, 3) with the
// two factors, then the sums of (0, 1) and (2, 3), the results at points 0
// and 2.
SCOPE_FFT_INLINE Values evenResults(Values a, Values d, Values two) {
    const Values sum = Sse2Stages::plus(a, d);                                 // 0 1
    const Values product = Sse2Stages::times(Sse2Stages::minus(a, d), two);    // 2 3
    // Regrouping the lanes puts points 0 and 2 in one vector and 1 and 3 in the other, so one
    // addition gives both sums. The differences would land on odd points, whose bit reversals lie
    // in the upper half, and are left out. Real points 1 2 3 4 with factors 1 and -i give sum = 4
    // 6 and product = -2 2i, hence 10 and -2 + 2i.
    return Sse2Stages::plus(evenLanes(sum, product), oddLanes(sum, product));  // 0 2
}

struct LineResults {
    Values low;   // points 0 and 2: a = 0, 2
    Values high;  // points 4 and 6: a = 1, 3
};

// The line of eight points at `at`, after the stage of span 4 first where
// the last pass takes it.
template <bool kSpanFour>
SCOPE_FFT_INLINE LineResults lineResults(ConstSplitComplex data, uint32_t at,
                                         const LastFactors &factors) {
    Values v[4];
    // v[k] holds points 2k and 2k + 1, so v[0] and v[1] form the first block of four and v[2] and
    // v[3] the second.
    for (uint32_t k = 0; k < 4; ++k) v[k] = loadPair(data.re + at + 2 * k, data.im + at + 2 * k);
    if constexpr (kSpanFour) {
        // Span 4 pairs point p with p + 4, that is v[0] with v[2] and v[1] with v[3]. The results
        // stay in v and are not written back to the data.
        const Values s0 = Sse2Stages::plus(v[0], v[2]);
        const Values s1 = Sse2Stages::plus(v[1], v[3]);
        const Values p0 = Sse2Stages::times(Sse2Stages::minus(v[0], v[2]), factors.four[0]);
        const Values p1 = Sse2Stages::times(Sse2Stages::minus(v[1], v[3]), factors.four[1]);
        v[0] = s0;
        v[1] = s1;
        v[2] = p0;
        v[3] = p1;
    }
    return {evenResults(v[0], v[1], factors.two), evenResults(v[2], v[3], factors.two)};
}

// Lines c and c + 1 of a tile at a time (points 0, 2, 4, 6 of a line are the
// bit reversals of a = 0, 2, 1, 3).
template <bool kSpanFour>
void lastStagesInOrder(ConstSplitComplex data, uint32_t bits, const LastStagesTwiddles &last,
                       SplitComplex first) {
    const LastFactors factors = {
        {loadPair(last.fourRe, last.fourIm), loadPair(last.fourRe + 2, last.fourIm + 2)},
        loadPair(last.twoRe, last.twoIm)};
    const ReorderTiles tiles(bits);
    for (uint32_t m = 0; m < tiles.count(); ++m) {
        for (uint32_t c = 0; c < ReorderTiles::kPoints; c += 2) {
            const LineResults one = lineResults<kSpanFour>(data, tiles.line(m, c), factors);
            const LineResults next = lineResults<kSpanFour>(data, tiles.line(m, c + 1), factors);
            // Turns two lines' results into one vector per run: each row holds the same point of
            // lines c and c + 1, which are neighbours in the output. With bits = 6 and c = 1 the
            // line starts at point 32; its point 6 is 38 = 100110, whose reversal 011001 = 25 is
            // run 3 (from 24) plus c.
            const Values rows[4] = {evenLanes(one.low, next.low), evenLanes(one.high, next.high),
                                    oddLanes(one.low, next.low), oddLanes(one.high, next.high)};
            for (uint32_t a = 0; a < 4; ++a) {
                const uint32_t to = tiles.run(m, a) + c;
                Sse2Stages::store(first.re + to, first.im + to, rows[a]);
            }
        }
    }
}

}  // namespace

const bool kSse2Built = true;

void transformSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                   SplitComplex first) {
    // Below 6 bits the unsigned middleBits of ReorderTiles would wrap around.
    if (bits < ReorderTiles::kMinimumBits) return transformPortable(data, bits, twiddles, first);
    const uint32_t half = 1u << (bits - 1);
    const LastStagesTwiddles last = lastStagesTwiddles(twiddles, half);
    // The stages of half span 4 and up number bits - 2, and run fuses them in pairs. With bits = 6
    // the spans 32 16 8 4 pair off and run goes down to 4; with bits = 7 the spans 64 32 16 8 do,
    // and span 4 is left to the last pass.
    const bool spanFour = lastPassTakesSpanFour(bits);
    Sse2Stages::run(data, bits, spanFour ? 8 : 4, Sse2Stages::stageTwiddles(twiddles, half, first));
    if (spanFour)
        lastStagesInOrder<true>({data.re, data.im}, bits, last, first);
    else
        lastStagesInOrder<false>({data.re, data.im}, bits, last, first);
}

void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    // The count rounded down to whole vectors; the portable loop takes the odd value left over. A
    // count of 5 splits into 4 and 1, a count of 1 into 0 and 1.
    const uint32_t paired = count / 2 * 2;
    Sse2Stages::magnitudes(values, paired, norm, output);
    magnitudesPortable({values.re + paired, values.im + paired}, count - paired, norm,
                       output + paired);
}

}  // namespace scope::spectrum::kernels

#else

namespace scope::spectrum::kernels {

// The header's extern declaration gives this constant external linkage; a namespace-scope const is
// otherwise local to its file.
const bool kSse2Built = false;
void transformSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                   SplitComplex first) {
    transformPortable(data, bits, twiddles, first);
}
void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum::kernels

#endif
