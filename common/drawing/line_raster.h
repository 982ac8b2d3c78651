#pragma once
// The pixels of a one-pixel line as GDI marks them, in integer device
// coordinates, free of any drawing library.
//
// The line steps along its major axis (x when |dx| >= |dy|, else y) from the
// start point up to, not including, the end point: one pixel per column (or
// row), |major| pixels in all. In each column the pixel nearest the ideal
// line is marked; where the ideal line passes exactly between two pixels the
// one with the smaller coordinate is taken. That choice depends only on where
// the column lies, not on the direction of the line, so a line and its
// reverse mark the same pixels apart from their end points. Horizontal,
// vertical and 45-degree lines have no such ties and mark what every
// Bresenham line marks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace scope::drawing {

// Pixel coordinates a line may mark, inclusive on both sides.
struct PixelBounds {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;

    bool operator==(const PixelBounds &) const = default;
    bool holds(int64_t x, int64_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
};

// The steps of a line, from 0 to length - 1 along its major axis, whose
// column lies within [low, high]; none when no column does.
struct StepRange {
    int64_t first;
    int64_t last;
};

inline std::optional<StepRange> visibleSteps(int64_t major0, int64_t majorSign, uint64_t length,
                                             int64_t low, int64_t high) {
    const int64_t toLow = (low - major0) * majorSign;
    const int64_t toHigh = (high - major0) * majorSign;
    const int64_t first = std::max<int64_t>(0, std::min(toLow, toHigh));
    const int64_t last =
        std::min<int64_t>(static_cast<int64_t>(length) - 1, std::max(toLow, toHigh));
    if (first > last) return std::nullopt;
    return StepRange{first, last};
}

// A line's steps along its major axis, as rasterizeLine has worked them out.
struct LineSteps {
    int64_t major0;
    int64_t minor0;
    int64_t majorSign;
    int64_t minorSign;
    uint64_t length;
    uint64_t minorSpan;
    int64_t first;  // visible steps, first to last inclusive
    int64_t last;
    int64_t minorLow;
    int64_t minorHigh;
};

// The minor offset of a step is the nearest whole number to
// step * minorSpan / length; it is kept as a quotient and a remainder that
// move by minorSpan each step, so no step divides. An exact tie goes toward
// the smaller coordinate, which is a larger offset only when the line runs
// toward smaller ones.
template <bool XMajor, bool CheckMinor, class Plot>
void stepLine(const LineSteps &line, Plot &plot) {
    // first < length < 2^32 and minorSpan <= length: the product fits. A line
    // seen from its start point, the usual case, needs no division at all.
    const uint64_t scaled = static_cast<uint64_t>(line.first) * line.minorSpan;
    uint64_t whole = scaled == 0 ? 0 : scaled / line.length;
    uint64_t rest = scaled == 0 ? 0 : scaled % line.length;
    const bool diagonal = line.minorSpan == line.length;  // minorSpan <= length
    const uint64_t wholeStep = diagonal ? 1 : 0;
    const uint64_t restStep = diagonal ? 0 : line.minorSpan;
    const uint64_t tieUp = line.minorSign < 0 ? 1 : 0;
    int64_t major = line.major0 + line.majorSign * line.first;
    for (int64_t step = line.first;; ++step) {
        const uint64_t roundUp = 2 * rest + tieUp > line.length ? 1 : 0;
        const int64_t minor = line.minor0 + line.minorSign * static_cast<int64_t>(whole + roundUp);
        if (!CheckMinor || (minor >= line.minorLow && minor <= line.minorHigh)) {
            const int64_t x = XMajor ? major : minor;
            const int64_t y = XMajor ? minor : major;
            plot(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint64_t>(step));
        }
        if (step == line.last) break;
        major += line.majorSign;
        whole += wholeStep;
        rest += restStep;
        if (rest >= line.length) {
            rest -= line.length;
            ++whole;
        }
    }
}

// The steps of a line whose minor coordinate may lie within [low, high]. The
// minor offset of step s is within half a pixel of s * minorSpan / length,
// so the steps left out lie a pixel or more beyond; those kept are still
// checked one by one. None when the line's minor coordinates miss the range.
inline std::optional<StepRange> minorSteps(int64_t minor0, int64_t minorSign, uint64_t length,
                                           uint64_t minorSpan, int64_t low, int64_t high) {
    const int64_t toLow = (low - minor0) * minorSign;
    const int64_t toHigh = (high - minor0) * minorSign;
    const int64_t offsetLow = std::max<int64_t>(0, std::min(toLow, toHigh));
    const int64_t offsetHigh = std::min(static_cast<int64_t>(minorSpan), std::max(toLow, toHigh));
    if (offsetLow > offsetHigh) return std::nullopt;
    if (minorSpan == 0) return StepRange{0, static_cast<int64_t>(length - 1)};
    const double lastStep = static_cast<double>(length - 1);
    // Two roundings off, far less than a step for any step below 2^32, so the
    // spare step on each side covers them.
    const double stepsPerOffset = static_cast<double>(length) / static_cast<double>(minorSpan);
    const double first = std::floor((static_cast<double>(offsetLow) - 1) * stepsPerOffset) - 1;
    const double last = std::ceil((static_cast<double>(offsetHigh) + 1) * stepsPerOffset) + 1;
    return StepRange{static_cast<int64_t>(std::clamp(first, 0.0, lastStep)),
                     static_cast<int64_t>(std::clamp(last, 0.0, lastStep))};
}

// A line and the part of it that may lie within the bounds.
struct LinePlan {
    uint64_t length;  // the pixels of the whole line, seen or not
    bool xMajor;
    bool minorInside;                // every minor coordinate of the line lies within the bounds
    std::optional<LineSteps> steps;  // none when no pixel of it can
};

// The steps a walk of the line takes.
inline uint64_t stepsToWalk(const LinePlan &plan) {
    return plan.steps ? static_cast<uint64_t>(plan.steps->last - plan.steps->first + 1) : 0;
}

// The pixels of a line from (x0, y0) to (x1, y1), seen or not.
inline uint64_t lineLength(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return static_cast<uint64_t>(
        std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0)));
}

inline LinePlan planLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         const PixelBounds &bounds) {
    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major0 = xMajor ? x0 : y0;
    const int64_t minor0 = xMajor ? y0 : x0;
    const int64_t majorDelta = xMajor ? dx : dy;
    const int64_t minorDelta = xMajor ? dy : dx;
    const uint64_t length = lineLength(x0, y0, x1, y1);
    LinePlan plan{length, xMajor, false, std::nullopt};
    if (length == 0) return plan;

    const int64_t majorSign = majorDelta > 0 ? 1 : -1;
    const int64_t minorSign = minorDelta >= 0 ? 1 : -1;
    const uint64_t minorSpan = static_cast<uint64_t>(std::llabs(minorDelta));
    const int64_t minorLow = xMajor ? bounds.top : bounds.left;
    const int64_t minorHigh = xMajor ? bounds.bottom : bounds.right;
    // A line with both ends within the bounds lies within them all along,
    // the usual case on a screen, which needs none of the cutting below.
    if (bounds.holds(x0, y0) && bounds.holds(x1, y1)) {
        plan.minorInside = true;
        plan.steps = LineSteps{major0,    minor0, majorSign,           minorSign, length,
                               minorSpan, 0,      int64_t(length) - 1, minorLow,  minorHigh};
        return plan;
    }
    const int64_t majorLow = xMajor ? bounds.left : bounds.top;
    const int64_t majorHigh = xMajor ? bounds.right : bounds.bottom;
    // Empty bounds (a clip beside the surface) hold no pixel: no step to visit.
    if (majorLow > majorHigh || minorLow > minorHigh) return plan;
    const std::optional<StepRange> alongMajor =
        visibleSteps(major0, majorSign, length, majorLow, majorHigh);
    const std::optional<StepRange> alongMinor =
        minorSteps(minor0, minorSign, length, minorSpan, minorLow, minorHigh);
    if (!alongMajor || !alongMinor) return plan;
    const int64_t first = std::max(alongMajor->first, alongMinor->first);
    const int64_t last = std::min(alongMajor->last, alongMinor->last);
    if (first > last) return plan;

    // A line whose minor coordinates all lie within the bounds needs no check
    // per pixel; the minor coordinate moves monotonically from minor0 toward
    // the end point's.
    const int64_t minorEnd = minor0 + minorDelta;
    plan.minorInside =
        std::min(minor0, minorEnd) >= minorLow && std::max(minor0, minorEnd) <= minorHigh;
    plan.steps = LineSteps{major0,    minor0, majorSign, minorSign, length,
                           minorSpan, first,  last,      minorLow,  minorHigh};
    return plan;
}

// Calls plot(x, y, step) for each pixel of the planned line that lies within
// its bounds, in drawing order; `step` counts the pixels from the start
// point (0 for the start point itself), skipped ones included.
template <class Plot>
void walkLine(const LinePlan &plan, Plot &&plot) {
    if (!plan.steps) return;
    if (plan.xMajor) {
        if (plan.minorInside)
            stepLine<true, false>(*plan.steps, plot);
        else
            stepLine<true, true>(*plan.steps, plot);
    } else {
        if (plan.minorInside)
            stepLine<false, false>(*plan.steps, plot);
        else
            stepLine<false, true>(*plan.steps, plot);
    }
}

// Calls plot(x, y, step) for each pixel of the line from (x0, y0) to (x1, y1)
// that lies within `bounds`, as walkLine does. Returns the number of pixels
// of the whole line, seen or not.
template <class Plot>
uint64_t rasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelBounds &bounds,
                       Plot &&plot) {
    const LinePlan plan = planLine(x0, y0, x1, y1, bounds);
    walkLine(plan, plot);
    return plan.length;
}

// Pixels joined into a horizontal or vertical run, inclusive bounds.
struct PixelRun {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

// Joins pixels, in the order a line marks them, into runs along a row or a
// column, so that a line becomes a few rectangles rather than many.
class RunJoiner {
public:
    // Adds a pixel; gives the run it ends when it cannot join the open one.
    std::optional<PixelRun> add(int64_t x, int64_t y) {
        if (open_ && (joinsRow(x, y) || joinsColumn(x, y))) return std::nullopt;
        std::optional<PixelRun> ended = finish();
        run_ = {x, y, x, y};
        open_ = true;
        return ended;
    }

    // Adds `count` pixels in a row or a column from (x, y) on, one step of
    // (stepX, stepY) apart, as adding them one by one would: the first two
    // may join the open run or start one, and each after them lengthens the
    // run the one before it is in. Calls ended(run) for each run they end.
    template <class Ended>
    void addStraight(int64_t x, int64_t y, int64_t stepX, int64_t stepY, uint64_t count,
                     Ended &&ended) {
        const uint64_t oneByOne = std::min<uint64_t>(count, 2);
        for (uint64_t i = 0; i < oneByOne; ++i)
            if (const auto run =
                    add(x + stepX * static_cast<int64_t>(i), y + stepY * static_cast<int64_t>(i)))
                ended(*run);
        if (count <= 2) return;
        const int64_t lastX = x + stepX * static_cast<int64_t>(count - 1);
        const int64_t lastY = y + stepY * static_cast<int64_t>(count - 1);
        run_ = {std::min(run_.left, lastX), std::min(run_.top, lastY), std::max(run_.right, lastX),
                std::max(run_.bottom, lastY)};
    }

    // Ends the open run, if there is one.
    std::optional<PixelRun> finish() {
        if (!open_) return std::nullopt;
        open_ = false;
        return run_;
    }

private:
    bool joinsRow(int64_t x, int64_t y) {
        if (run_.top != run_.bottom || y != run_.top) return false;
        if (x != run_.right + 1 && x != run_.left - 1) return false;
        run_.left = std::min(run_.left, x);
        run_.right = std::max(run_.right, x);
        return true;
    }
    bool joinsColumn(int64_t x, int64_t y) {
        if (run_.left != run_.right || x != run_.left) return false;
        if (y != run_.bottom + 1 && y != run_.top - 1) return false;
        run_.top = std::min(run_.top, y);
        run_.bottom = std::max(run_.bottom, y);
        return true;
    }

    bool open_ = false;
    PixelRun run_{};
};

// A dotted pen: 3 pixels on, 3 off, counted from the last move-to.
constexpr uint64_t kDotRun = 3;
constexpr bool dotPatternMarks(uint64_t position) { return position % (2 * kDotRun) < kDotRun; }

// A planned line as one quadrilateral rather than pixel by pixel: a pixel
// wide across its major axis, around the ideal line through the pixels'
// centres, over the columns (or rows) of the planned steps. Where pixels
// are much smaller than the target's, it covers the target's pixels the
// walked line covers, but for some at its edges.
struct LineBand {
    std::array<std::array<double, 2>, 4> corners;  // x, y; turning as a rectangle's do
    // For a dotted pen: where a period of the pattern begins with its marked
    // pixels, as a major coordinate in [0, period): near the origin, where a
    // gradient keeps its precision.
    double patternOrigin;
};

inline LineBand bandOf(const LinePlan &plan, uint64_t patternStart) {
    const LineSteps &line = *plan.steps;
    const auto major0 = static_cast<double>(line.major0);
    const auto first = static_cast<double>(line.first), last = static_cast<double>(line.last);
    const bool forward = line.majorSign > 0;
    const double from = forward ? major0 + first : major0 - last;
    const double to = forward ? major0 + last + 1 : major0 - first + 1;
    const double slope = static_cast<double>(line.majorSign * line.minorSign) *
                         static_cast<double>(line.minorSpan) / static_cast<double>(line.length);
    const auto centre = [&](double major) {
        return static_cast<double>(line.minor0) + 0.5 + slope * (major - 0.5 - major0);
    };
    const double fromLow = centre(from) - 0.5, toLow = centre(to) - 0.5;
    LineBand band{};
    if (plan.xMajor)
        band.corners = {{{from, fromLow}, {to, toLow}, {to, toLow + 1}, {from, fromLow + 1}}};
    else
        band.corners = {{{fromLow, from}, {fromLow + 1, from}, {toLow + 1, to}, {toLow, to}}};
    // Step s marks when (patternStart + s) % period < kDotRun; s counts
    // columns away from major0 in the line's direction.
    const auto start = static_cast<double>(patternStart);
    const double origin = forward ? major0 - start : major0 + start - (kDotRun - 1);
    constexpr double kPeriod = 2 * kDotRun;
    band.patternOrigin = origin - kPeriod * std::floor(origin / kPeriod);
    return band;
}

}  // namespace scope::drawing
