// Lines, dots and pens drawn by the cairo backend, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "common/drawing/line_raster.h"
#include "common/drawing/test_hooks.h"
#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

// Draws with a new pen of that style and colour, then puts the old pen back.
template <class Draw>
void withPen(Canvas &canvas, PenStyle style, drawing::Colour colour, Draw &&draw) {
    // The pen is made, used and deleted within one draw call, as it belongs to the surface handed
    // to this lambda.
    canvas.draw([&](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(style, 1, colour);
        const drawing::Object previous = surface.select(pen);
        draw(surface);
        // The old pen goes back first, so that the pen being deleted is no longer the selected
        // one.
        surface.select(previous);
        surface.deleteObject(pen);
    });
}

// Row by row and left to right, the order in which the tests below expect a canvas to list its
// marked pixels. Rasterised pixels come in drawing order and need this before they are compared as
// text.
std::vector<Pixel> sorted(std::vector<Pixel> pixels) {
    std::sort(pixels.begin(), pixels.end(),
              [](const Pixel &a, const Pixel &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return pixels;
}

// The columns must be given from left to right, since the list is compared as it stands.
std::vector<Pixel> row(int y, std::initializer_list<int> xs) {
    std::vector<Pixel> pixels;
    for (const int x : xs) pixels.push_back({x, y});
    return pixels;
}

TEST(CairoLines, MarkEveryPixelButTheEndPoint) {
    struct Case {
        const char *name;
        drawing::Point from, to;
        std::vector<Pixel> pixels;
    };
    // The lists are in reading order, not drawing order: "left" starts at 15 and stops before 10,
    // which leaves columns 11 to 15.
    const Case cases[] = {
        {"right", {10, 5}, {15, 5}, row(5, {10, 11, 12, 13, 14})},
        {"left", {15, 5}, {10, 5}, row(5, {11, 12, 13, 14, 15})},
        {"down", {3, 2}, {3, 6}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {"up", {3, 6}, {3, 2}, {{3, 3}, {3, 4}, {3, 5}, {3, 6}}},
        {"dot", {7, 9}, {7, 10}, {{7, 9}}},
        {"nothing", {7, 9}, {7, 9}, {}},
        {"diagonal", {2, 2}, {6, 6}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
    };
    for (const auto &c : cases) {
        Canvas canvas(20, 12);
        withPen(canvas, PenStyle::Solid, kRed, [&](DrawingSurface &surface) {
            surface.moveTo(c.from.x, c.from.y);
            surface.lineTo(c.to.x, c.to.y);
        });
        EXPECT_EQ(toString(canvas.pixelsOf(kRed)), toString(c.pixels)) << c.name;
        // The colour check alone would miss extra pixels in other shades, such as the blended
        // edges of an antialiased line; equal counts rule them out.
        EXPECT_EQ(canvas.marked().size(), c.pixels.size())
            << c.name << ": only in the pen's colour";
    }
}

TEST(CairoLines, MarkExactlyTheRasterisedPixelsOfAnySlope) {
    std::mt19937 random(11);
    // Coordinates reach beyond the 32 by 32 canvas on each side, so lines that enter, leave or
    // miss it are covered too.
    std::uniform_int_distribution<int> coordinate(-8, 40);
    const drawing::PixelBounds canvasBounds{0, 0, 31, 31};
    for (int i = 0; i < 300; ++i) {
        const drawing::Point from{coordinate(random), coordinate(random)};
        const drawing::Point to{coordinate(random), coordinate(random)};
        std::vector<Pixel> expected;
        // The expected pixels come from the rasteriser itself, so this test checks that the
        // backend puts exactly those on the surface, with nothing added or lost on the way.
        drawing::rasterizeLine(from.x, from.y, to.x, to.y, canvasBounds,
                               [&](int32_t x, int32_t y, uint64_t) {
                                   expected.push_back({x, y});
                               });
        Canvas canvas(32, 32);
        withPen(canvas, PenStyle::Solid, kBlue, [&](DrawingSurface &surface) {
            surface.moveTo(from.x, from.y);
            surface.lineTo(to.x, to.y);
        });
        ASSERT_EQ(toString(canvas.marked()), toString(sorted(expected)))
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")";
    }
}

TEST(CairoLines, JoinedLinesContinueFromTheLastEndPoint) {
    Canvas canvas(12, 12);
    withPen(canvas, PenStyle::Solid, kRed, [](DrawingSurface &surface) {
        // Each corner is left out by the line that ends there and marked by the one that starts
        // there: (4,1) comes from the second line and (4,3) from the third. The last end point,
        // (1,3), stays unmarked.
        surface.moveTo(1, 1);
        surface.lineTo(4, 1);
        surface.lineTo(4, 3);
        surface.lineTo(1, 3);
    });
    EXPECT_EQ(toString(canvas.marked()), "(1,1) (2,1) (3,1) (4,1) (4,2) (2,3) (3,3) (4,3)");
}

TEST(CairoLines, DottedPenMarksThreeAndSkipsThreeFromEachMoveTo) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*draw)(DrawingSurface &);
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {"one line",
         [](DrawingSurface &s) {
             s.moveTo(0, 3);
             s.lineTo(20, 3);
         },
         row(3, {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19})},
        {"the pattern runs on across a joined line",
         [](DrawingSurface &s) {
             s.moveTo(0, 3);
             s.lineTo(4, 3);
             // The first line used four steps, so this one starts at position 4 of the pattern:
             // columns 4 and 5 finish the gap and column 6 begins a dash.
             s.lineTo(13, 3);
         },
         row(3, {0, 1, 2, 6, 7, 8, 12})},
        {"a move-to starts it again",
         [](DrawingSurface &s) {
             s.moveTo(0, 3);
             s.lineTo(4, 3);
             // The position does not change, but the pattern goes back to 0: columns 4 to 6 are
             // marked, where the joined line above leaves 4 and 5 blank.
             s.moveTo(4, 3);
             s.lineTo(13, 3);
         },
         row(3, {0, 1, 2, 4, 5, 6, 10, 11, 12})},
        {"leftwards from the start point",
         [](DrawingSurface &s) {
             // The pattern counts from the start point on the right: 19, 18 and 17 are marked, 16
             // to 14 skipped, 13 to 11 marked, and 10 falls in the next gap.
             s.moveTo(19, 3);
             s.lineTo(9, 3);
         },
         row(3, {11, 12, 13, 17, 18, 19})},
        {"vertical",
         [](DrawingSurface &s) {
             s.moveTo(5, 0);
             s.lineTo(5, 10);
         },
         {{5, 0}, {5, 1}, {5, 2}, {5, 6}, {5, 7}, {5, 8}}},
    };
    for (const auto &c : cases) {
        Canvas canvas(21, 11);
        withPen(canvas, PenStyle::Dot, kGridGrey, c.draw);
        EXPECT_EQ(toString(canvas.pixelsOf(kGridGrey)), toString(c.pixels)) << c.name;
        EXPECT_EQ(canvas.marked().size(), c.pixels.size()) << c.name;
    }
}

TEST(CairoLines, DottedPenLeavesItsGapsAsTheyWere) {
    Canvas canvas(12, 3, kBlue);
    withPen(canvas, PenStyle::Dot, kRed, [](DrawingSurface &surface) {
        surface.moveTo(0, 1);
        surface.lineTo(12, 1);
    });
    EXPECT_EQ(toString(canvas.pixelsOf(kRed)), toString(row(1, {0, 1, 2, 6, 7, 8})));
    // Columns 4 and 10 lie in the two gaps, 3 to 5 and 9 to 11. They keep the canvas's blue, so
    // the pen fills no background between its dots.
    EXPECT_EQ(canvas.at(4, 1), kBlue);
    EXPECT_EQ(canvas.at(10, 1), kBlue);
}

TEST(CairoLines, ContextPenIsTheSourceColourOnePixelWide) {
    Canvas canvas(12, 12);
    setSource(canvas.context(), kMagenta);
    // The context's own line width must have no effect: a width of 5 would mark several rows
    // instead of row 6 alone.
    cairo_set_line_width(canvas.context(), 5);
    canvas.draw([](DrawingSurface &surface) {
        surface.moveTo(2, 6);
        surface.lineTo(10, 6);
    });
    EXPECT_EQ(toString(canvas.marked()), toString(row(6, {2, 3, 4, 5, 6, 7, 8, 9})));
    EXPECT_EQ(canvas.pixelsOf(kMagenta).size(), 8u);
}

TEST(CairoLines, SelectingTheContextPenAgainDrawsInIt) {
    Canvas canvas(12, 6);
    setSource(canvas.context(), kBlue);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(PenStyle::Solid, 1, kRed);
        const drawing::Object contextPen = surface.select(pen);
        // The pen in use before the first select has a handle as well, which is what lets it be
        // selected again. A failed ASSERT here leaves the lambda, not the whole test.
        ASSERT_NE(contextPen, nullptr);
        surface.moveTo(0, 1);
        surface.lineTo(5, 1);
        // Selecting returns the object that was replaced, so this also shows that the red pen was
        // the one in use.
        EXPECT_EQ(surface.select(contextPen), pen);
        surface.deleteObject(pen);
        surface.moveTo(0, 3);
        surface.lineTo(5, 3);
    });
    EXPECT_EQ(toString(canvas.pixelsOf(kRed)), toString(row(1, {0, 1, 2, 3, 4})));
    EXPECT_EQ(toString(canvas.pixelsOf(kBlue)), toString(row(3, {0, 1, 2, 3, 4})));
}

TEST(CairoLines, LaterDrawingPaintsOverEarlier) {
    Canvas canvas(12, 12);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object red = surface.createPen(PenStyle::Solid, 1, kRed);
        const drawing::Object blue = surface.createPen(PenStyle::Solid, 1, kBlue);
        const drawing::Object entryPen = surface.select(red);
        surface.moveTo(0, 2);  // crossed by the blue line
        surface.lineTo(12, 2);
        surface.moveTo(0, 6);  // covered by the rectangle's interior
        surface.lineTo(12, 6);
        surface.select(blue);
        surface.moveTo(5, 0);
        // The end point (5,4) is not marked, so the blue line stops just above the rectangle's top
        // row.
        surface.lineTo(5, 4);
        // The entry pen has to be back before the rectangle is drawn, or its outline would be blue
        // instead of black.
        surface.select(entryPen);
        surface.rectangle(2, 4, 10, 9);
        surface.select(red);
        surface.moveTo(4, 7);  // over the interior
        surface.lineTo(7, 7);
        surface.select(entryPen);
        surface.deleteObject(red);
        surface.deleteObject(blue);
    });
    EXPECT_EQ(canvas.at(5, 2), kBlue);
    EXPECT_EQ(canvas.at(4, 2), kRed);
    EXPECT_EQ(canvas.at(1, 6), kRed);
    // Column 2 is the left outline, and column 10 below is still red: the rectangle's right edge
    // is exclusive, so it covers columns 2 to 9.
    EXPECT_EQ(canvas.at(2, 6), drawing::rgb(0, 0, 0));  // the outline
    EXPECT_EQ(canvas.at(5, 6), kWhite);
    EXPECT_EQ(canvas.at(10, 6), kRed);
    // The red line drawn after the rectangle shows on top of its white interior.
    EXPECT_EQ(canvas.at(5, 7), kRed);
}

TEST(CairoLines, WiderPensDrawOnePixelLines) {
    Canvas canvas(12, 12);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(PenStyle::Solid, 4, kRed);
        const drawing::Object previous = surface.select(pen);
        surface.moveTo(1, 5);
        surface.lineTo(9, 5);
        surface.select(previous);
        surface.deleteObject(pen);
    });
    // From 1 up to but not including 9 is 8 pixels; a pen really 4 wide would mark about four
    // times as many.
    EXPECT_EQ(canvas.marked().size(), 8u);
}

TEST(CairoLines, StayWithinTheClipAndTheSurface) {
    Canvas canvas(16, 16);
    // The clip covers columns and rows 4 to 11, since the rectangle is 8 wide and 8 high.
    cairo_rectangle(canvas.context(), 4, 4, 8, 8);
    cairo_clip(canvas.context());
    withPen(canvas, PenStyle::Solid, kRed, [](DrawingSurface &surface) {
        surface.moveTo(-1000000, 6);
        surface.lineTo(1000000, 6);
        surface.moveTo(INT32_MIN, INT32_MIN);
        surface.lineTo(INT32_MAX, INT32_MAX);
    });
    std::vector<Pixel> expected = row(6, {4, 5, 6, 7, 8, 9, 10, 11});
    // The diagonal crosses row 6 at (6,6), which the row already lists. Adding it again would put
    // it in the expected text twice, while a canvas pixel is listed once.
    for (int i = 4; i < 12; ++i)
        if (i != 6) expected.push_back({i, i});
    EXPECT_EQ(toString(canvas.marked()), toString(sorted(expected)));
}

// An empty clip leaves a line no pixel to mark. On a surface shifted a
// billion pixels away the line once still stepped through every row between
// the empty bounds' edges: seconds for one line.
TEST(Lines, AnEmptyClipOnAFarShiftedSurfaceCostsNothing) {
    Canvas canvas(700, 700);
    // User space starts a billion pixels to the right of and below the 700 by 700 surface, so the
    // empty clip rectangle lies far outside the image.
    cairo_translate(canvas.context(), 1e9, 1e9);
    cairo_rectangle(canvas.context(), 0, 0, 0, 0);
    cairo_clip(canvas.context());
    // The counter is reset just before drawing, so it holds the steps of these two lines alone.
    drawing::resetLineStepsForTesting();
    withPen(canvas, PenStyle::Solid, kRed, [](DrawingSurface &surface) {
        // Each line spans the full int32_t range, 4294967295 steps if it were walked from end to
        // end.
        surface.moveTo(5, INT32_MIN);
        surface.lineTo(5, INT32_MAX);
        surface.moveTo(INT32_MIN, 5);
        surface.lineTo(INT32_MAX, 5);
    });
    // Each line is at most one run that goes to cairo whole.
    EXPECT_LE(drawing::lineStepsForTesting(), 2u);
    EXPECT_TRUE(canvas.marked().empty());
}

}  // namespace
}  // namespace scope::test
