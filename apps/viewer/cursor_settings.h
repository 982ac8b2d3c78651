#pragma once
// The cursors as settings of the viewer ("cursors-time=on", "cursor-t1=2.5",
// "cursor-ch1-v2=-0.4", "cursor-select=ch1-v1"), so that the mouse, the keys,
// a script and the tests move them the same way; and what a frame draws and
// reads them with.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/screen/cursors.h"
#include "apps/viewer/viewer_settings.h"

namespace demo {
struct PictureContent;
}

namespace viewer {

// Each takes the setting's value and leaves the settings as they were when it
// is refused, saying why.
std::string applyCursorsShown(Settings &s, std::string_view which, std::string_view value);
std::string applyTimeCursor(Settings &s, std::size_t index, std::string_view value);
std::string applyVoltageCursor(Settings &s, uint32_t channel, std::size_t index,
                               std::string_view value);
std::string applySelectedCursor(Settings &s, std::string_view value);

// "2.5", "-0.4": the shortest text that reads back as the same number.
std::string cursorNumber(double value);

// The screen's time for the cursors: the time per division of what the
// screen shows and where the trigger lies on it. `rate` is the record's
// sample rate; `zoom` the horizontal zoom of a stopped screen.
demo::TimeScale cursorTimeScale(const demo::Options &shown, std::optional<double> rate,
                                bool rolling, double zoom = 1);

// The cursors of the settings over the content's traces, with the scales of
// the channels shown.
demo::CursorView cursorView(const Settings &s, const demo::PictureContent &content,
                            std::optional<double> rate);

// The samples across the screen of each channel the view reads at its time
// cursors, from the capture's records as the display buffer places them
// (with the interpolation in force).
void readShownSamples(demo::CursorView &view, const demo::Options &captured, uint16_t interpolation,
                      const std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT> &records);

// A key's step for the selected cursor: a tenth of a division, or a whole one
// with `coarse`; towards the right or the top when `forward`.
Settings movedCursor(const Settings &s, bool forward, bool coarse);

}  // namespace viewer
