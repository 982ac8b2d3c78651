// Rectangles and filled polygon regions drawn by the cairo backend.
#include <gtest/gtest.h>

#include <climits>

#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

// The canvases compared through rendering() start out grey, a colour no test paints with, so a
// pixel the drawing left alone cannot pass for a white interior.
constexpr drawing::Colour kGrey = drawing::rgb(128, 128, 128);

// What a pixel of a rectangle should be: 'o' outline, 'i' interior, '.' left alone.
std::string rendering(const Canvas &canvas, drawing::Colour outline, drawing::Colour interior) {
    std::string picture;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const drawing::Colour colour = canvas.at(x, y);
            // Only an exact colour match counts: a pixel blended by antialiasing shows as '.' and
            // breaks the picture wherever 'o' or 'i' is expected.
            picture += colour == outline ? 'o' : colour == interior ? 'i' : '.';
        }
        picture += '\n';
    }
    return picture;
}

TEST(CairoRectangle, OutlineInThePenAndInteriorInTheBrushUpToRightAndBottomLess1) {
    Canvas canvas(10, 9, kGrey);
    setSource(canvas.context(), kBlue);
    // No pen or brush is selected, so the expected outline is the blue source set on the context
    // and the interior is white. The right and bottom coordinates are exclusive: 2, 3, 8, 7 covers
    // columns 2 to 7 and rows 3 to 6.
    canvas.draw([](DrawingSurface &surface) { surface.rectangle(2, 3, 8, 7); });
    EXPECT_EQ(rendering(canvas, kBlue, kWhite),
              "..........\n"
              "..........\n"
              "..........\n"
              "..oooooo..\n"
              "..oiiiio..\n"
              "..oiiiio..\n"
              "..oooooo..\n"
              "..........\n"
              "..........\n");
}

TEST(CairoRectangle, SmallAndReversedRectangles) {
    struct Case {
        const char *name;
        int left, top, right, bottom;
        const char *picture;
    };
    // Reversed corners must be put in order before the exclusive edges are applied: 6, 4, 1, 0
    // gives the same pixels as 1, 0, 6, 4, which are columns 1 to 5 and rows 0 to 3. A rectangle
    // one pixel wide or high is all outline, and one with left equal to right draws nothing.
    const Case cases[] = {
        {"reversed corners", 6, 4, 1, 0, ".ooooo\n.oiiio\n.oiiio\n.ooooo\n......\n"},
        {"one pixel high", 1, 1, 5, 2, "......\n.oooo.\n......\n......\n......\n"},
        {"one pixel wide", 2, 0, 3, 3, "..o...\n..o...\n..o...\n......\n......\n"},
        {"one pixel", 4, 3, 5, 4, "......\n......\n......\n....o.\n......\n"},
        {"two by two, no interior", 1, 1, 3, 3, "......\n.oo...\n.oo...\n......\n......\n"},
        {"no width", 2, 1, 2, 4, "......\n......\n......\n......\n......\n"},
    };
    for (const auto &c : cases) {
        Canvas canvas(6, 5, kGrey);
        setSource(canvas.context(), kBlue);
        canvas.draw(
            [&](DrawingSurface &surface) { surface.rectangle(c.left, c.top, c.right, c.bottom); });
        EXPECT_EQ(rendering(canvas, kBlue, kWhite), c.picture) << c.name;
    }
}

TEST(CairoRectangle, DottedOutlineRunsClockwiseFromTheTopLeft) {
    Canvas canvas(9, 6, kGrey);
    canvas.draw([](DrawingSurface &surface) {
        // The dots run three pixels on and three off. The outline of columns 0 to 7 and rows 0 to
        // 4 has 22 positions, so 0-2, 6-8, 12-14 and 18-20 are red and position 21 begins a gap.
        // The gaps keep the grey background; the brush must not show through them.
        const drawing::Object pen = surface.createPen(PenStyle::Dot, 1, kRed);
        const drawing::Object brush = surface.createSolidBrush(kBlue);
        const drawing::Object previousPen = surface.select(pen);
        const drawing::Object previousBrush = surface.select(brush);
        surface.rectangle(0, 0, 8, 5);
        // The earlier pen and brush go back first, so that neither object is still selected when
        // it is deleted.
        surface.select(previousPen);
        surface.select(previousBrush);
        surface.deleteObject(pen);
        surface.deleteObject(brush);
    });
    // Positions along the outline: top 0-6, right side 7-10, bottom 11-17
    // (right to left), left side 18-21 (upwards).
    EXPECT_EQ(rendering(canvas, kRed, kBlue),
              "ooo...oo.\n"
              ".iiiiiio.\n"
              "oiiiiii..\n"
              "oiiiiii..\n"
              "o...ooo..\n"
              ".........\n");
}

// cairo holds device coordinates within 2^23 of the origin and wraps what
// lies beyond, so a shape reaching far past the surface once filled a
// wrapped-around part of it rather than its own pixels.
TEST(CairoShapes, CornersFarBeyondTheSurfaceFillOnlyTheirOwnPixels) {
    struct Case {
        const char *name;
        bool region;  // else a rectangle
        int left, top, right, bottom;
        const char *picture;
    };
    // An edge beyond the surface must not appear at its border: the first case has no 'o' down
    // column 9, because its right side lies far outside. The distance from INT32_MIN to 6 is
    // 2147483654, more than a 32-bit int can hold, so these cases also exercise the width and
    // height arithmetic.
    const Case cases[] = {
        {"rectangle to the far right", false, 3, 1, INT32_MAX, 5,
         "..........\n...ooooooo\n...oiiiiii\n...oiiiiii\n...ooooooo\n..........\n"},
        {"rectangle from the far top left", false, INT32_MIN, INT32_MIN, 6, 5,
         "iiiiio....\niiiiio....\niiiiio....\niiiiio....\noooooo....\n..........\n"},
        {"region to the far bottom right", true, 3, 1, INT32_MAX, INT32_MAX,
         "..........\n...iiiiiii\n...iiiiiii\n...iiiiiii\n...iiiiiii\n...iiiiiii\n"},
        {"region from the far left", true, INT32_MIN, 2, 6, 5,
         "..........\n..........\niiiiii....\niiiiii....\niiiiii....\n..........\n"},
    };
    for (const auto &c : cases) {
        Canvas canvas(10, 6, kGrey);
        setSource(canvas.context(), kBlue);
        canvas.draw([&](DrawingSurface &surface) {
            const drawing::Object brush = surface.createSolidBrush(kMagenta);
            const drawing::Object entryBrush = surface.select(brush);
            // A region is filled with the brush it is handed and gets no outline, so its pictures
            // contain only 'i'. The rectangle takes the selected brush instead.
            if (c.region) {
                const drawing::Object region = surface.createPolygonRegion(
                    {{{c.left, c.top}, {c.left, c.bottom}, {c.right, c.bottom}, {c.right, c.top}}});
                surface.fillRegion(region, brush);
                surface.deleteObject(region);
            } else {
                surface.rectangle(c.left, c.top, c.right, c.bottom);
            }
            surface.select(entryBrush);
            surface.deleteObject(brush);
        });
        EXPECT_EQ(rendering(canvas, kBlue, kMagenta), c.picture) << c.name;
    }
}

TEST(CairoRegion, HoldsItsLeftAndTopEdgesButNotItsRightAndBottomOnes) {
    // The same rectangle three ways: the second order starts at another corner, and the third runs
    // round in the opposite direction. Neither may change which pixels are filled.
    const std::array<drawing::Point, 4> orders[] = {
        {{{5, 4}, {5, 9}, {12, 9}, {12, 4}}},
        {{{12, 9}, {12, 4}, {5, 4}, {5, 9}}},
        {{{5, 4}, {12, 4}, {12, 9}, {5, 9}}},
    };
    for (const auto &corners : orders) {
        Canvas canvas(16, 12);
        canvas.draw([&](DrawingSurface &surface) {
            const drawing::Object region = surface.createPolygonRegion(corners);
            const drawing::Object brush = surface.createSolidBrush(kMagenta);
            surface.fillRegion(region, brush);
            surface.deleteObject(region);
            surface.deleteObject(brush);
        });
        std::vector<Pixel> expected;
        // Columns 5 to 11 and rows 4 to 8 make 35 pixels, listed row by row because the comparison
        // below depends on order.
        for (int y = 4; y < 9; ++y)
            for (int x = 5; x < 12; ++x) expected.push_back({x, y});
        EXPECT_EQ(toString(canvas.marked()), toString(expected));
        // The count of pure magenta pixels must match too, so no edge pixel may be a blend.
        EXPECT_EQ(canvas.pixelsOf(kMagenta).size(), expected.size());
    }
}

TEST(CairoRegion, GeneralQuadrilateralsFillByTheEvenOddRule) {
    Canvas canvas(12, 12);
    canvas.draw([](DrawingSurface &surface) {
        // The two diagonals cross at (5, 5), leaving one triangle against the left edge and one
        // against the right.
        const drawing::Object bowTie =
            surface.createPolygonRegion({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
        const drawing::Object brush = surface.createSolidBrush(kRed);
        surface.fillRegion(bowTie, brush);
        surface.deleteObject(bowTie);
        surface.deleteObject(brush);
    });
    EXPECT_EQ(canvas.at(1, 5), kRed);     // left wing
    EXPECT_EQ(canvas.at(8, 5), kRed);     // right wing
    EXPECT_EQ(canvas.at(5, 1), kWhite);   // above the crossing
    EXPECT_EQ(canvas.at(5, 8), kWhite);   // below it
    EXPECT_EQ(canvas.at(10, 5), kWhite);  // the right edge is outside
    const std::size_t filled = canvas.marked().size();
    // The bounds are loose because pixels along the diagonals may fall on either side; the exact
    // area is 50.
    EXPECT_GT(filled, 40u);  // two triangles of 25 units each
    EXPECT_LT(filled, 60u);
}

}  // namespace
}  // namespace scope::test
