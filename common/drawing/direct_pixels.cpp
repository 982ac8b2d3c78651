#include "common/drawing/direct_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/drawing/test_hooks.h"

namespace scope::drawing {
namespace {

using Target = DirectPixels::Target;

// A colour channel as cairo stores it in an 8-bit pixel. cairo's range check
// lets a NaN component through, and its pixels then hold 0.
uint32_t channelByte(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<uint32_t>(static_cast<uint16_t>(value * 65535.0 + 0.5)) >> 8;
}

bool isWhole(double value) {
    return std::isfinite(value) && value == std::floor(value) && std::fabs(value) < double{1 << 30};
}

// The clip as one rectangle of whole user-space pixels, inclusive; none
// when it is not a single such rectangle (or there is no clip at all, which
// the caller tells apart).
std::optional<PixelBounds> clipRectangle(cairo_t *context, bool &unclipped) {
    unclipped = false;
    cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(context);
    std::optional<PixelBounds> result;
    if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1) {
        const cairo_rectangle_t &r = list->rectangles[0];
        if (isWhole(r.x) && isWhole(r.y) && isWhole(r.width) && isWhole(r.height))
            result = PixelBounds{int64_t(r.x), int64_t(r.y), int64_t(r.x + r.width) - 1,
                                 int64_t(r.y + r.height) - 1};
    } else if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 0) {
        result = PixelBounds{0, 0, -1, -1};
    } else if (list->status == CAIRO_STATUS_CLIP_NOT_REPRESENTABLE) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(context, &x1, &y1, &x2, &y2);
        unclipped = std::isinf(x1) || std::fabs(x2 - x1) > double{1 << 30};
    }
    cairo_rectangle_list_destroy(list);
    return result;
}

// What a line written straight into the pixels did: its length, and the
// pixels it may have marked, in surface coordinates (none when it marked none).
struct Painted {
    uint64_t length;
    std::optional<PixelRun> extent;
};

// The run moved from user space to the surface's pixels.
PixelRun onSurface(const Target &target, PixelRun run) {
    return {run.left + target.offsetX, run.top + target.offsetY, run.right + target.offsetX,
            run.bottom + target.offsetY};
}

PixelRun spanning(const PixelRun &a, const PixelRun &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A horizontal or vertical line: the same pixels and pattern steps as
// rasterizeLine gives it, without its per-pixel arithmetic.
Painted paintStraight(const Target &target, uint32_t pixel, bool dotted, uint64_t patternStart,
                      Point from, Point to) {
    const bool horizontal = from.y == to.y;
    const int64_t major0 = horizontal ? from.x : from.y;
    const int64_t majorDelta = horizontal ? int64_t{to.x} - from.x : int64_t{to.y} - from.y;
    const int64_t minor = horizontal ? from.y : from.x;
    const auto length = static_cast<uint64_t>(std::llabs(majorDelta));
    if (length == 0) return {0, std::nullopt};
    const int64_t minorLow = horizontal ? target.bounds.top : target.bounds.left;
    const int64_t minorHigh = horizontal ? target.bounds.bottom : target.bounds.right;
    if (minor < minorLow || minor > minorHigh) return {length, std::nullopt};
    const int64_t sign = majorDelta > 0 ? 1 : -1;
    const std::optional<StepRange> visible =
        horizontal ? visibleSteps(major0, sign, length, target.bounds.left, target.bounds.right)
                   : visibleSteps(major0, sign, length, target.bounds.top, target.bounds.bottom);
    if (!visible) return {length, std::nullopt};

    countLineSteps(static_cast<uint64_t>(visible->last - visible->first + 1));
    const int64_t advance = sign * (horizontal ? int64_t{4} : target.stride);
    const int64_t firstMajor = major0 + sign * visible->first;
    const int64_t column = (horizontal ? firstMajor : minor) + target.offsetX;
    const int64_t row = (horizontal ? minor : firstMajor) + target.offsetY;
    uint8_t *at = target.data + row * target.stride + column * 4;
    int64_t firstMarked = -1, lastMarked = -1;
    for (int64_t step = visible->first; step <= visible->last; ++step, at += advance) {
        if (dotted && !dotPatternMarks(patternStart + static_cast<uint64_t>(step))) continue;
        std::memcpy(at, &pixel, sizeof pixel);
        if (firstMarked < 0) firstMarked = step;
        lastMarked = step;
    }
    if (firstMarked < 0) return {length, std::nullopt};
    const int64_t majorA = major0 + sign * firstMarked, majorB = major0 + sign * lastMarked;
    const int64_t low = std::min(majorA, majorB), high = std::max(majorA, majorB);
    return {length, onSurface(target, horizontal ? PixelRun{low, minor, high, minor}
                                                 : PixelRun{minor, low, minor, high})};
}

// The pixel writes may alias anything, so what the loop reads are locals the
// compiler can hold in registers. The extent is the part of the line's box
// within the bounds, which holds every pixel marked.
Painted paintSlanted(const Target &target, uint32_t pixel, bool dotted, uint64_t patternStart,
                     Point from, Point to) {
    uint8_t *const data = target.data;
    const int64_t stride = target.stride, offsetX = target.offsetX, offsetY = target.offsetY;
    bool marked = false;
    const LinePlan plan = planLine(from.x, from.y, to.x, to.y, target.bounds);
    countLineSteps(stepsToWalk(plan));
    walkLine(plan, [&](int32_t x, int32_t y, uint64_t step) {
        if (dotted && !dotPatternMarks(patternStart + step)) return;
        std::memcpy(data + (y + offsetY) * stride + (x + offsetX) * 4, &pixel, sizeof pixel);
        marked = true;
    });
    const uint64_t length = plan.length;
    if (!marked) return {length, std::nullopt};
    const PixelBounds &b = target.bounds;
    const PixelRun box{std::max<int64_t>(std::min(from.x, to.x), b.left),
                       std::max<int64_t>(std::min(from.y, to.y), b.top),
                       std::min<int64_t>(std::max(from.x, to.x), b.right),
                       std::min<int64_t>(std::max(from.y, to.y), b.bottom)};
    return {length, onSurface(target, box)};
}

}  // namespace

std::optional<uint32_t> opaquePixelOf(cairo_pattern_t *paint) {
    double r = 0, g = 0, b = 0, a = 0;
    if (cairo_pattern_get_rgba(paint, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS || a != 1.0)
        return std::nullopt;
    return 0xFF000000u | channelByte(r) << 16 | channelByte(g) << 8 | channelByte(b);
}

std::optional<DirectPixels> DirectPixels::of(cairo_t *context) {
    if (!directPixelLinesEnabled() || cairo_status(context) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_surface_t *target = cairo_get_target(context);
    if (cairo_get_group_target(context) != target ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return std::nullopt;
    double scaleX = 0, scaleY = 0, deviceX = 0, deviceY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_surface_get_device_offset(target, &deviceX, &deviceY);
    cairo_matrix_t m;
    cairo_get_matrix(context, &m);
    if (scaleX != 1 || scaleY != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
        return std::nullopt;
    const double shiftX = m.x0 + deviceX;
    const double shiftY = m.y0 + deviceY;
    if (!isWhole(shiftX) || !isWhole(shiftY)) return std::nullopt;
    bool unclipped = false;
    std::optional<PixelBounds> clip = clipRectangle(context, unclipped);
    if (!clip && !unclipped) return std::nullopt;
    cairo_surface_flush(target);
    uint8_t *data = cairo_image_surface_get_data(target);
    if (!data) return std::nullopt;
    const auto offsetX = static_cast<int64_t>(shiftX);
    const auto offsetY = static_cast<int64_t>(shiftY);
    PixelBounds bounds{-offsetX, -offsetY, cairo_image_surface_get_width(target) - 1 - offsetX,
                       cairo_image_surface_get_height(target) - 1 - offsetY};
    if (clip) {
        bounds.left = std::max(bounds.left, clip->left);
        bounds.top = std::max(bounds.top, clip->top);
        bounds.right = std::min(bounds.right, clip->right);
        bounds.bottom = std::min(bounds.bottom, clip->bottom);
    }
    return DirectPixels(
        Target{target, data, cairo_image_surface_get_stride(target), offsetX, offsetY, bounds});
}

uint64_t DirectPixels::drawLine(uint32_t pixel, bool dotted, uint64_t patternStart, Point from,
                                Point to) {
    if (cairoDrew_) {
        cairo_surface_flush(target_.surface);
        cairoDrew_ = false;
    }
    const bool straight = from.x == to.x || from.y == to.y;
    const Painted painted = straight ? paintStraight(target_, pixel, dotted, patternStart, from, to)
                                     : paintSlanted(target_, pixel, dotted, patternStart, from, to);
    if (painted.extent) dirty_ = dirty_ ? spanning(*dirty_, *painted.extent) : *painted.extent;
    return (patternStart + painted.length) % (2 * kDotRun);
}

void DirectPixels::handOver() {
    cairoDrew_ = true;
    if (!dirty_) return;
    // cairo adds the device offset to the rectangle it is told of.
    double deviceX = 0, deviceY = 0;
    cairo_surface_get_device_offset(target_.surface, &deviceX, &deviceY);
    cairo_surface_mark_dirty_rectangle(
        target_.surface, static_cast<int>(dirty_->left - static_cast<int64_t>(deviceX)),
        static_cast<int>(dirty_->top - static_cast<int64_t>(deviceY)),
        static_cast<int>(dirty_->right - dirty_->left + 1),
        static_cast<int>(dirty_->bottom - dirty_->top + 1));
    dirty_.reset();
}

}  // namespace scope::drawing
