#pragma once
// The graticule of the scope screen: a dotted line at every division and
// solid minor ticks at a fifth of a division along the two centre axes.

#include "common/drawing/drawing_surface.h"
#include "scope/records.h"

namespace scope::display {

inline constexpr drawing::Colour kGridColour = drawing::rgb(100, 100, 100);

void drawGrid(drawing::DrawingSurface &surface, const PanelGeometry &geometry);

}  // namespace scope::display
