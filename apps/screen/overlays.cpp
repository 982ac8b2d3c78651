/*
 * Gathers what one frame shows besides its live traces into a single Overlays value. The status
 * lines come from the options and the two optional accumulators, the reference traces from the
 * options, and the math trace from both channels' display buffers. Features that are off leave
 * their member empty and add no line.
 */
#include "apps/screen/overlays.h"

#include "apps/screen/reference_traces.h"

namespace demo {

std::vector<SettingsLine> overlayLines(const Options &o, const Averager *averager,
                                       const Persistence *persistence) {
    std::vector<SettingsLine> lines;
    // The status texts without their first word, which is the label.
    const auto rest = [](const std::string &status) { return status.substr(status.find(' ') + 1); };
    // The label is cut off the status, so "average 5 of 16" gives "5 of 16"; a text without a
    // space would stay whole, as npos + 1 wraps to 0.
    if (averager && averager->count() != kAverageOff)
        lines.push_back({"average", rest(averagingStatus(*averager)), std::nullopt});
    if (persistence && persistence->on())
        lines.push_back({"persistence", rest(persistenceStatus(*persistence)), std::nullopt});
    const MathSettings &math = o.features.math;
    if (math.operation != MathOperation::Off)
        lines.push_back({mathName(math.operation), mathScaleText(math), std::nullopt});
    for (std::size_t slot = 0; slot < kReferenceSlots; ++slot) {
        if (const auto &ref = o.features.references[slot])
            lines.push_back({referenceName(slot), referenceText(*ref), std::nullopt});
    }
    return lines;
}

Overlays overlaysOf(const Options &o, std::span<const uint16_t> ch1Display,
                    std::span<const uint16_t> ch2Display, const Averager *averager,
                    std::shared_ptr<const Persistence> persistence) {
    Overlays overlays;
    overlays.lines = overlayLines(o, averager, persistence.get());
    // Moved only after the lines have read it; the shared ownership keeps the buffer alive as long
    // as the overlays.
    if (persistence && persistence->on()) overlays.persistence = std::move(persistence);
    for (std::size_t slot = 0; slot < kReferenceSlots; ++slot) {
        if (const auto &ref = o.features.references[slot]) overlays.references[slot] = ref->values;
    }
    if (const auto math = mathTrace(o, ch1Display, ch2Display)) {
        overlays.math = traceOf(o, math->samples);
        overlays.mathClipped = math->clipped;
    }
    return overlays;
}

}  // namespace demo
