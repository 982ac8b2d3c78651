// The build's baseline is SSE2, so this file's function is compiled for AVX by
// a target region and runs only where the processor has it; the headers come
// before the region, so nothing shared with other files is compiled for it.
// Only AVX is enabled: no fused multiply-add.
#include "scopekit/display/sinc_block_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "common/avx_region_begin.h"

namespace scope::display {

const bool kSincAvxBuilt = true;

void sincBlockAvx(const double *taps, const double *weights, std::size_t rowStride, double *sums) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t t = 0; t < kSincTaps; ++t) {
        const __m256d tap = _mm256_set1_pd(taps[t]);
        const double *row = weights + t * rowStride;
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(tap, _mm256_loadu_pd(row)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(tap, _mm256_loadu_pd(row + 4)));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(tap, _mm256_loadu_pd(row + 8)));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(tap, _mm256_loadu_pd(row + 12)));
    }
    _mm256_storeu_pd(sums, s0);
    _mm256_storeu_pd(sums + 4, s1);
    _mm256_storeu_pd(sums + 8, s2);
    _mm256_storeu_pd(sums + 12, s3);
}

}  // namespace scope::display

#include "common/avx_region_end.h"

#else

namespace scope::display {

const bool kSincAvxBuilt = false;
void sincBlockAvx(const double *taps, const double *weights, std::size_t rowStride, double *sums) {
    sincBlockPortable(taps, weights, rowStride, sums);
}

}  // namespace scope::display

#endif
