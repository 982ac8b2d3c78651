#pragma once
// The screen rectangle that a PanelGeometry describes, and the pen that the
// screen drawings hold for the length of one drawing.

#include <cstdint>

#include "common/drawing/drawing_surface.h"
#include "scope/records.h"

namespace scope::display {

// The screen in signed device units: the geometry's unsigned fields widened
// before any arithmetic, so margins larger than the panel give negative sizes
// rather than wrapped ones.
struct Screen {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

inline Screen screenOf(const PanelGeometry &geometry) {
    return {geometry.leftMargin, geometry.topMargin,
            int32_t{geometry.width} - int32_t{geometry.rightMargin},
            int32_t{geometry.height} - int32_t{geometry.bottomMargin}};
}

// Screen positions are truncated toward zero, each one on its own.
inline int32_t truncated(double position) { return static_cast<int32_t>(position); }

// A solid or dotted pen of width 1, selected while the object lives; at its
// end the previous pen is selected again and then this one deleted, so the
// surface leaves each drawing with the pen it came with.
class SelectedPen {
public:
    SelectedPen(drawing::DrawingSurface &surface, drawing::PenStyle style, drawing::Colour colour)
        : surface_(surface),
          pen_(surface.createPen(style, 1, colour)),
          previous_(surface.select(pen_)) {}
    ~SelectedPen() {
        surface_.select(previous_);
        surface_.deleteObject(pen_);
    }
    SelectedPen(const SelectedPen &) = delete;
    SelectedPen &operator=(const SelectedPen &) = delete;

private:
    drawing::DrawingSurface &surface_;
    drawing::Object pen_;
    drawing::Object previous_;
};

// The one-pixel dot of the traces: a line to the pixel below, whose end
// point is not drawn.
inline void drawDot(drawing::DrawingSurface &surface, int32_t x, int32_t y) {
    surface.moveTo(x, y);
    surface.lineTo(x, y + 1);
}

}  // namespace scope::display
