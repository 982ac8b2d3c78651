#pragma once
// Display buffer interpolation: the fastest timebases show a few hundred
// samples around the trigger across the whole screen, so the samples are
// stretched into a display buffer, several display points per sample, held
// (step), joined by lines (linear) or band-limited (sin(x)/x). Slower
// timebases get the record unchanged.
//
// The sin(x)/x weights are kept for the last factor used and the work area
// is one buffer for the process: calls must not overlap.

#include <cstdint>

#include "scope/records.h"

namespace scope::display {

// Interpolation modes as the application passes them; any other value is
// sin(x)/x (callers use 1).
inline constexpr uint16_t kStepMode = 0;
inline constexpr uint16_t kLinearMode = 2;

// The work area the samples are spread over before the copy into the display.
inline constexpr int32_t kWorkEntries = 50000;
// Columns of the sin(x)/x weight table: the factor must stay below this.
inline constexpr int32_t kKernelColumns = 5000;

// Interpolates timebases 0 to 9 into `display` (32768 points for 0 to 4,
// 10240 for 5 to 9) and returns the timebase; copies the record (10240 words
// for the short record, else 32768) for every slower timebase and returns 1.
// A null display or record writes nothing and returns the same; a null setup
// returns 1.
uint16_t channelDataBuffer(const CaptureSetup *setup, uint16_t mode, uint16_t *display,
                           const uint16_t *record);

// Fills the display for timebases 0 to 9 with `factor` display points per
// sample, in `mode` as given (no timebase restriction). Returns 1. A timebase
// above 9, a factor below 1 or of kKernelColumns or more, or a null buffer
// leaves the display as it was.
uint16_t interpolateDisplayBuffer(uint16_t mode, double factor, uint16_t *display,
                                  const uint16_t *record, const CaptureSetup &setup);

}  // namespace scope::display
