// Two butterflies side by side in SSE2, the baseline of every x86 build.
#include "scopelink/spectrum/fft_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace scope::spectrum::kernels {
namespace {

struct Pair {
    __m128d re;
    __m128d im;
};

// (a + bi)(c + di) = (ac - bd) + (ad + bc)i, lane by lane.
inline Pair times(Pair a, Pair b) {
    return {_mm_sub_pd(_mm_mul_pd(a.re, b.re), _mm_mul_pd(a.im, b.im)),
            _mm_add_pd(_mm_mul_pd(a.re, b.im), _mm_mul_pd(a.im, b.re))};
}

inline Pair plus(Pair a, Pair b) { return {_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)}; }
inline Pair minus(Pair a, Pair b) { return {_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)}; }

inline Pair load(const double *re, const double *im) { return {_mm_loadu_pd(re), _mm_loadu_pd(im)}; }
inline void store(double *re, double *im, Pair value) {
    _mm_storeu_pd(re, value.re);
    _mm_storeu_pd(im, value.im);
}

// One stage whose half span is a multiple of 2.
void stage(SplitComplex data, uint32_t size, uint32_t half, ConstSplitComplex t) {
    for (uint32_t block = 0; block < size; block += 2 * half) {
        double *ar = data.re + block;
        double *ai = data.im + block;
        for (uint32_t j = 0; j < half; j += 2) {
            const Pair a = load(ar + j, ai + j);
            const Pair d = load(ar + half + j, ai + half + j);
            store(ar + j, ai + j, plus(a, d));
            store(ar + half + j, ai + half + j, times(minus(a, d), load(t.re + j, t.im + j)));
        }
    }
}

// The stages of half span 2 and 1 together, one block of four points at a
// time: (0, 2) and (1, 3) with t2[0] and t2[1], then (0, 1) and (2, 3) with
// t1[0].
void lastTwoStages(SplitComplex data, uint32_t size, ConstSplitComplex t2, ConstSplitComplex t1) {
    const Pair twiddle2 = load(t2.re, t2.im);
    const Pair twiddle1 = {_mm_set1_pd(t1.re[0]), _mm_set1_pd(t1.im[0])};
    for (uint32_t block = 0; block < size; block += 4) {
        double *re = data.re + block;
        double *im = data.im + block;
        const Pair a = load(re, im);
        const Pair d = load(re + 2, im + 2);
        const Pair sum = plus(a, d);                        // points 0, 1
        const Pair product = times(minus(a, d), twiddle2);  // points 2, 3
        const Pair even = {_mm_unpacklo_pd(sum.re, product.re),
                           _mm_unpacklo_pd(sum.im, product.im)};  // points 0, 2
        const Pair odd = {_mm_unpackhi_pd(sum.re, product.re),
                          _mm_unpackhi_pd(sum.im, product.im)};  // points 1, 3
        const Pair first = plus(even, odd);                   // points 0, 2
        const Pair second = times(minus(even, odd), twiddle1);  // points 1, 3
        store(re, im,
              {_mm_unpacklo_pd(first.re, second.re), _mm_unpacklo_pd(first.im, second.im)});
        store(re + 2, im + 2,
              {_mm_unpackhi_pd(first.re, second.re), _mm_unpackhi_pd(first.im, second.im)});
    }
}

}  // namespace

const bool kSse2Built = true;

void butterfliesSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                     SplitComplex scratch) {
    if (bits < 3) return butterfliesPortable(data, bits, twiddles, scratch);
    const uint32_t size = 1u << bits;
    for (uint32_t s = 0; s + 2 < bits; ++s) {
        const uint32_t half = size >> (s + 1);
        stage(data, size, half, stageTwiddles(twiddles, s, half, scratch));
    }
    // t[0] and t[size / 4] for the stage of span 2, t[0] for the last.
    const ConstSplitComplex t2 = stageTwiddles(twiddles, bits - 2, 2, scratch);
    const ConstSplitComplex t1 = {twiddles.re, twiddles.im};
    lastTwoStages(data, size, t2, t1);
}

void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    const __m128d divisor = _mm_set1_pd(norm);
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d re = _mm_loadu_pd(values.re + i);
        const __m128d im = _mm_loadu_pd(values.im + i);
        const __m128d square = _mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im));
        _mm_storeu_pd(output + i, _mm_div_pd(_mm_sqrt_pd(square), divisor));
    }
    magnitudesPortable({values.re + i, values.im + i}, count - i, norm, output + i);
}

}  // namespace scope::spectrum::kernels

#else

namespace scope::spectrum::kernels {

const bool kSse2Built = false;
void butterfliesSse2(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                     SplitComplex scratch) {
    butterfliesPortable(data, bits, twiddles, scratch);
}
void magnitudesSse2(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum::kernels

#endif
