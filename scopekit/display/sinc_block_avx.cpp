// The build's baseline is SSE2, so this file's function is compiled for AVX by
// a target region and runs only where the processor has it; the headers come
// before the region, so nothing shared with other files is compiled for it.
// Only AVX is enabled: no fused multiply-add.
#include "scopekit/display/sinc_block_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include <algorithm>

#include "common/avx_region_begin.h"

namespace scope::display {
namespace {

// Eight independent sums of four: enough to hide the add's latency on both
// of the processor's add pipes, with registers left for the tap and loads.
constexpr std::size_t kRegisters = 8;
constexpr std::size_t kLanes = 4;
constexpr std::size_t kWideBlock = kRegisters * kLanes;

// Four sums truncated toward zero, their low 16 bits: sign-extending the low
// half makes the saturating pack keep it exactly.
__m128i lowHalves(__m256d sums) {
    const __m128i whole = _mm256_cvttpd_epi32(sums);
    return _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16);
}

void storeEight(uint16_t *points, __m256d low, __m256d high) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(points),
                     _mm_packs_epi32(lowHalves(low), lowHalves(high)));
}

uint16_t pointOf(double sum) { return static_cast<uint16_t>(static_cast<int32_t>(sum)); }

void sumWideBlock(const double *taps, const double *weights, std::size_t rowStride,
                  uint16_t *points) {
    __m256d s[kRegisters];
    for (__m256d &v : s) v = _mm256_setzero_pd();
    for (std::size_t t = 0; t < kSincTaps; ++t) {
        const __m256d tap = _mm256_set1_pd(taps[t]);
        const double *row = weights + t * rowStride;
#pragma GCC unroll 8  // kRegisters
        for (std::size_t r = 0; r < kRegisters; ++r)
            s[r] = _mm256_add_pd(s[r], _mm256_mul_pd(tap, _mm256_loadu_pd(row + r * kLanes)));
    }
#pragma GCC unroll 4  // kRegisters / 2
    for (std::size_t r = 0; r < kRegisters; r += 2) storeEight(points + r * kLanes, s[r], s[r + 1]);
}

void sumFour(const double *taps, const double *weights, std::size_t rowStride, uint16_t *points) {
    __m256d s = _mm256_setzero_pd();
    for (std::size_t t = 0; t < kSincTaps; ++t)
        s = _mm256_add_pd(
            s, _mm256_mul_pd(_mm256_set1_pd(taps[t]), _mm256_loadu_pd(weights + t * rowStride)));
    alignas(16) uint16_t four[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(four), _mm_packs_epi32(lowHalves(s), lowHalves(s)));
    std::copy_n(four, kLanes, points);
}

double sumPoint(const double *taps, const double *weights, std::size_t rowStride) {
    double sum = 0.0;
    for (std::size_t t = 0; t < kSincTaps; ++t) sum += taps[t] * weights[t * rowStride];
    return sum;
}

}  // namespace

const bool kSincAvxBuilt = true;

void sincRunAvx(const double *taps, const double *weights, std::size_t rowStride, std::size_t count,
                uint16_t *points) {
    std::size_t l = 0;
    for (; l + kWideBlock <= count; l += kWideBlock)
        sumWideBlock(taps, weights + l, rowStride, points + l);
    for (; l + kLanes <= count; l += kLanes) sumFour(taps, weights + l, rowStride, points + l);
    for (; l < count; ++l) points[l] = pointOf(sumPoint(taps, weights + l, rowStride));
}

}  // namespace scope::display

#include "common/avx_region_end.h"

#else

namespace scope::display {

const bool kSincAvxBuilt = false;
void sincRunAvx(const double *taps, const double *weights, std::size_t rowStride, std::size_t count,
                uint16_t *points) {
    sincRunPortable(taps, weights, rowStride, count, points);
}

}  // namespace scope::display

#endif
