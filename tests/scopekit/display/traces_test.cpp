// Trace drawing: lines, dots and the XY plot, on a recording surface.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scope/scopekit.h"
#include "scopekit/display/traces.h"
#include "tests/scopekit/display/display_support.h"

namespace scope::test {
namespace {

using display::TraceStyle;

// A screen of 750 x 400: column i at x = 10 + trunc(1.5 i), value v at
// y = 10 + trunc((255 - v) x 1.5625).
constexpr PanelGeometry kPanel{770, 420, 10, 10, 10, 10};
constexpr TraceColor kColor{0x1FF, 0x80, 0x2};  // only the low bytes count
// The lowest value that breaks a trace; 256 to 299 are still points, on the top edge. In the XY
// plot it is just another value above the screen.
constexpr uint16_t kGap = 300;

using Trace = std::array<uint16_t, display::kTraceLength>;

// A trace of gaps with `values` from column 0 on.
Trace traceOf(std::initializer_list<uint16_t> values) {
    Trace trace;
    trace.fill(kGap);
    std::copy(values.begin(), values.end(), trace.begin());
    return trace;
}

std::vector<std::string> drawTrace(TraceStyle style, const Trace &trace,
                                   RecordingSurface &surface) {
    display::drawTrace(surface, kPanel, style, trace, kColor);
    // The log holds everything the surface has seen, so each call needs a fresh surface.
    return segments(surface.log());
}

TEST(TraceLines, JoinNeighboursByTheRules) {
    struct Case {
        const char *name;
        // The arrays behind these lists live as long as the cases table; a Case copied out to
        // outlive it would dangle.
        std::initializer_list<uint16_t> values;
        std::vector<std::string> segments;
    };
    // Value 100 gives y = 10 + trunc(155 x 1.5625) = 252, and columns 0, 1 and 2 fall at x 10, 11
    // and 13. The gaps that traceOf() puts after the values end the line, so no segment leads on
    // from the last listed value.
    const Case cases[] = {
        {"a level run is horizontal segments",
         {100, 100, 100},
         {"10 252 -> 11 252", "11 252 -> 13 252"}},
        {"a run at the top edge is clipped", {255, 255}, {}},
        {"a run at the bottom edge is clipped", {0, 0}, {}},
        {"a run just inside the edges is drawn",
         {254, 254, 1, 1},
         {"10 11 -> 11 11", "11 11 -> 13 406", "13 406 -> 14 406"}},
        {"a line from the top edge", {255, 100}, {"10 10 -> 11 252"}},
        {"a point above the screen is on the top edge", {100, 280}, {"10 252 -> 11 10"}},
        {"the last value above the screen", {299, 0}, {"10 10 -> 11 408"}},
        {"two points above the screen", {280, 290, 256}, {}},
        {"a gap breaks the line on both sides", {100, 300, 100}, {}},
        {"values above 300 are gaps too", {100, 0xFFFF, 100}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface surface;
        EXPECT_EQ(drawTrace(TraceStyle::Lines, traceOf(c.values), surface), c.segments);
    }
}

TEST(TraceLines, WholeTraceIs499SegmentsToTheLastColumn) {
    Trace trace;
    trace.fill(128);
    RecordingSurface surface;
    // 128 gives y = 10 + trunc(127 x 1.5625) = 208. Columns 498 and 499 fall at 10 + 747 = 757 and
    // 10 + trunc(748.5) = 758.
    const auto drawn = drawTrace(TraceStyle::Lines, trace, surface);
    ASSERT_EQ(drawn.size(), 499u);
    EXPECT_EQ(drawn.front(), "10 208 -> 11 208");
    EXPECT_EQ(drawn.back(), "757 208 -> 758 208");
}

// Dots sit one pixel right of their column, one pixel high, only for values
// strictly inside the screen, and never for column 0.
TEST(TraceDots, MarkOnlyValuesInsideTheScreen) {
    // Only columns 3, 5 and 6 qualify: 0 and 255 lie on the edges, 256 and 299 are above the
    // screen. Column 3 is at 10 + trunc(4.5) = 14, so its dot is at x 15.
    const Trace trace = traceOf({100, 0, 255, 100, 256, 1, 254, 299});
    for (TraceStyle style : {display::traceStyleOf(0), display::traceStyleOf(2)}) {
        RecordingSurface surface;
        const std::vector<std::string> expected{"15 252 -> 15 253", "18 406 -> 18 407",
                                                "20 11 -> 20 12"};
        EXPECT_EQ(drawTrace(style, trace, surface), expected);
    }
    EXPECT_EQ(display::traceStyleOf(1), TraceStyle::Lines);
}

TEST(Trace, PenHasTheColoursLowBytesAndIsRestored) {
    for (TraceStyle style : {TraceStyle::Lines, TraceStyle::Dots}) {
        RecordingSurface surface;
        drawTrace(style, traceOf({100, 120}), surface);
        // The colour is logged blue first: blue 02, green 80, and red 0x1FF cut to its low byte
        // ff.
        const std::vector<std::string> expected{"createPen solid 1 0280ff -> pen1",
                                                "select pen1 -> pen0", "select pen0 -> pen1",
                                                "delete pen1"};
        EXPECT_EQ(penOperations(surface.log()), expected);
        EXPECT_EQ(surface.log()[1], "select pen1 -> pen0") << "selected before drawing";
        // The first pen is selected again and no object is left alive, so repeated drawing cannot
        // pile up pens.
        EXPECT_EQ(surface.selectedPen(), "pen0");
        EXPECT_TRUE(surface.liveObjects().empty());
    }
}

// ---------------------------------------------------------------- XY plot

using Pairs = std::array<uint16_t, display::kXyPairs>;

// A screen of 320 x 256: X at x = 10 + X + 32, Y at y = 10 + 255 - Y.
constexpr PanelGeometry kXyPanel{340, 276, 10, 10, 10, 10};

// Pairs for drawXyPlot(), all above the screen at first, so that only those a test sets are drawn.
// draw() returns the raw operations instead of segments(), because an XY line is one move-to
// followed by many line-tos.
struct XyPlot {
    Pairs xs;
    Pairs ys;
    XyPlot() {
        xs.fill(kGap);
        ys.fill(kGap);
    }
    std::vector<std::string> draw(TraceStyle style, RecordingSurface &surface,
                                  const PanelGeometry &geometry = kXyPanel) const {
        display::drawXyPlot(surface, geometry, style, xs, ys);
        return operations(surface.log(), {"moveTo", "lineTo"});
    }
};

TEST(XyPlot, PairsAboveTheScreenAreSkippedWithoutBreakingTheLine) {
    XyPlot plot;
    plot.xs[0] = 0, plot.ys[0] = 0;
    plot.xs[1] = 256, plot.ys[1] = 10;  // skipped
    plot.xs[2] = 20, plot.ys[2] = 255;
    plot.xs[3] = 30, plot.ys[3] = 256;  // skipped
    plot.xs[4] = 255, plot.ys[4] = 128;
    RecordingSurface surface;
    // The pairs are visited as 0, 1, 1, 2, 2 and so on, so each drawn pair after the first gives
    // two equal line-tos. Pair 0 is at x = 10 + 0 + 32 = 42, y = 10 + 255 - 0 = 265, and the line
    // runs from there straight to pair 2.
    const std::vector<std::string> expected{"moveTo 42 265", "lineTo 62 10", "lineTo 62 10",
                                            "lineTo 297 137", "lineTo 297 137"};
    EXPECT_EQ(plot.draw(TraceStyle::Lines, surface), expected);
}

// i / 2 for i = 1 to 1000: pair 0 and pair 500 once, the others twice.
TEST(XyPlot, UsesPairsZeroTo500) {
    XyPlot plot;
    for (uint32_t k = 0; k < display::kXyPairs; ++k) {
        // The remainder keeps X on the screen, so no pair is skipped and the count below is exact.
        plot.xs[k] = static_cast<uint16_t>(k % 256);
        plot.ys[k] = 100;
    }
    RecordingSurface surface;
    const auto drawn = plot.draw(TraceStyle::Lines, surface);
    ASSERT_EQ(drawn.size(), 1000u);
    EXPECT_EQ(drawn[0], "moveTo 42 165");
    EXPECT_EQ(drawn[1], "lineTo 43 165");
    EXPECT_EQ(drawn[2], "lineTo 43 165");
    EXPECT_EQ(drawn[999], "lineTo 286 165");  // pair 500: X = 244
    // X falls from 255 back to 0 at pair 256, and even there the line is not lifted.
    EXPECT_EQ(operations(surface.log(), {"moveTo"}).size(), 1u);
}

TEST(XyPlot, DotsMarkEveryPairDrawnEvenAtTheEdges) {
    XyPlot plot;
    plot.xs[0] = 0, plot.ys[0] = 0;
    plot.xs[1] = 255, plot.ys[1] = 255;
    plot.xs[2] = 256, plot.ys[2] = 0;  // skipped
    RecordingSurface surface;
    // Unlike the trace dots, these appear for pair 0 and for the values 0 and 255. Each sits one
    // right of its point, 42 + 1 = 43 for pair 0, and pair 1 is marked twice.
    const std::vector<std::string> expected{"moveTo 43 265", "lineTo 43 266", "moveTo 298 10",
                                            "lineTo 298 11", "moveTo 298 10", "lineTo 298 11"};
    EXPECT_EQ(plot.draw(TraceStyle::Dots, surface), expected);
}

// X = 128 on the horizontal centre of the 500-wide example screen; X from 0
// to 255 spans 0.1 to 0.897 of the width.
TEST(XyPlot, ScalesToTheScreenAndKeepsThePen) {
    XyPlot plot;
    plot.xs[0] = 128, plot.ys[0] = 255;
    plot.xs[1] = 0, plot.ys[1] = 0;
    plot.xs[2] = 255, plot.ys[2] = 128;
    RecordingSurface surface;
    // The scale is 500 / 320 across and 400 / 256 down, both 1.5625: X = 0 is at 10 + trunc(32 x
    // 1.5625) = 60, and Y = 0 at 10 + trunc(255 x 1.5625) = 408.
    const std::vector<std::string> expected{"moveTo 260 10", "lineTo 60 408", "lineTo 60 408",
                                            "lineTo 458 208", "lineTo 458 208"};
    EXPECT_EQ(plot.draw(TraceStyle::Lines, surface, kExamplePanel), expected);
    // drawXyPlot() takes no colour, so this one is its own, again logged blue first.
    const std::vector<std::string> pens{"createPen solid 1 fafa64 -> pen1", "select pen1 -> pen0",
                                        "select pen0 -> pen1", "delete pen1"};
    EXPECT_EQ(penOperations(surface.log()), pens);
}

// ---------------------------------------------------------------- the exports

TEST(TraceExports, ReturnOneAndDrawNothingWithoutTheirArguments) {
    const Trace trace = traceOf({100, 100});
    XyPlot plot;
    // The address of an int is passed as the context, so a call must notice the missing argument
    // and return before it uses the context. The check at the end shows that the int was not
    // written.
    int notAContext = 0;
    for (uint32_t mode : {0u, 1u}) {
        EXPECT_EQ(sdDisplayData(nullptr, &kPanel, mode, trace.data(), &kColor), 1);
        EXPECT_EQ(sdDisplayData(&notAContext, nullptr, mode, trace.data(), &kColor), 1);
        EXPECT_EQ(sdDisplayData(&notAContext, &kPanel, mode, nullptr, &kColor), 1);
        EXPECT_EQ(sdDisplayData(&notAContext, &kPanel, mode, trace.data(), nullptr), 1);
        EXPECT_EQ(sdDisplayDataXYMode(nullptr, &kXyPanel, mode, plot.xs.data(), plot.ys.data()), 1);
        EXPECT_EQ(sdDisplayDataXYMode(&notAContext, nullptr, mode, plot.xs.data(), plot.ys.data()),
                  1);
        EXPECT_EQ(sdDisplayDataXYMode(&notAContext, &kXyPanel, mode, nullptr, plot.ys.data()), 1);
        EXPECT_EQ(sdDisplayDataXYMode(&notAContext, &kXyPanel, mode, plot.xs.data(), nullptr), 1);
    }
    EXPECT_EQ(notAContext, 0);
}

}  // namespace
}  // namespace scope::test
