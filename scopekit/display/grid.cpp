/*
 * Draws the graticule in two passes over one surface: dotted division lines, then solid ticks
 * along the centre axes. Both passes take the screen rectangle and one division's size, kept as
 * doubles, and compute each position afresh from the screen's left or top edge, so that truncation
 * never adds up from line to line. The exported entry point wraps the caller's device context in a
 * surface for the drawing.
 */
#include "scopekit/display/grid.h"

#include <array>
#include <cstddef>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/display/screen.h"

namespace scope::display {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

constexpr int32_t kDivisionsAcross = instrument::kDivisionsAcross;
constexpr int32_t kDivisionsDown = instrument::kDivisionsDown;
constexpr int32_t kTicksPerDivision = 5;
// The sizes are products with these fractions, not quotients: the two round
// differently and the truncated positions must come out as they always have.
constexpr double kPerDivisionAcross = 1.0 / kDivisionsAcross;
constexpr double kPerDivisionDown = 1.0 / kDivisionsDown;
constexpr double kPerTick = 1.0 / kTicksPerDivision;
constexpr double kTickHalfLengthPerDivision = 0.1;

struct Divisions {
    double across;  // width of one division
    double down;    // height of one division
};

Divisions divisionsOf(const Screen &screen) {
    return {screen.width() * kPerDivisionAcross, screen.height() * kPerDivisionDown};
}

using drawing::LineSegment;

// One line more than divisions each way, because both outer edges are drawn: 8 rows and 10 columns
// would take 9 + 11 = 20. The loops in divisionLines must fill exactly this many entries.
constexpr std::size_t kDivisionLines = (kDivisionsDown + 1) + (kDivisionsAcross + 1);
constexpr std::size_t kTicks = (kDivisionsDown + kDivisionsAcross) * kTicksPerDivision;

LineSegment segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return {{x1, y1}, {x2, y2}}; }

// The rows first, then the columns.
std::array<LineSegment, kDivisionLines> divisionLines(const Screen &screen, const Divisions &size) {
    std::array<LineSegment, kDivisionLines> lines{};
    std::size_t n = 0;
    for (int32_t i = 0; i <= kDivisionsDown; ++i) {
        const int32_t y = truncated(screen.top + i * size.down);
        lines[n++] = segment(screen.left, y, screen.right, y);
    }
    for (int32_t j = 0; j <= kDivisionsAcross; ++j) {
        const int32_t x = truncated(screen.left + j * size.across);
        lines[n++] = segment(x, screen.top, x, screen.bottom);
    }
    return lines;
}

// No tick at the far end of either axis: it would sit on the screen's edge.
std::array<LineSegment, kTicks> centreTicks(const Screen &screen, const Divisions &size) {
    std::array<LineSegment, kTicks> ticks{};
    std::size_t n = 0;
    // The ticks across the vertical axis take their length from a division's width: 62 wide gives
    // 6.2, truncated to 6 on either side of the centre.
    const int32_t halfAcross = truncated(size.across * kTickHalfLengthPerDivision);
    const int32_t centreX = (screen.right + screen.left) / 2;
    for (int32_t k = 0; k < kDivisionsDown * kTicksPerDivision; ++k) {
        // The product with k comes before the fraction, which keeps the rounding: with divisions
        // 50 high, k = 3 gives 150 x 0.2 = 30 below the top.
        const int32_t y = truncated(screen.top + (k * size.down) * kPerTick);
        ticks[n++] = segment(centreX - halfAcross, y, centreX + halfAcross, y);
    }
    const int32_t halfDown = truncated(size.down * kTickHalfLengthPerDivision);
    const int32_t centreY = (screen.top + screen.bottom) / 2;
    for (int32_t k = 0; k < kDivisionsAcross * kTicksPerDivision; ++k) {
        const int32_t x = truncated(screen.left + (k * size.across) * kPerTick);
        ticks[n++] = segment(x, centreY - halfDown, x, centreY + halfDown);
    }
    return ticks;
}

}  // namespace

void drawGrid(DrawingSurface &surface, const PanelGeometry &geometry) {
    const Screen screen = screenOf(geometry);
    const Divisions size = divisionsOf(screen);
    {
        // The inner block ends the dotted pen's lifetime before the solid pen is made on the same
        // surface.
        const SelectedPen dotted(surface, PenStyle::Dot, kGridColour);
        surface.drawLines(divisionLines(screen, size), drawing::LineSetUse::Repeated);
    }
    const SelectedPen solid(surface, PenStyle::Solid, kGridColour);
    surface.drawLines(centreTicks(screen, size), drawing::LineSetUse::Repeated);
}

}  // namespace scope::display

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdMainPanelDrawGrid(void *deviceContext,
                                                  const PanelGeometry *geometry) {
    // Without a geometry nothing is drawn; the result is 1 either way, so it tells the caller
    // nothing about the drawing.
    if (geometry) {
        scope::drawing::drawOn(deviceContext, [geometry](scope::drawing::DrawingSurface &surface) {
            scope::display::drawGrid(surface, *geometry);
        });
    }
    return 1;
}
}
