#pragma once
// The sin(x)/x display of timebases 0 to 3 computed the plain way: weights
// made here for each factor, every tap read through the index clamp, the
// whole work area cleared. The oracle for the library's fast path and for its
// weight cache.

#include <cstdint>
#include <vector>

#include "scope/records.h"

namespace scope::test {

// Display points per sample of timebases 0 to 3.
double sincFactor(const CaptureSetup &setup);

// The 32768 display points of an sdChannelDataBuffer call in sin(x)/x mode
// on timebase 0 to 3; `record` holds at least 10240 samples.
std::vector<uint16_t> referenceSincDisplay(const CaptureSetup &setup,
                                           const std::vector<uint16_t> &record);

}  // namespace scope::test
