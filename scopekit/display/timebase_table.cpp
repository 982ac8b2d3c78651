/*
 * Answers a sampling query from one table row: a rate held in the row wins, and an empty one is
 * worked out from the query's flags and mode.
 */
#include "scopekit/display/timebase_table.h"

#include <algorithm>

#include "common/bytes.h"
#include "scope/scopekit.h"

namespace scope::display {
namespace {

double zoomRate(const SamplingQuery &query) {
    const bool fullRate = query.mode == kZoomFullRateMode || query.flagA == 0 || query.flagB == 0;
    return fullRate ? kZoomFullRate : kZoomSharedRate;
}

}  // namespace

const TimebaseRow &timebaseRow(uint16_t timebase) {
    // Slower timebases share the last row: 30 is cut to index 25, giving 20 and 1.0.
    return kTimebaseTable[std::min<std::size_t>(timebase, kTimebaseRows - 1)];
}

double displaySampling(const SamplingQuery &query, double *secondsPerDivision) {
    const TimebaseRow &row = timebaseRow(query.timebase);
    if (secondsPerDivision && row.secondsPerDivision) *secondsPerDivision = *row.secondsPerDivision;
    return row.megasamplesPerSecond ? *row.megasamplesPerSecond : zoomRate(query);
}

}  // namespace scope::display

extern "C" {

SCOPE_API double SCOPE_CALL sdDisplaySampling(uint32_t flagA, uint32_t flagB, uint32_t mode,
                                              uint32_t timebase, uint32_t,
                                              double *secondsPerDivision) {
    // The flags keep only their low 8 bits, so 256 counts as 0 and gives a zoom timebase the full
    // rate.
    return scope::display::displaySampling(
        {static_cast<uint8_t>(flagA), static_cast<uint8_t>(flagB), scope::low16(mode),
         scope::low16(timebase)},
        secondsPerDivision);
}
}
