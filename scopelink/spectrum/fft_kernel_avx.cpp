// Four butterflies side by side in AVX. The build's baseline is SSE2, so
// these functions carry the instruction set as a target attribute and run
// only where kernelAvailable found it; nothing outside this file is compiled
// for it. No fused multiply-add: only AVX is enabled.
#include "scopelink/spectrum/fft_kernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#define SCOPE_AVX __attribute__((target("avx")))

namespace scope::spectrum::kernels {
namespace {

struct Quad {
    __m256d re;
    __m256d im;
};

// (a + bi)(c + di) = (ac - bd) + (ad + bc)i, lane by lane.
SCOPE_AVX inline Quad times(Quad a, Quad b) {
    return {_mm256_sub_pd(_mm256_mul_pd(a.re, b.re), _mm256_mul_pd(a.im, b.im)),
            _mm256_add_pd(_mm256_mul_pd(a.re, b.im), _mm256_mul_pd(a.im, b.re))};
}

SCOPE_AVX inline Quad plus(Quad a, Quad b) {
    return {_mm256_add_pd(a.re, b.re), _mm256_add_pd(a.im, b.im)};
}

SCOPE_AVX inline Quad minus(Quad a, Quad b) {
    return {_mm256_sub_pd(a.re, b.re), _mm256_sub_pd(a.im, b.im)};
}

SCOPE_AVX inline Quad load(const double *re, const double *im) {
    return {_mm256_loadu_pd(re), _mm256_loadu_pd(im)};
}

SCOPE_AVX inline void store(double *re, double *im, Quad value) {
    _mm256_storeu_pd(re, value.re);
    _mm256_storeu_pd(im, value.im);
}

// Lane selections of two vectors a = [a0 a1 a2 a3], b = [b0 b1 b2 b3].
SCOPE_AVX inline Quad lowHalves(Quad a, Quad b) {  // [a0 a1 b0 b1]
    return {_mm256_permute2f128_pd(a.re, b.re, 0x20), _mm256_permute2f128_pd(a.im, b.im, 0x20)};
}
SCOPE_AVX inline Quad highHalves(Quad a, Quad b) {  // [a2 a3 b2 b3]
    return {_mm256_permute2f128_pd(a.re, b.re, 0x31), _mm256_permute2f128_pd(a.im, b.im, 0x31)};
}
SCOPE_AVX inline Quad evenLanes(Quad a, Quad b) {  // [a0 b0 a2 b2]
    return {_mm256_unpacklo_pd(a.re, b.re), _mm256_unpacklo_pd(a.im, b.im)};
}
SCOPE_AVX inline Quad oddLanes(Quad a, Quad b) {  // [a1 b1 a3 b3]
    return {_mm256_unpackhi_pd(a.re, b.re), _mm256_unpackhi_pd(a.im, b.im)};
}

// One stage whose half span is a multiple of 4.
SCOPE_AVX void stage(SplitComplex data, uint32_t size, uint32_t half, ConstSplitComplex t) {
    for (uint32_t block = 0; block < size; block += 2 * half) {
        double *ar = data.re + block;
        double *ai = data.im + block;
        for (uint32_t j = 0; j < half; j += 4) {
            const Quad a = load(ar + j, ai + j);
            const Quad d = load(ar + half + j, ai + half + j);
            store(ar + j, ai + j, plus(a, d));
            store(ar + half + j, ai + half + j, times(minus(a, d), load(t.re + j, t.im + j)));
        }
    }
}

// The stages of half span 2 and 1 together, on two blocks of four points x
// and y at a time: (0, 2) and (1, 3) of each with t2[0] and t2[1], then
// (0, 1) and (2, 3) with t1[0].
SCOPE_AVX void lastTwoStages(SplitComplex data, uint32_t size, ConstSplitComplex t2,
                             ConstSplitComplex t1) {
    const Quad twiddle2 = {_mm256_setr_pd(t2.re[0], t2.re[1], t2.re[0], t2.re[1]),
                           _mm256_setr_pd(t2.im[0], t2.im[1], t2.im[0], t2.im[1])};
    const Quad twiddle1 = {_mm256_set1_pd(t1.re[0]), _mm256_set1_pd(t1.im[0])};
    for (uint32_t block = 0; block < size; block += 8) {
        double *re = data.re + block;
        double *im = data.im + block;
        const Quad x = load(re, im);
        const Quad y = load(re + 4, im + 4);
        const Quad a = lowHalves(x, y);   // x0 x1 y0 y1
        const Quad d = highHalves(x, y);  // x2 x3 y2 y3
        const Quad sum = plus(a, d);                        // x0 x1 y0 y1
        const Quad product = times(minus(a, d), twiddle2);  // x2 x3 y2 y3
        const Quad even = evenLanes(sum, product);          // x0 x2 y0 y2
        const Quad odd = oddLanes(sum, product);            // x1 x3 y1 y3
        const Quad first = plus(even, odd);                     // x0 x2 y0 y2
        const Quad second = times(minus(even, odd), twiddle1);  // x1 x3 y1 y3
        const Quad low = evenLanes(first, second);   // x0 x1 y0 y1
        const Quad high = oddLanes(first, second);   // x2 x3 y2 y3
        store(re, im, lowHalves(low, high));
        store(re + 4, im + 4, highHalves(low, high));
    }
}

SCOPE_AVX void butterflies(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                           SplitComplex scratch) {
    const uint32_t size = 1u << bits;
    for (uint32_t s = 0; s + 2 < bits; ++s) {
        const uint32_t half = size >> (s + 1);
        stage(data, size, half, stageTwiddles(twiddles, s, half, scratch));
    }
    // t[0] and t[size / 4] for the stage of span 2, t[0] for the last.
    const ConstSplitComplex t2 = stageTwiddles(twiddles, bits - 2, 2, scratch);
    lastTwoStages(data, size, t2, twiddles);
}

SCOPE_AVX void magnitudesOfQuads(ConstSplitComplex values, uint32_t quads, double norm,
                                 double *output) {
    const __m256d divisor = _mm256_set1_pd(norm);
    for (uint32_t q = 0; q < quads; ++q) {
        const __m256d re = _mm256_loadu_pd(values.re + 4 * q);
        const __m256d im = _mm256_loadu_pd(values.im + 4 * q);
        const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
        _mm256_storeu_pd(output + 4 * q, _mm256_div_pd(_mm256_sqrt_pd(square), divisor));
    }
}

}  // namespace

const bool kAvxBuilt = true;

void butterfliesAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                    SplitComplex scratch) {
    if (bits < 3) return butterfliesPortable(data, bits, twiddles, scratch);
    butterflies(data, bits, twiddles, scratch);
}

void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    const uint32_t quads = count / 4;
    magnitudesOfQuads(values, quads, norm, output);
    const uint32_t done = 4 * quads;
    magnitudesPortable({values.re + done, values.im + done}, count - done, norm, output + done);
}

}  // namespace scope::spectrum::kernels

#else

namespace scope::spectrum::kernels {

const bool kAvxBuilt = false;
void butterfliesAvx(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                    SplitComplex scratch) {
    butterfliesPortable(data, bits, twiddles, scratch);
}
void magnitudesAvx(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum::kernels

#endif
