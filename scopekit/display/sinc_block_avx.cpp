// The build's baseline is SSE2, so this file's function is compiled for AVX by
// a target region and runs only where the processor has it; the headers come
// before the region, so nothing shared with other files is compiled for it.
// Only AVX is enabled: no fused multiply-add.
#include "scopekit/display/sinc_block_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "common/avx_region_begin.h"

namespace scope::display {
namespace {

// Eight independent sums of four: enough to hide the add's latency on both
// of the processor's add pipes, with registers left for the tap and loads.
constexpr std::size_t kRegisters = 8;
constexpr std::size_t kLanes = 4;
constexpr std::size_t kWideBlock = kRegisters * kLanes;

void sumWideBlock(const double *taps, const double *weights, std::size_t rowStride, double *sums) {
    __m256d s[kRegisters];
    for (__m256d &v : s) v = _mm256_setzero_pd();
    for (std::size_t t = 0; t < kSincTaps; ++t) {
        const __m256d tap = _mm256_set1_pd(taps[t]);
        const double *row = weights + t * rowStride;
#pragma GCC unroll 8  // kRegisters
        for (std::size_t r = 0; r < kRegisters; ++r)
            s[r] = _mm256_add_pd(s[r], _mm256_mul_pd(tap, _mm256_loadu_pd(row + r * kLanes)));
    }
#pragma GCC unroll 8  // kRegisters
    for (std::size_t r = 0; r < kRegisters; ++r) _mm256_storeu_pd(sums + r * kLanes, s[r]);
}

void sumFour(const double *taps, const double *weights, std::size_t rowStride, double *sums) {
    __m256d s = _mm256_setzero_pd();
    for (std::size_t t = 0; t < kSincTaps; ++t)
        s = _mm256_add_pd(
            s, _mm256_mul_pd(_mm256_set1_pd(taps[t]), _mm256_loadu_pd(weights + t * rowStride)));
    _mm256_storeu_pd(sums, s);
}

double sumPoint(const double *taps, const double *weights, std::size_t rowStride) {
    double sum = 0.0;
    for (std::size_t t = 0; t < kSincTaps; ++t) sum += taps[t] * weights[t * rowStride];
    return sum;
}

}  // namespace

const bool kSincAvxBuilt = true;

void sincRunAvx(const double *taps, const double *weights, std::size_t rowStride, std::size_t count,
                double *sums) {
    std::size_t l = 0;
    for (; l + kWideBlock <= count; l += kWideBlock)
        sumWideBlock(taps, weights + l, rowStride, sums + l);
    for (; l + kLanes <= count; l += kLanes) sumFour(taps, weights + l, rowStride, sums + l);
    for (; l < count; ++l) sums[l] = sumPoint(taps, weights + l, rowStride);
}

}  // namespace scope::display

#include "common/avx_region_end.h"

#else

namespace scope::display {

const bool kSincAvxBuilt = false;
void sincRunAvx(const double *taps, const double *weights, std::size_t rowStride, std::size_t count,
                double *sums) {
    sincRunPortable(taps, weights, rowStride, count, sums);
}

}  // namespace scope::display

#endif
