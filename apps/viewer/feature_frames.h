#pragma once
// What the viewer's frames add over the SDK's screen, kept by the frame
// producer from frame to frame: an average of the last captures per channel,
// the persistence of the screen, the math trace and the reference traces,
// with their lines beside the screen and in the status bar. Plain C++ over
// the screen library's averaging, persistence and overlays.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/averaging.h"
#include "apps/screen/persistence.h"
#include "apps/screen/pictures.h"
#include "apps/viewer/viewer_settings.h"

namespace viewer {

class FeatureFrames {
public:
    using Records = std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT>;

    // The settings of the next frame. A change of what is captured starts the
    // averages over; any change of what the screen shows clears the
    // persistence, whose old hits would lie where the new screen has
    // nothing.
    void follow(const Settings &settings);
    // A capture just read with `captured`: folded into each digitised
    // channel's average, which then stands in the records (so that the
    // screen, the measurements and the exports show the average).
    void average(const demo::Options &captured, Records &records);
    // The frame's overlays and their lines beside the screen: a fresh frame
    // (a new capture or roll step) stamps its traces into the persistence
    // first. `records` are those of `captured`, null without a capture.
    void decorate(demo::PictureContent &content, const demo::Options *captured,
                  const Records &records, bool fresh, bool rolling);
    // For the status bar: "average 5 of 16, persistence 8 frames, CH1+CH2
    // 1 V/div, REF1 CH1, CH2 probe x10"; empty when none is on.
    std::string status() const;

private:
    const demo::Averager *averager() const;

    std::optional<Settings> last_;
    std::array<demo::Averager, SCOPE_CHANNEL_COUNT> averagers_;
    std::shared_ptr<demo::Persistence> persistence_;
};

// Stores the trace `channel` shows in `content` into REF1 (slot 0) or REF2
// of the settings. Empty on success, else why nothing was stored.
std::string storeReference(Settings &settings, const demo::PictureContent &content,
                           std::size_t slot, uint32_t channel);

}  // namespace viewer
