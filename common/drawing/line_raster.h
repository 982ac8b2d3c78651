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
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(length) - 1, std::max(toLow, toHigh));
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

// Calls plot(x, y, step) for each pixel of the line from (x0, y0) to (x1, y1)
// that lies within `bounds`, in drawing order; `step` counts the pixels from
// the start point (0 for the start point itself), skipped ones included.
// Returns the number of pixels of the whole line, seen or not.
template <class Plot>
uint64_t rasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelBounds &bounds,
                       Plot &&plot) {
    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major0 = xMajor ? x0 : y0;
    const int64_t minor0 = xMajor ? y0 : x0;
    const int64_t majorDelta = xMajor ? dx : dy;
    const int64_t minorDelta = xMajor ? dy : dx;
    const uint64_t length = static_cast<uint64_t>(std::llabs(majorDelta));
    if (length == 0) return 0;

    const int64_t majorSign = majorDelta > 0 ? 1 : -1;
    const int64_t minorSign = minorDelta >= 0 ? 1 : -1;
    const uint64_t minorSpan = static_cast<uint64_t>(std::llabs(minorDelta));
    const int64_t minorLow = xMajor ? bounds.top : bounds.left;
    const int64_t minorHigh = xMajor ? bounds.bottom : bounds.right;
    const int64_t majorLow = xMajor ? bounds.left : bounds.top;
    const int64_t majorHigh = xMajor ? bounds.right : bounds.bottom;
    // Empty bounds (a clip beside the surface) hold no pixel: no step to visit.
    if (majorLow > majorHigh || minorLow > minorHigh) return length;
    const std::optional<StepRange> visible =
        visibleSteps(major0, majorSign, length, majorLow, majorHigh);
    if (!visible) return length;
    const int64_t first = visible->first, stop = visible->last;

    const LineSteps steps{major0, minor0, majorSign, minorSign, length, minorSpan, first, stop,
                          minorLow, minorHigh};
    // A line whose minor coordinates all lie within the bounds needs no check
    // per pixel; the minor coordinate moves monotonically from minor0 toward
    // the end point's.
    const int64_t minorEnd = minor0 + minorDelta;
    const bool minorInside = std::min(minor0, minorEnd) >= minorLow &&
                             std::max(minor0, minorEnd) <= minorHigh;
    if (xMajor) {
        if (minorInside) stepLine<true, false>(steps, plot);
        else stepLine<true, true>(steps, plot);
    } else {
        if (minorInside) stepLine<false, false>(steps, plot);
        else stepLine<false, true>(steps, plot);
    }
    return length;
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
    std::optional<PixelRun> add(int32_t x, int32_t y) {
        if (open_ && (joinsRow(x, y) || joinsColumn(x, y))) return std::nullopt;
        std::optional<PixelRun> ended = finish();
        run_ = {x, y, x, y};
        open_ = true;
        return ended;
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

}  // namespace scope::drawing
