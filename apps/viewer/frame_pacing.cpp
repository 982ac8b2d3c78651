/*
 * Decides from remembered inputs and clock ticks whether to draw, measure or make a frame. A yes
 * from the redraw or measuring check updates its memory. The schedule needs made() after each
 * frame, or the same tick comes due again.
 */
#include "apps/viewer/frame_pacing.h"

namespace viewer {

bool RedrawCheck::needed(const PictureInputs &now) {
    const bool same = drawn_ && !now.fresh && now.handled == drawn_->handled &&
                      now.connected == drawn_->connected;
    if (same) return false;
    drawn_ = now;
    return true;
}

bool MeasureThrottle::due(double clock, bool fresh, uint64_t handled) {
    // Kept across refusals: a capture 0.1 s after a measurement is still measured once 0.25 s have
    // passed.
    pending_ = pending_ || fresh;
    const bool changed = handled != handled_;
    const bool periodOver = measuredAt_ && clock - *measuredAt_ >= period_;
    if (measuredAt_ && !changed && !(pending_ && periodOver)) return false;
    measuredAt_ = clock;
    handled_ = handled;
    pending_ = false;
    return true;
}

bool FrameSchedule::due(bool messages, bool idle) const {
    if (!lastTick_) return false;
    if (madeAt_ && *madeAt_ >= *lastTick_) return false;  // one frame a tick
    if (messages || !idle || !madeAt_) return true;
    return *lastTick_ - *madeAt_ >= kIdlePeriod;
}

void FrameSchedule::made() {
    if (lastTick_) madeAt_ = lastTick_;
}

}  // namespace viewer
