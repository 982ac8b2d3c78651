#pragma once
// Reducing the first 10240 samples of a captured record to the input of the
// transform: block means for the shorter transforms, samples picked at a fixed
// stride for the two longest.

#include <cstdint>

namespace scope::spectrum {

// The samples of a record that the reduction reads.
inline constexpr uint32_t kReducedRecordSamples = 10240;
// Doubled counts at and above which samples are picked rather than averaged.
inline constexpr uint16_t kPickedCount = 4096;
inline constexpr uint32_t kMostPickedValues = 8192;

// How many values reduceSamples writes for `half` (half the values wanted):
// b = 2 x half as a 16-bit value; 10240 / (10240 / b) blocks below 4096,
// 4096 at 4096, 8192 above; 0 when b is 0.
uint32_t reducedValueCount(uint16_t half);

// Writes reducedValueCount(half) values to `destination` and gives 1; gives 0
// with nothing written when b is 0. Each block sum is taken modulo 65536
// before its division, as a 16-bit accumulator would hold it; an incomplete
// last block writes nothing.
uint16_t reduceSamples(const uint16_t *record, uint16_t half, uint16_t *destination);

}  // namespace scope::spectrum
