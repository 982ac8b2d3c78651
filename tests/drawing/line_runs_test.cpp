// A line's runs hold exactly the pixels, steps and dashes that walking it
// pixel by pixel marks, whatever its slope, direction, length and bounds.
#include "common/drawing/line_runs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace scope::test {
namespace {

using drawing::LinePlan;
using drawing::PixelBounds;

// Turns one line plan into marks in two ways and demands the same list from both. The first walks
// the plan pixel by pixel and asks the dot pattern about each step; the second takes the plan's
// runs, cuts them into dashes when the line is dotted, and expands them into single pixels. Marks
// are compared in drawing order with their step numbers, so a run in the wrong place, order or
// phase of the pattern fails. The tests feed this comparison with short lines of many slopes,
// random lines cut by small bounds, and lines near the limits of int32_t.
struct Mark {
    int64_t x;
    int64_t y;
    uint64_t step;
    bool operator==(const Mark &) const = default;
};

// GoogleTest finds this function through Mark's namespace and prints marks with it when a
// comparison fails.
void PrintTo(const Mark &mark, std::ostream *out) {
    *out << "(" << mark.x << "," << mark.y << ") at step " << mark.step;
}

std::vector<Mark> walked(const LinePlan &plan, bool dotted, uint64_t patternStart) {
    std::vector<Mark> marks;
    drawing::walkLine(plan, [&](int32_t x, int32_t y, uint64_t step) {
        // The step counts from the line's start point and not from the bounds' edge, so clipping
        // does not shift the pattern.
        if (!dotted || drawing::dotPatternMarks(patternStart + step)) marks.push_back({x, y, step});
    });
    return marks;
}

std::vector<Mark> fromRuns(const LinePlan &plan, bool dotted, uint64_t patternStart) {
    std::vector<Mark> marks;
    // A plan without steps has nothing to expand and must match a walk that marks nothing.
    if (!plan.steps) return marks;
    const drawing::LineSteps &line = *plan.steps;
    // A run is count pixels that share one minor coordinate. The step is absolute: major0 belongs
    // to step 0 even when the run starts later, so major0 = 10 with majorSign = -1 puts step 3 at
    // 7.
    const auto add = [&](int64_t minor, int64_t from, int64_t count) {
        for (int64_t s = from; s < from + count; ++s) {
            const int64_t major = line.major0 + line.majorSign * s;
            marks.push_back(plan.xMajor ? Mark{major, minor, uint64_t(s)}
                                        : Mark{minor, major, uint64_t(s)});
        }
    };
    // One splitter serves all runs of the line, since a dash of three pixels may begin in one run
    // and end in the next.
    drawing::DashSplitter dashes(patternStart, line.first);
    drawing::forEachRun(line, [&](int64_t minor, int64_t from, int64_t count) {
        if (!dotted) return add(minor, from, count);
        dashes.split(from, count, [&](int64_t dash, int64_t n) { add(minor, dash, n); });
    });
    return marks;
}

std::string describe(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelBounds &b,
                     bool dotted, uint64_t patternStart) {
    std::ostringstream out;
    out << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ") in [" << b.left << ","
        << b.top << " " << b.right << "," << b.bottom << "]" << (dotted ? " dotted from " : "")
        << (dotted ? std::to_string(patternStart) : "");
    return out.str();
}

void expectSameMarks(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelBounds &bounds,
                     bool dotted, uint64_t patternStart) {
    const LinePlan plan = drawing::planLine(x0, y0, x1, y1, bounds);
    const std::vector<Mark> byPixel = walked(plan, dotted, patternStart);
    const std::vector<Mark> byRun = fromRuns(plan, dotted, patternStart);
    // A failed ASSERT leaves this function, so the loop below does not index past the shorter
    // list.
    ASSERT_EQ(byRun.size(), byPixel.size())
        << describe(x0, y0, x1, y1, bounds, dotted, patternStart);
    for (std::size_t i = 0; i < byRun.size(); ++i)
        ASSERT_EQ(byRun[i], byPixel[i])
            << describe(x0, y0, x1, y1, bounds, dotted, patternStart) << ", mark " << i;
}

constexpr PixelBounds kEverywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

TEST(LineRuns, HoldThePixelsOfEverySlopeAndDirection) {
    for (int32_t dx = -13; dx <= 13; ++dx)
        for (int32_t dy = -13; dy <= 13; ++dy)
            for (const bool dotted : {false, true})
                for (uint64_t start = 0; start < (dotted ? 6u : 1u); ++start)
                    expectSameMarks(3, -2, 3 + dx, -2 + dy, kEverywhere, dotted, start);
}

// Bounds cut lines at their start, their end, across the minor axis (where
// whole runs are left out and the pattern goes on over them) or everywhere.
TEST(LineRuns, HoldThePixelsOfRandomLinesWithinBounds) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> near(-60, 60);
    std::uniform_int_distribution<int32_t> far(-3000000, 3000000);
    std::uniform_int_distribution<int> choice(0, 9);
    // The walk visits what lies within the bounds: far points only with small bounds.
    const PixelBounds boxes[] = {
        {-70, -70, 70, 70}, {0, 0, 40, 30}, {-5, 10, 5, 12}, {7, -40, 7, 40}};
    for (int i = 0; i < 5000; ++i) {
        // About one coordinate in ten is far away, which gives many lines with one distant end and
        // steep or shallow slopes through the small boxes.
        const auto coordinate = [&] { return choice(random) == 0 ? far(random) : near(random); };
        const int32_t x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
        const bool dotted = choice(random) < 3;
        const auto start = static_cast<uint64_t>(choice(random));
        for (const PixelBounds &bounds : boxes)
            expectSameMarks(x0, y0, x1, y1, bounds, dotted, start);
    }
}

// The longest lines: a first step far from the start point, whose run
// position needs the full 64 bits.
TEST(LineRuns, HoldThePixelsOfTheLongestLines) {
    const PixelBounds screen{0, 0, 63, 47};
    // The first line reaches x = 0 at step 2147483648, one more than an int32_t holds. With the
    // pattern starting at 4, that is position 2147483652, a multiple of six, so a dash begins
    // right there.
    const int32_t ends[][4] = {
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MIN, INT32_MIN, 20},
        {INT32_MIN, 1, INT32_MAX, 30},
        {5, INT32_MAX, 60, INT32_MIN},
        {INT32_MAX, 2, INT32_MIN + 7, 40},
        {-1000000, 47, 1000001, 0},
    };
    for (const auto &e : ends)
        for (const bool dotted : {false, true})
            expectSameMarks(e[0], e[1], e[2], e[3], screen, dotted, 4);
}

}  // namespace
}  // namespace scope::test
