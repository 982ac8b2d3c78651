/*
 * Advances a scrolling trace by at most one value per channel and call. The caller keeps the
 * state: RollTiming carries the time of the last step from call to call, and the roll buffers
 * carry the trace. A due step takes a calibrated record, forces a trigger and then appends entry 0
 * or the ground level.
 */
#include "scopekit/sdk/roll_mode.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/sdk/acquisition_cycle.h"
#include "scopekit/sdk/binding.h"
#include "scopekit/sdk/forwarding.h"

namespace scope::sdk {
namespace {

constexpr double kStarted = 1.0;

// A grounded channel is drawn one above its reference level 255 - position.
uint16_t groundLevel(uint16_t position) {
    return static_cast<uint16_t>(instrument::kSampleMax + 1 - position);
}

void append(uint16_t *roll, uint16_t value) {
    // Drops the oldest value at index 0 and moves the rest down one; a forward copy works on this
    // overlap because the destination starts before the source.
    std::copy(roll + 1, roll + kRollBufferLength, roll);
    roll[kRollBufferLength - 1] = value;
}

bool complete(const RollRequest &r) {
    return r.setup && r.positions && r.timing && r.ch1 && r.ch2 && r.ch1Roll && r.ch2Roll;
}

}  // namespace

uint16_t getScrollData(const RollRequest &r) {
    if (!complete(r)) return 1;
    RollTiming &timing = *r.timing;
    // The first call just sets the time base, so the first value comes more than one step later.
    if (timing.started != kStarted) {
        timing.lastStep = timing.now;
        timing.started = kStarted;
        return 1;
    }
    const double step = timing.interval * kStepPerInterval;
    // With interval 50 the step is 1.0: from lastStep 0, now 1.0 is not yet due, and now 3.5 lets
    // three calls append before 3 + 1 < 3.5 fails.
    if (!(timing.lastStep + step < timing.now)) return 1;

    const CalibrationBytes cal = readCalibrationBytes(r.unit);
    // dsoGetCaptureState leaves the address unwritten when the unit cannot be opened, so it needs
    // a start value.
    uint32_t triggerAddress = 0;
    device::captureState(r.unit, &triggerAddress);
    readCalibratedData(r.unit, r.ch1, r.ch2, *r.setup, *r.positions, triggerAddress, cal.ch1,
                       cal.ch2);
    device::forceTrigger(r.unit);
    // After a failed read entry 0 still holds the last sample, appended again.
    append(r.ch1Roll, r.ch1Grounded ? groundLevel(r.positions->ch1Position) : r.ch1[0]);
    append(r.ch2Roll, r.ch2Grounded ? groundLevel(r.positions->ch2Position) : r.ch2[0]);
    // One step per call, so a late caller catches up over several calls.
    timing.lastStep += step;
    return 1;
}

}  // namespace scope::sdk

using scope::low16;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdGetScrollData(uint32_t unit, CaptureSetup *setup,
                                              const ChannelPositions *positions, RollTiming *timing,
                                              uint32_t, uint32_t, uint16_t *ch1, uint16_t *ch2,
                                              uint16_t *ch1Roll, uint16_t *ch2Roll, uint32_t,
                                              uint32_t ch1Grounded, uint32_t ch2Grounded) {
    // Only the low byte of a grounded flag counts: 256 reads as not grounded.
    return scope::sdk::getScrollData({low16(unit), setup, positions, timing, ch1, ch2, ch1Roll,
                                      ch2Roll, static_cast<uint8_t>(ch1Grounded) != 0,
                                      static_cast<uint8_t>(ch2Grounded) != 0});
}
}
