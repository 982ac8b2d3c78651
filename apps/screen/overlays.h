#pragma once
// What a screen shows over the SDK's traces, made from one frame: the
// persistence buffer, the reference traces, the math trace, and the status
// lines of averaging, persistence, math and references. overlay_drawing.h
// draws it; the demo's pictures and the viewer share both.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/averaging.h"
#include "apps/screen/features.h"
#include "apps/screen/math_trace.h"
#include "apps/screen/persistence.h"
#include "apps/screen/screen.h"

namespace demo {

struct Overlays {
    std::shared_ptr<const Persistence> persistence;  // none: off
    std::array<std::optional<Trace>, kReferenceSlots> references;
    std::optional<Trace> math;
    bool mathClipped = false;
    std::vector<SettingsLine> lines;  // for the settings beside the screen
};

// The overlays of one frame from the two channels' display buffers (either
// empty when not digitised); `averager` and `persistence` may be null.
Overlays overlaysOf(const Options &o, std::span<const uint16_t> ch1Display,
                    std::span<const uint16_t> ch2Display, const Averager *averager,
                    std::shared_ptr<const Persistence> persistence);

// The status lines alone: "average 5 of 16", "persistence 8 frames", the
// math's name and scale, each reference stored.
std::vector<SettingsLine> overlayLines(const Options &o, const Averager *averager,
                                       const Persistence *persistence);

}  // namespace demo
