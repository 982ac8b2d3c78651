// The pixels of one-pixel lines, before any drawing library is involved.
#include "common/drawing/line_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::PixelBounds;
using drawing::rasterizeLine;

// Pins down which pixels a one-pixel line visits: the start point but not the end point, one pixel
// for each step along the longer axis, and ties towards the smaller coordinate. The tests compare
// the visited pixels with hand-written lists, with the same line drawn backwards and with a slow
// computation of each column in 64-bit integers. Pixel lists are compared as text, so a mismatch
// shows coordinates. The bounds tests check that clipping changes neither the pixels nor the step
// numbers nor the returned length, and that the work stays close to what is visible.
constexpr PixelBounds kEverywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Pixels stay in the order of the callbacks, so comparing two lists also checks the direction of
// travel. The step number is dropped; tests that need it call rasterizeLine themselves.
std::vector<Pixel> pixelsOfLine(int x0, int y0, int x1, int y1,
                                const PixelBounds &bounds = kEverywhere) {
    std::vector<Pixel> pixels;
    rasterizeLine(x0, y0, x1, y1, bounds, [&](int32_t x, int32_t y, uint64_t) {
        pixels.push_back({x, y});
    });
    return pixels;
}

struct LineCase {
    const char *name;
    int x0, y0, x1, y1;
    std::vector<Pixel> pixels;  // in drawing order
};

// The end point is left out of each list, so the list's size is also the line's length, the larger
// of |dx| and |dy|: 4 for "right", 0 for "empty". In "shallow, ties" step 1 lies at y = 0.5 and
// goes to 0, and step 3 lies at 1.5 and goes to 1.
const LineCase kLines[] = {
    {"right", 10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
    {"left", 14, 5, 10, 5, {{14, 5}, {13, 5}, {12, 5}, {11, 5}}},
    {"down", 3, 2, 3, 5, {{3, 2}, {3, 3}, {3, 4}}},
    {"up", 3, 5, 3, 2, {{3, 5}, {3, 4}, {3, 3}}},
    {"dot", 7, 9, 7, 10, {{7, 9}}},
    {"empty", 7, 9, 7, 9, {}},
    {"diagonal down right", 2, 2, 6, 6, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
    {"diagonal down left", 6, 2, 2, 6, {{6, 2}, {5, 3}, {4, 4}, {3, 5}}},
    {"diagonal up left", 6, 6, 2, 2, {{6, 6}, {5, 5}, {4, 4}, {3, 3}}},
    // Ties (the ideal line at y + 0.5) go to the smaller coordinate.
    {"shallow, ties", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {"shallow reversed, ties", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
    {"shallow rising, ties", 0, 2, 4, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
    {"shallow, no ties", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
    {"steep, ties", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
    {"steep up", 2, 6, 0, 0, {{2, 6}, {2, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}}},
};

TEST(LineRaster, MarksOnePixelPerColumnUpToTheEndPoint) {
    for (const auto &c : kLines) {
        EXPECT_EQ(toString(pixelsOfLine(c.x0, c.y0, c.x1, c.y1)), toString(c.pixels)) << c.name;
        // With bounds that cut nothing off, the steps must count up from 0 without a gap.
        uint64_t expectedSteps = 0;
        std::vector<uint64_t> steps;
        const uint64_t length =
            rasterizeLine(c.x0, c.y0, c.x1, c.y1, kEverywhere,
                          [&](int32_t, int32_t, uint64_t step) { steps.push_back(step); });
        EXPECT_EQ(length, c.pixels.size()) << c.name;
        for (const uint64_t step : steps) EXPECT_EQ(step, expectedSteps++) << c.name;
    }
}

// A tie goes by coordinate and not by direction, so both ways choose the same pixels between the
// ends. From (0,0) to (4,2) the line holds (1,0), (2,1) and (3,1) whichever end it starts from.
TEST(LineRaster, ALineAndItsReverseShareAllButTheirEndPoints) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    for (int i = 0; i < 500; ++i) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = coordinate(random), y1 = coordinate(random);
        // With both ends equal, the lists would hold just the one point pushed below and match
        // without testing anything.
        if (x0 == x1 && y0 == y1) continue;
        std::vector<Pixel> forward = pixelsOfLine(x0, y0, x1, y1);
        std::vector<Pixel> backward = pixelsOfLine(x1, y1, x0, y0);
        // Each direction leaves out its own end point; adding it gives both lists the same set of
        // pixels.
        forward.push_back({x1, y1});
        backward.push_back({x0, y0});
        std::sort(forward.begin(), forward.end());
        std::sort(backward.begin(), backward.end());
        ASSERT_EQ(toString(forward), toString(backward))
            << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")";
    }
}

TEST(LineRaster, BoundsKeepThePixelsAndStepsOfTheWholeLine) {
    const PixelBounds bounds{0, 0, 9, 9};
    const std::vector<Pixel> whole = pixelsOfLine(-7, -3, 25, 12);
    std::vector<Pixel> inside;
    // All four edges of the bounds are inclusive, so 0 to 9 is ten columns and ten rows.
    std::copy_if(whole.begin(), whole.end(), std::back_inserter(inside),
                 [](const Pixel &p) { return p.x >= 0 && p.x <= 9 && p.y >= 0 && p.y <= 9; });
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(toString(pixelsOfLine(-7, -3, 25, 12, bounds)), toString(inside));

    std::vector<uint64_t> steps;
    // The returned length is that of the whole line, 25 + 7 = 32 columns, although the callback
    // sees just the part within the bounds.
    EXPECT_EQ(rasterizeLine(25, 12, -7, -3, bounds,
                            [&](int32_t, int32_t, uint64_t step) { steps.push_back(step); }),
              32u);
    ASSERT_FALSE(steps.empty());
    // At step 16 the ideal y is 12 - 16 * 15 / 32 = 4.5, a tie that goes to 4, so that pixel lies
    // within the bounds and is the first one reported.
    EXPECT_EQ(steps.front(), 25u - 9u);  // x = 9 is the 17th column from x = 25
}

TEST(LineRaster, TheLongestLinesVisitOnlyTheirVisiblePart) {
    const PixelBounds bounds{0, 0, 3, 3};
    // This line is 4294967295 steps long, a difference that does not fit in an int32_t. Four
    // pixels are visible, and the test ends quickly because the columns before and after them are
    // skipped.
    EXPECT_EQ(toString(pixelsOfLine(INT32_MIN, 1, INT32_MAX, 1, bounds)),
              "(0,1) (1,1) (2,1) (3,1)");
    EXPECT_EQ(toString(pixelsOfLine(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, bounds)),
              "(3,3) (2,2) (1,1) (0,0)");
    EXPECT_EQ(rasterizeLine(INT32_MIN, 0, INT32_MAX, 0, bounds, [](int32_t, int32_t, uint64_t) {}),
              UINT32_MAX);
}

// Each pixel computed on its own: the nearest pixel of the ideal line in its
// column, ties to the smaller coordinate.
std::vector<Pixel> pixelsByDivision(int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                    const PixelBounds &bounds) {
    // 64 bits, because the difference of two int32_t coordinates can need 33.
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // A line of length 0 never enters the loop, which also keeps twiceLength from being a zero
    // divisor.
    const int64_t length = std::llabs(xMajor ? dx : dy);
    std::vector<Pixel> pixels;
    for (int64_t step = 0; step < length; ++step) {
        // The minor coordinate times 2 * length, exactly.
        const int64_t twiceScaled = 2 * ((xMajor ? y0 : x0) * length + step * (xMajor ? dy : dx));
        const int64_t twiceLength = 2 * length;
        // Floor of (twiceScaled + length) / twiceLength, minus one on an exact tie.
        const int64_t shifted = twiceScaled + length;
        // C++ division rounds towards zero, so a negative remainder needs one less to give the
        // floor: -3 / 8 is 0 with remainder -3, and the floor is -1.
        int64_t minor = shifted / twiceLength - (shifted % twiceLength < 0 ? 1 : 0);
        // No remainder means the ideal line runs exactly between two pixels. From (0,0) to (4,2),
        // step 1 gives twiceScaled 4, shifted 8 and twiceLength 8; the floor is 1 and the tie
        // takes it down to 0.
        if ((shifted % twiceLength + twiceLength) % twiceLength == 0) --minor;
        const int64_t major = (xMajor ? x0 : y0) + step * ((xMajor ? dx : dy) > 0 ? 1 : -1);
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        // The bounds are applied after each pixel is computed, so they cannot influence which
        // pixel a column gets.
        if (x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom)
            pixels.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
    return pixels;
}

TEST(LineRaster, SteppingMarksWhatEachColumnComputedOnItsOwnMarks) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-900, 900);
    const PixelBounds screen{0, 0, 799, 599};
    for (int i = 0; i < 3000; ++i) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = coordinate(random), y1 = coordinate(random);
        // The screen cuts off the start of many lines, so stepping has to begin partway along with
        // the same rounding as if it had come from the start point.
        for (const PixelBounds &bounds : {kEverywhere, screen})
            ASSERT_EQ(toString(pixelsOfLine(x0, y0, x1, y1, bounds)),
                      toString(pixelsByDivision(x0, y0, x1, y1, bounds)))
                << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")";
    }
}

// A line crossing a corner of the bounds is walked over the few columns (or
// rows) where it lies within them, not over every column of the bounds.
TEST(LineRaster, ALineIsWalkedOnlyWhereItCrossesTheBounds) {
    const PixelBounds bounds{0, 0, 99, 99};
    struct Case {
        const char *name;
        int32_t x0, y0, x1, y1;
    };
    // The first line follows y = x - 95, so it is within the bounds for x = 95 to 99 alone: 5
    // pixels, where the bounds have 100 columns.
    const Case cases[] = {
        {"diagonal past the top right", -1000000, -1000095, 1000000, 999905},
        {"shallow past the top right", 90 - 3000000, -1000000, 90 + 3000000, 1000000},
        {"steep past the bottom left", 5 - 1000000, 95 - 2000000, 5 + 1000000, 95 + 2000000},
        {"the longest diagonal", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const Case &c : cases) {
        const std::vector<Pixel> inside = pixelsOfLine(c.x0, c.y0, c.x1, c.y1, bounds);
        ASSERT_FALSE(inside.empty()) << c.name;
        if (c.x0 != INT32_MIN) {  // too long to compute column by column
            EXPECT_EQ(toString(inside), toString(pixelsByDivision(c.x0, c.y0, c.x1, c.y1, bounds)))
                << c.name;
        }
        // The plan tells how many steps a walk would take, so the cost is checked without timing
        // anything.
        const uint64_t walked =
            drawing::stepsToWalk(drawing::planLine(c.x0, c.y0, c.x1, c.y1, bounds));
        // A few steps beyond the visible ones are allowed: the first case may walk 17 for its 5
        // pixels, far fewer than 100.
        EXPECT_LE(walked, inside.size() + 12) << c.name;
    }
}

// Bounds whose right lies left of their left (or bottom above top), as a
// clip beside the surface gives them, hold no pixel: once the columns between
// the two edges were visited and marked, outside the image.
TEST(LineRaster, EmptyBoundsMarkNothing) {
    const PixelBounds emptyAcross{0, 0, -50, 9};
    const PixelBounds emptyDown{0, 0, 9, -50};
    // The lines run across, up and on a slant through the gap between the swapped edges, where a
    // walk that took the edges in either order would find pixels.
    for (const PixelBounds &bounds : {emptyAcross, emptyDown}) {
        EXPECT_EQ(toString(pixelsOfLine(-100, 5, 100, 5, bounds)), "");
        EXPECT_EQ(toString(pixelsOfLine(5, 100, 5, -100, bounds)), "");
        EXPECT_EQ(toString(pixelsOfLine(-100, -90, 100, 95, bounds)), "");
    }
    // Nothing is marked, yet the length is still the whole line's 200 steps.
    EXPECT_EQ(rasterizeLine(-100, 5, 100, 5, emptyAcross, [](int32_t, int32_t, uint64_t) {}), 200u);
}

TEST(LineRaster, DottedPatternIsThreeOnThreeOff) {
    // Twelve positions are two periods of six, so the repeat is checked as well as the first dash
    // and gap.
    std::string pattern;
    for (uint64_t position = 0; position < 12; ++position)
        pattern += drawing::dotPatternMarks(position) ? '#' : '.';
    EXPECT_EQ(pattern, "###...###...");
}

}  // namespace
}  // namespace scope::test
