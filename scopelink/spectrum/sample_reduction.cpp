/*
 * Reduces a captured record to fewer values. dsoFFTGetSamples rejects null pointers, cuts the
 * count to 16 bits and hands over to reduceSamples, which averages blocks or picks samples
 * depending on the doubled count. The caller must size the destination by reducedValueCount, which
 * can exceed the doubled count.
 */
#include "scopelink/spectrum/sample_reduction.h"

#include "common/bytes.h"
#include "scope/scopelink.h"

namespace scope::spectrum {
namespace {

// The cut to 16 bits makes a half of 32768 give 0, and 32769 give 2.
uint16_t doubledCount(uint16_t half) { return static_cast<uint16_t>(2u * half); }

// Needs a nonzero count. The division rounds down: 3000 gives blocks of 3 samples, hence 3413
// values.
uint32_t blockLength(uint16_t doubled) { return kReducedRecordSamples / doubled; }

void averageBlocks(const uint16_t *record, uint32_t step, uint16_t *destination) {
    uint16_t sum = 0;  // wraps modulo 65536
    uint32_t inBlock = 0;
    for (uint32_t i = 0; i < kReducedRecordSamples; ++i) {
        sum = static_cast<uint16_t>(sum + record[i]);
        if (++inBlock == step) {
            *destination++ = static_cast<uint16_t>(sum / step);
            sum = 0;
            inBlock = 0;
        }
    }
}

// Value k is record[trunc(k x 10240 / count)].
void pickAtStride(const uint16_t *record, uint32_t count, uint16_t *destination) {
    // The product stays below 2^32, since k is at most 8191.
    for (uint32_t k = 0; k < count; ++k) destination[k] = record[k * kReducedRecordSamples / count];
}

}  // namespace

uint32_t reducedValueCount(uint16_t half) {
    const uint16_t doubled = doubledCount(half);
    if (doubled == 0) return 0;
    if (doubled < kPickedCount) return kReducedRecordSamples / blockLength(doubled);
    return doubled == kPickedCount ? kPickedCount : kMostPickedValues;
}

uint16_t reduceSamples(const uint16_t *record, uint16_t half, uint16_t *destination) {
    const uint16_t doubled = doubledCount(half);
    if (doubled == 0) return 0;
    if (doubled < kPickedCount)
        averageBlocks(record, blockLength(doubled), destination);
    else
        pickAtStride(record, reducedValueCount(half), destination);
    return 1;
}

}  // namespace scope::spectrum

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoFFTGetSamples(const uint16_t *record, uint32_t half,
                                                          uint16_t *destination) {
    if (!record || !destination) return 0;
    return scope::spectrum::reduceSamples(record, scope::low16(half), destination);
}
