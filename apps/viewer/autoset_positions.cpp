#include "apps/viewer/autoset_positions.h"

#include <algorithm>

#include "scope/records.h"

namespace viewer {
namespace {

constexpr int kDivision = static_cast<int>(SCOPE_COUNTS_PER_DIVISION);

}  // namespace

Swing swingOf(std::span<const uint16_t> samples) {
    if (samples.empty()) return {};
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    return {*lowest, *highest};
}

uint16_t swingTarget(uint32_t channel, bool bothChannels) {
    if (!bothChannels) return kScreenCentrePosition;
    // A smaller position lies higher on the screen.
    return static_cast<uint16_t>(channel == 0 ? kScreenCentrePosition - kDivision
                                              : kScreenCentrePosition + kDivision);
}

uint16_t positionForSwing(Swing swing, uint16_t capturedAt, uint16_t target) {
    const int top = SCOPE_SAMPLE_MAX;
    const int lowest = swing.lowest, highest = swing.highest, at = capturedAt;
    // Moving the position by d moves every sample by -d: the middle of the
    // swing, (lowest + highest) / 2 at `capturedAt`, lands at sample
    // 255 - target.
    const int centred = target + at + (lowest + highest) / 2 - top;
    // The highest sample stays at or below 255, the lowest at or above 0.
    const int highestAllowed = at + lowest;
    const int lowestAllowed = at + highest - top;
    const int kept = std::max(lowestAllowed, std::min(centred, highestAllowed));
    return static_cast<uint16_t>(std::clamp(kept, SCOPE_SAMPLE_MIN, top));
}

}  // namespace viewer
