// The blocks' extremes sixteen samples at a time in AVX2. A block's last
// sixteen samples are read once more where its length is not a multiple of
// sixteen: an extreme or a first occurrence does not change for a sample seen
// twice. The build's baseline is SSE2, so the functions are compiled for AVX2
// by a target region and run only where the processor has it.
#include "scopekit/display/decimation_block_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include <algorithm>

#include "common/avx2_region_begin.h"

namespace scope::display {
namespace {

constexpr uint32_t kLanes = 16;

__m256i load(const uint16_t *from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
}

struct Extremes {
    uint16_t lowest;
    uint16_t highest;
};

// A block of at least sixteen samples.
Extremes wideExtremes(const uint16_t *block, uint32_t length) {
    __m256i low = load(block), high = low;
    for (uint32_t i = kLanes; i < length; i += kLanes) {
        const __m256i next = load(block + std::min(i, length - kLanes));
        low = _mm256_min_epu16(low, next);
        high = _mm256_max_epu16(high, next);
    }
    const __m128i low8 =
        _mm_min_epu16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    const __m128i high8 =
        _mm_max_epu16(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
    // The lowest of eight in one instruction; the highest as the lowest of
    // the complements.
    const __m128i ones = _mm_set1_epi16(-1);
    const auto lowest = static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(low8)));
    const auto highest =
        static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(high8, ones))));
    return {lowest, highest};
}

// The first sample of a block of at least sixteen that is one of the two.
uint16_t wideFirstOf(const uint16_t *block, uint32_t length, Extremes e) {
    const __m256i lowest = _mm256_set1_epi16(static_cast<int16_t>(e.lowest));
    const __m256i highest = _mm256_set1_epi16(static_cast<int16_t>(e.highest));
    for (uint32_t i = 0; i < length; i += kLanes) {
        const uint32_t at = std::min(i, length - kLanes);
        const __m256i next = load(block + at);
        const auto hits = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi16(next, lowest), _mm256_cmpeq_epi16(next, highest))));
        if (hits != 0) return block[at + static_cast<uint32_t>(__builtin_ctz(hits)) / 2];
    }
    return block[0];  // not reached: both extremes are samples of the block
}

void reduceBlock(const uint16_t *block, uint32_t length, uint16_t *pair) {
    Extremes e{block[0], block[0]};
    uint16_t first = block[0];
    if (length >= kLanes) {
        e = wideExtremes(block, length);
        first = wideFirstOf(block, length, e);
    } else {
        for (uint32_t i = 1; i < length; ++i) {
            e.lowest = std::min(e.lowest, block[i]);
            e.highest = std::max(e.highest, block[i]);
        }
        first = *std::find_if(block, block + length,
                              [&](uint16_t v) { return v == e.lowest || v == e.highest; });
    }
    const bool risingLast = e.lowest != e.highest && first == e.lowest;
    pair[0] = risingLast ? e.lowest : e.highest;
    pair[1] = risingLast ? e.highest : e.lowest;
}

}  // namespace

const bool kDecimationAvx2Built = true;

void decimateBlocksAvx2(const uint16_t *window, uint32_t blockLength, uint32_t blocks,
                        uint16_t *trace) {
    for (uint32_t j = 0; j < blocks; ++j)
        reduceBlock(window + std::size_t{j} * blockLength, blockLength, trace + 2 * j);
}

}  // namespace scope::display

#include "common/avx_region_end.h"

#else

namespace scope::display {

const bool kDecimationAvx2Built = false;
void decimateBlocksAvx2(const uint16_t *window, uint32_t blockLength, uint32_t blocks,
                        uint16_t *trace) {
    decimateBlocksPortable(window, blockLength, blocks, trace);
}

}  // namespace scope::display

#endif
