#include "scopekit/display/traces.h"

#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "scope/scopekit.h"
#include "scopekit/display/screen.h"

namespace scope::display {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

constexpr uint16_t kLinesMode = 1;
constexpr uint16_t kTopSample = instrument::kSampleMax;
// Values 256 to 299 are above the screen yet no gap: a line may still run to them, ending at the
// top edge. From 300 on, nothing is joined to the sample.
constexpr uint16_t kFirstGapValue = 300;
constexpr double kPerSampleStep = 1.0 / (kTopSample + 1);  // 256 sample steps down the screen
constexpr double kPerTraceColumn = 1.0 / kTraceLength;
// The XY plot puts the 256 sample values in the middle of 320 steps across.
constexpr int32_t kXyLeftSteps = 32;
constexpr double kPerXyStep = 1.0 / 320;

bool isGap(uint16_t value) { return value >= kFirstGapValue; }
bool isAboveScreen(uint16_t value) { return value > kTopSample; }
// A sample strictly inside the screen, not clipped at its bottom or top edge.
bool isInside(uint16_t value) { return value > instrument::kSampleMin && value < kTopSample; }

class TraceMapping {
public:
    explicit TraceMapping(const Screen &screen)
        : screen_(screen),
          yScale_(screen.height() * kPerSampleStep),
          xStep_(screen.width() * kPerTraceColumn) {}

    int32_t x(uint32_t column) const { return screen_.left + truncated(column * xStep_); }
    // Points above the screen sit on its top edge.
    int32_t y(uint16_t value) const {
        // Without this test a value above 255 would give a negative offset and land above the
        // screen.
        if (isAboveScreen(value)) return screen_.top;
        // With a height of 512 each step is 2 units: value 255 lies at top, 128 at top + 254 and 0
        // at top + 510.
        return screen_.top + truncated((kTopSample - value) * yScale_);
    }

private:
    // Held by value, because the constructor is given the temporary that screenOf returns.
    Screen screen_;
    double yScale_;
    double xStep_;
};

// Decides whether neighbouring samples get a line: 250 and 280 do, up to the top edge; 260 and 290
// do not, both being above the screen; 100 and 300 do not, the second being a gap.
bool joined(uint16_t p, uint16_t q) {
    if (isGap(p) || isGap(q) || (isAboveScreen(p) && isAboveScreen(q))) return false;
    // A run at the bottom or top edge is a clipped signal: no line along the edge.
    return p != q || isInside(p);
}

// The screen position of every trace point, worked out before any drawing.
using TracePoints = std::array<drawing::Point, kTraceLength>;

TracePoints pointsOf(const TraceMapping &map, std::span<const uint16_t, kTraceLength> trace) {
    TracePoints points;  // every one set below
    for (uint32_t i = 0; i < kTraceLength; ++i) points[i] = {map.x(i), map.y(trace[i])};
    return points;
}

// Each joined pair a line of its own, all handed over at once.
void drawTraceLines(DrawingSurface &surface, const TraceMapping &map,
                    std::span<const uint16_t, kTraceLength> trace) {
    const TracePoints points = pointsOf(map, trace);
    std::array<drawing::LineSegment, kTraceLength - 1> lines;  // the first `count` set below
    std::size_t count = 0;
    for (uint32_t i = 1; i < kTraceLength; ++i)
        if (joined(trace[i - 1], trace[i])) lines[count++] = {points[i - 1], points[i]};
    surface.drawLines(std::span(lines).first(count), drawing::LineSetUse::Once);
}

// Dots sit one pixel right of their column; the first column has none. Each
// is a line to the pixel below, whose end point is not drawn.
void drawTraceDots(DrawingSurface &surface, const TraceMapping &map,
                   std::span<const uint16_t, kTraceLength> trace) {
    const TracePoints points = pointsOf(map, trace);
    std::array<drawing::LineSegment, kTraceLength - 1> dots;  // the first `count` set below
    std::size_t count = 0;
    for (uint32_t i = 1; i < kTraceLength; ++i) {
        if (!isInside(trace[i])) continue;
        const drawing::Point at{points[i].x + 1, points[i].y};
        dots[count++] = {at, {at.x, at.y + 1}};
    }
    surface.drawLines(std::span(dots).first(count), drawing::LineSetUse::Once);
}

class XyMapping {
public:
    explicit XyMapping(const Screen &screen)
        : screen_(screen),
          xScale_(screen.width() * kPerXyStep),
          yScale_(screen.height() * kPerSampleStep) {}

    // Nothing is clamped here, so callers must drop values above 255 first. With a width of 640
    // each step across is 2 units: x = 0 lands at left + 64 and x = 255 at left + 574.
    drawing::Point point(uint16_t x, uint16_t y) const {
        return {screen_.left + truncated((x + kXyLeftSteps) * xScale_),
                screen_.top + truncated((kTopSample - y) * yScale_)};
    }

private:
    Screen screen_;
    double xScale_;
    double yScale_;
};

}  // namespace

TraceStyle traceStyleOf(uint16_t mode) {
    // Every mode other than 1 gives dots, unknown values included.
    return mode == kLinesMode ? TraceStyle::Lines : TraceStyle::Dots;
}

void drawTrace(DrawingSurface &surface, const PanelGeometry &geometry, TraceStyle style,
               std::span<const uint16_t, kTraceLength> trace, const TraceColor &color) {
    const TraceMapping map(screenOf(geometry));
    const SelectedPen pen(
        surface, PenStyle::Solid,
        drawing::rgb(static_cast<uint8_t>(color.red), static_cast<uint8_t>(color.green),
                     static_cast<uint8_t>(color.blue)));
    if (style == TraceStyle::Lines) {
        drawTraceLines(surface, map, trace);
    } else {
        drawTraceDots(surface, map, trace);
    }
}

// Pair i / 2 for i = 1 to 1000: pair 0 once, pairs 1 to 499 twice, pair 500
// once. Pairs off the screen are skipped without breaking the line.
void drawXyPlot(DrawingSurface &surface, const PanelGeometry &geometry, TraceStyle style,
                std::span<const uint16_t, kXyPairs> xs, std::span<const uint16_t, kXyPairs> ys) {
    const XyMapping map(screenOf(geometry));
    const SelectedPen pen(surface, PenStyle::Solid, kXyColour);
    // Set once the first visible pair has placed the current position; until then a line would
    // start from wherever the surface last stood.
    bool started = false;
    for (uint32_t i = 1; i <= 2 * (kXyPairs - 1); ++i) {
        const uint16_t x = xs[i / 2];
        const uint16_t y = ys[i / 2];
        // One value above 255 drops the whole pair. Since the current position stays put, the next
        // visible pair is joined to the last one drawn.
        if (isAboveScreen(x) || isAboveScreen(y)) continue;
        const drawing::Point at = map.point(x, y);
        if (style == TraceStyle::Dots) {
            drawDot(surface, at.x + 1, at.y);
        } else if (started) {
            surface.lineTo(at.x, at.y);
        } else {
            surface.moveTo(at.x, at.y);
            started = true;
        }
    }
}

}  // namespace scope::display

using scope::low16;
using scope::display::kTraceLength;
using scope::display::kXyPairs;
using scope::drawing::DrawingSurface;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdDisplayData(void *deviceContext, const PanelGeometry *geometry,
                                            uint32_t mode, const uint16_t *trace,
                                            const TraceColor *color) {
    if (geometry && trace && color) {
        const std::span<const uint16_t, kTraceLength> values(trace, kTraceLength);
        scope::drawing::drawOn(deviceContext, [&](DrawingSurface &surface) {
            scope::display::drawTrace(surface, *geometry, scope::display::traceStyleOf(low16(mode)),
                                      values, *color);
        });
    }
    return 1;
}

SCOPE_API uint16_t SCOPE_CALL sdDisplayDataXYMode(void *deviceContext,
                                                  const PanelGeometry *geometry, uint32_t mode,
                                                  const uint16_t *xs, const uint16_t *ys) {
    if (geometry && xs && ys) {
        const std::span<const uint16_t, kXyPairs> xValues(xs, kXyPairs);
        const std::span<const uint16_t, kXyPairs> yValues(ys, kXyPairs);
        scope::drawing::drawOn(deviceContext, [&](DrawingSurface &surface) {
            scope::display::drawXyPlot(surface, *geometry,
                                       scope::display::traceStyleOf(low16(mode)), xValues, yValues);
        });
    }
    return 1;
}
}
