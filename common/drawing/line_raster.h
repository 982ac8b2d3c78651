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
    const int64_t majorLow = xMajor ? bounds.left : bounds.top;
    const int64_t majorHigh = xMajor ? bounds.right : bounds.bottom;
    const int64_t minorLow = xMajor ? bounds.top : bounds.left;
    const int64_t minorHigh = xMajor ? bounds.bottom : bounds.right;
    // Empty bounds (a clip beside the surface) hold no pixel: no step to visit.
    if (majorLow > majorHigh || minorLow > minorHigh) return length;

    // Only the steps whose column lies within the bounds are visited.
    const int64_t last = static_cast<int64_t>(length) - 1;
    const int64_t toLow = (majorLow - major0) * majorSign;
    const int64_t toHigh = (majorHigh - major0) * majorSign;
    const int64_t first = std::max<int64_t>(0, std::min(toLow, toHigh));
    const int64_t stop = std::min<int64_t>(last, std::max(toLow, toHigh));

    for (int64_t step = first; step <= stop; ++step) {
        // step < length < 2^32 and minorSpan <= length: the product fits.
        const uint64_t scaled = static_cast<uint64_t>(step) * minorSpan;
        const uint64_t whole = scaled / length;
        const uint64_t twiceRest = 2 * (scaled % length);
        // Nearest pixel; an exact tie goes toward the smaller coordinate, which
        // is a larger offset only when the line runs toward smaller ones.
        const bool roundUp = twiceRest > length || (twiceRest == length && minorSign < 0);
        const int64_t offset = static_cast<int64_t>(whole + (roundUp ? 1 : 0));
        const int64_t minor = minor0 + minorSign * offset;
        if (minor < minorLow || minor > minorHigh) continue;
        const int64_t major = major0 + majorSign * step;
        const int64_t x = xMajor ? major : minor;
        const int64_t y = xMajor ? minor : major;
        plot(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint64_t>(step));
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
