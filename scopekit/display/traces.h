#pragma once
// Drawing a 500-value trace buffer on the screen, joined by lines or as
// dots, and the XY plot of one channel against the other.
//
// Trace values: 0 to 255 a sample (255 at the top of the screen), 256 to 299
// a point above the screen, drawn on the top edge where a line leads to it,
// 300 and above a gap that no line leads to or from.

#include <cstdint>
#include <span>

#include "common/drawing/drawing_surface.h"
#include "common/instrument.h"
#include "scope/records.h"

namespace scope::display {

inline constexpr uint32_t kTraceLength = instrument::kTraceValues;
// Pairs 0 to 500 of the two channels' buffers make the XY plot.
inline constexpr uint32_t kXyPairs = instrument::kTraceValues + 1;
inline constexpr drawing::Colour kXyColour = drawing::rgb(100, 250, 250);

enum class TraceStyle { Lines, Dots };

// Mode 1 joins the points by lines; every other mode draws dots.
TraceStyle traceStyleOf(uint16_t mode);

void drawTrace(drawing::DrawingSurface &surface, const PanelGeometry &geometry, TraceStyle style,
               std::span<const uint16_t, kTraceLength> trace, const TraceColor &color);

void drawXyPlot(drawing::DrawingSurface &surface, const PanelGeometry &geometry, TraceStyle style,
                std::span<const uint16_t, kXyPairs> xs, std::span<const uint16_t, kXyPairs> ys);

}  // namespace scope::display
