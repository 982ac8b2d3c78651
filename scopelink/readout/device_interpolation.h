#pragma once
// The device library's own stretch of a short record: straight lines between
// consecutive samples, 40 or 80 output points per sample, written in place
// into the caller's buffer with the trigger sample at an output index that the
// trigger position gives.

#include <cstdint>

#include "scope/records.h"

namespace scope::readout {

// The one selector value that the stretch serves.
inline constexpr uint16_t kStretchSelector = 4;

// Fills every point of output, 40000 of them when the timebase is below 4 and
// 10240 otherwise, from record[0] to record[10239] and gives 4; a trigger
// position above 100 counts as 100. Gives 0 and writes nothing for any other
// selector.
uint16_t stretchRecord(const CaptureSetup &setup, uint16_t selector, uint16_t *output,
                       const uint16_t *record);

}  // namespace scope::readout
