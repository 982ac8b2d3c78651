#pragma once
// Horizontal zoom and position on a stopped capture: any part of the record
// at 1x, 2x, 5x, 10x, ... up to one record sample per ten pixels of the
// screen. The screen is made as the SDK makes it where its display path
// applies (at 1x its own trace of the part shown; zoomed, its decimation of
// the display buffer's points stretched to its window) and by the
// application's own stretch beyond it: where fewer display points are shown
// than the trace has values, and on timebases 0 to 9 where the view leaves
// the part of the record that the display buffer holds. The labels follow
// the zoom: the time per division divides by it.
//
// Positions are display indexes: the display buffer's points, continued past
// its ends at the same points per record sample.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"

namespace demo {

struct PictureContent;

struct Zoom {
    double factor = 1;             // 1: the SDK's screen width
    std::optional<double> centre;  // the display index at the screen's centre;
                                   // empty: where the SDK's screen has it
    bool operator==(const Zoom &) const = default;
};

// The finest zoom: one record sample per this many pixels.
inline constexpr double kPixelsPerSampleAtMost = 10;
// The largest zoom on a screen `pixels` wide (never below 1).
double largestZoom(const Options &o, double pixels);

// The next step of 1, 2, 5, 10, 20, ... in or out, the largest zoom being the
// last step in. `about` is the fraction of the screen's width (0 to 1) that
// stays where it is (the pointer's), the centre when empty.
Zoom zoomedIn(const Options &o, const Zoom &zoom, double pixels,
              std::optional<double> about = std::nullopt);
Zoom zoomedOut(const Options &o, const Zoom &zoom, double pixels,
               std::optional<double> about = std::nullopt);
// Moved by `screens` widths of the screen, later in time for a positive one.
Zoom panned(const Options &o, const Zoom &zoom, double screens, double pixels);
// Within the largest zoom, and the view within the record.
Zoom clamped(const Options &o, const Zoom &zoom, double pixels);

// The display points the zoomed screen shows.
struct ZoomWindow {
    double first;
    double length;
};
ZoomWindow zoomWindow(const Options &o, const Zoom &zoom);

// The 500 trace values of a channel's record (whole, as read) under the zoom.
Trace zoomedTrace(const Options &o, const Zoom &zoom, std::span<const uint16_t> record);

// The pictures' content for the zoomed screen of the records: the traces,
// the trigger marker, the time lines, how the screen was made, and a "zoom"
// line (describeZoom). The content is that of
// pictureContent otherwise. `pixels` is the screen's width.
void applyZoom(PictureContent &content, const Options &o, const Zoom &zoom,
               std::span<const uint16_t> ch1, std::span<const uint16_t> ch2, const SampleRate &rate,
               double pixels);

// "5x at +1.2 ms": the zoom, and the time of the screen's centre from the
// trigger.
std::string describeZoom(const Options &o, const Zoom &zoom, const SampleRate &rate);

}  // namespace demo
