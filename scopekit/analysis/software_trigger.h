#pragma once
// The software trigger of long records: the first crossing of a level with
// the wanted slope is moved to the trigger position of the 10240-sample
// screen window, and the other channel can be shifted by the same amount.
// The ground line fills a channel buffer with the flat trace of a grounded
// input.

#include <cstdint>

#include "common/instrument.h"

namespace scope::analysis {

inline constexpr uint32_t kWindowSamples = instrument::kShortRecordSamples;
inline constexpr uint32_t kRecordSamples = instrument::kLongRecordSamples;
// The largest shift the search gives: its range ends before index + 22528.
inline constexpr uint32_t kLargestShift = kRecordSamples - kWindowSamples - 1;

// The window index of a trigger position in per cent: trunc(position x 102.4),
// at most the window's last index. A negative position gives a negative index.
int32_t windowIndex(int32_t position);

// Level in screen position units: sample value 255 - level, kept to 16 bits.
uint16_t sampleLevel(uint16_t level);

// Writes the ground line 255 - level into all kGroundLineEntries entries.
// A null buffer writes nothing. Always 1.
uint16_t channelInGround(uint16_t level, uint16_t *buffer);

// Searches the 32768-sample record for the first crossing of `level` (rising
// for slope 0, falling for any other) and rewrites its first 10240 entries as
// the window that puts the crossing at the trigger position's index. Gives
// the crossing's record index, or the trigger position's index when there is
// none (the record is then unchanged). A null record is searched as one
// without a crossing: nothing is read or written.
uint16_t findTriggerPoint(uint16_t position, uint16_t level, uint16_t slope, uint16_t *record);

// Rewrites the first 10240 entries of the other channel's record by the shift
// that findTriggerPoint applied for the crossing at `found`. 1 when done; 0,
// with the record unchanged, for a null record or a `found` that would take
// the window outside the record (found - index outside 0..22527).
uint16_t shiftToTriggerPoint(int16_t position, uint32_t found, uint16_t *record);

}  // namespace scope::analysis
