#include "common/drawing/direct_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/drawing/line_runs.h"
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

// The run moved from user space to the surface's pixels.
PixelRun onSurface(const Target &target, PixelRun run) {
    return {run.left + target.offsetX, run.top + target.offsetY, run.right + target.offsetX,
            run.bottom + target.offsetY};
}

PixelRun spanning(const PixelRun &a, const PixelRun &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The stores themselves take every value as an argument: a pixel store may
// alias anything in memory, but not a register. Positions are byte offsets
// from the image's first pixel, which may step beyond the image once the
// last pixel is written; a pointer is made only for a pixel inside it.
void writeRow(uint8_t *data, int64_t at, int64_t count, uint32_t pixel) {
    for (int64_t i = 0; i < count; ++i) std::memcpy(data + (at + 4 * i), &pixel, sizeof pixel);
}

void writeColumn(uint8_t *data, int64_t at, int64_t step, int64_t count, uint32_t pixel) {
    for (; count > 0; --count, at += step) std::memcpy(data + at, &pixel, sizeof pixel);
}

// A solid line with both ends within the bounds, the usual segment of a
// trace: its runs walked with one position, the next run one minor step on
// from where the last ended, each written as a span of a row or with one
// store per row.
template <bool XMajor>
void writeInside(uint8_t *data, int64_t at, int64_t majorStep, int64_t minorStep, uint64_t length,
                 uint64_t span, uint64_t tieUp, uint32_t pixel) {
    const auto write = [&](int64_t count) {
        if constexpr (XMajor)
            writeRow(data, majorStep > 0 ? at : at - 4 * (count - 1), count, pixel);
        else
            writeColumn(data, at, majorStep, count, pixel);
        at += majorStep * count;
    };
    auto remaining = static_cast<int64_t>(length);
    if (span == 0) return write(remaining);
    const RunLengths runs(length, span);
    const FirstRun first = firstRunOf(0, length, tieUp, runs);
    uint64_t rest = first.rest;
    for (auto count = static_cast<int64_t>(first.count);;
         count = static_cast<int64_t>(runs.next(rest))) {
        if (count >= remaining) return write(remaining);
        write(count);
        remaining -= count;
        at += minorStep;
    }
}

// Where a line's runs go: into the target's pixels at once...
class PixelWriter {
public:
    PixelWriter(const Target &target, uint32_t pixel)
        : data_(target.data),
          origin_(target.offsetY * target.stride + target.offsetX * 4),
          stride_(target.stride),
          pixel_(pixel) {}

    // `count` pixels rightwards from (x, y), in user space.
    void row(int64_t x, int64_t y, int64_t count) const {
        writeRow(data_, origin_ + y * stride_ + x * 4, count, pixel_);
    }
    // `count` pixels from (x, y) on, a row apart down (direction 1) or up (-1).
    void column(int64_t x, int64_t y, int64_t direction, int64_t count) const {
        writeColumn(data_, origin_ + y * stride_ + x * 4, direction * stride_, count, pixel_);
    }

private:
    uint8_t *data_;
    int64_t origin_;  // bytes to user space's origin, which may lie outside the image
    int64_t stride_;
    uint32_t pixel_;
};

// ...or listed, as byte offsets from the first pixel.
class PixelRecorder {
public:
    PixelRecorder(const Target &target, std::vector<uint32_t> &offsets)
        : origin_(target.offsetY * target.stride + target.offsetX * 4),
          stride_(target.stride),
          offsets_(offsets) {}

    void row(int64_t x, int64_t y, int64_t count) const {
        for (int64_t i = 0; i < count; ++i) add(origin_ + y * stride_ + (x + i) * 4);
    }
    void column(int64_t x, int64_t y, int64_t direction, int64_t count) const {
        for (int64_t i = 0; i < count; ++i) add(origin_ + (y + direction * i) * stride_ + x * 4);
    }

private:
    void add(int64_t offset) const { offsets_.push_back(static_cast<uint32_t>(offset)); }

    int64_t origin_;
    int64_t stride_;
    std::vector<uint32_t> &offsets_;
};

// The runs of a planned line: a shallow line's along rows, a steep one's
// down or up columns, a dotted pen's cut into its dashes. Whether any pixel
// was marked.
template <bool XMajor, class Sink>
bool paintRuns(const LineSteps &line, bool dotted, uint64_t patternStart, const Sink &sink) {
    const int64_t major0 = line.major0, majorSign = line.majorSign;
    bool marked = false;
    const auto piece = [&](int64_t minor, int64_t from, int64_t count) {
        const int64_t major = major0 + majorSign * from;
        if constexpr (XMajor)
            sink.row(majorSign > 0 ? major : major - (count - 1), minor, count);
        else
            sink.column(minor, major, majorSign, count);
        marked = true;
    };
    if (!dotted) {
        forEachRun(line, piece);
        return marked;
    }
    DashSplitter dashes(patternStart, line.first);
    forEachRun(line, [&](int64_t minor, int64_t from, int64_t count) {
        dashes.split(from, count,
                     [&](int64_t dash, int64_t length) { piece(minor, dash, length); });
    });
    return marked;
}

// The pixels a planned line marks, and where they lie: the part of the
// line's box within the bounds, in surface coordinates; none when it marked none.
template <class Sink>
std::optional<PixelRun> paintLine(const Target &target, const LinePlan &plan, bool dotted,
                                  uint64_t patternStart, Point from, Point to, const Sink &sink) {
    if (!plan.steps) return std::nullopt;
    const bool marked = plan.xMajor ? paintRuns<true>(*plan.steps, dotted, patternStart, sink)
                                    : paintRuns<false>(*plan.steps, dotted, patternStart, sink);
    if (!marked) return std::nullopt;
    const PixelBounds &b = target.bounds;
    const PixelRun box{std::max<int64_t>(std::min(from.x, to.x), b.left),
                       std::max<int64_t>(std::min(from.y, to.y), b.top),
                       std::min<int64_t>(std::max(from.x, to.x), b.right),
                       std::min<int64_t>(std::max(from.y, to.y), b.bottom)};
    return onSurface(target, box);
}

// Offsets are kept in 32 bits: an image whose pixels reach beyond draws its
// sets line by line.
bool listable(const Target &target) {
    const PixelBounds &b = target.bounds;
    if (b.left > b.right || b.top > b.bottom) return true;
    const int64_t last =
        (b.bottom + target.offsetY) * target.stride + (b.right + target.offsetX) * 4;
    return last <= int64_t{UINT32_MAX} - 4;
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
    return DirectPixels(Target{target, format, data, cairo_image_surface_get_stride(target),
                               offsetX, offsetY, bounds});
}

void DirectPixels::startWriting() {
    if (!cairoDrew_) return;
    cairo_surface_flush(target_.surface);
    cairoDrew_ = false;
}

void DirectPixels::wrote(const PixelRun &extent) { dirty_ = spanning(dirty_, extent); }

void DirectPixels::wrote(const std::optional<PixelRun> &extent) {
    if (extent) wrote(*extent);
}

void DirectPixels::drawInside(uint32_t pixel, Point from, Point to) {
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    const int64_t stride = target_.stride;
    uint8_t *const data = target_.data;
    const int64_t at = (from.y + target_.offsetY) * stride + (from.x + target_.offsetX) * 4;
    const auto absX = static_cast<uint64_t>(std::llabs(dx));
    const auto absY = static_cast<uint64_t>(std::llabs(dy));
    // Noted before the pixel stores, after which the members would be read again.
    steps_ += std::max(absX, absY);
    wrote(onSurface(target_, {std::min(from.x, to.x), std::min(from.y, to.y),
                              std::max(from.x, to.x), std::max(from.y, to.y)}));
    if (absX >= absY)
        writeInside<true>(data, at, dx > 0 ? 4 : -4, dy >= 0 ? stride : -stride, absX, absY,
                          dy < 0 ? 1 : 0, pixel);
    else
        writeInside<false>(data, at, dy > 0 ? stride : -stride, dx >= 0 ? 4 : -4, absY, absX,
                           dx < 0 ? 1 : 0, pixel);
}

// Lines that may reach beyond the bounds, or dotted ones: planned and cut.
void DirectPixels::drawPlanned(uint32_t pixel, bool dotted, uint64_t patternStart, Point from,
                               Point to) {
    const LinePlan plan = planLine(from.x, from.y, to.x, to.y, target_.bounds);
    steps_ += stepsToWalk(plan);
    wrote(paintLine(target_, plan, dotted, patternStart, from, to, PixelWriter(target_, pixel)));
}

void DirectPixels::drawOne(uint32_t pixel, bool dotted, uint64_t patternStart, Point from,
                           Point to) {
    const PixelBounds &bounds = target_.bounds;
    if (!dotted && bounds.holds(from.x, from.y) && bounds.holds(to.x, to.y) &&
        (from.x != to.x || from.y != to.y))
        return drawInside(pixel, from, to);
    drawPlanned(pixel, dotted, patternStart, from, to);
}

uint64_t DirectPixels::drawLine(uint32_t pixel, bool dotted, uint64_t patternStart, Point from,
                                Point to) {
    startWriting();
    drawOne(pixel, dotted, patternStart, from, to);
    return (patternStart + lineLength(from.x, from.y, to.x, to.y)) % (2 * kDotRun);
}

void DirectPixels::drawSegments(uint32_t pixel, bool dotted, std::span<const LineSegment> lines) {
    startWriting();
    for (const LineSegment &line : lines) drawOne(pixel, dotted, 0, line.from, line.to);
}

std::shared_ptr<const PixelList> DirectPixels::listOf(bool dotted,
                                                      std::span<const LineSegment> lines) const {
    auto list = std::make_shared<PixelList>();
    const PixelRecorder recorder(target_, list->offsets);
    for (const LineSegment &line : lines) {
        const LinePlan plan =
            planLine(line.from.x, line.from.y, line.to.x, line.to.y, target_.bounds);
        countLineSteps(stepsToWalk(plan));
        const std::optional<PixelRun> extent =
            paintLine(target_, plan, dotted, 0, line.from, line.to, recorder);
        if (extent) list->extent = list->extent ? spanning(*list->extent, *extent) : *extent;
    }
    // Every pixel takes the same value, so the order is free: in memory
    // order a column's pixels no longer each reach a new page, and a pixel
    // two lines share is written once.
    std::vector<uint32_t> &offsets = list->offsets;
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    offsets.shrink_to_fit();
    countPixelListMade();
    return list;
}

void DirectPixels::drawLines(uint32_t pixel, bool dotted, std::span<const LineSegment> lines) {
    if (!listable(target_)) return drawSegments(pixel, dotted, lines);
    const PixelLayout layout{target_.format,  target_.stride, target_.offsetX,
                             target_.offsetY, target_.bounds, dotted};
    PixelListCache &cache = pixelListCache();
    std::shared_ptr<const PixelList> list = cache.find(layout, lines);
    if (!list) {
        list = listOf(dotted, lines);
        cache.keep(layout, lines, list);
    }
    startWriting();
    uint8_t *const data = target_.data;
    for (const uint32_t offset : list->offsets) std::memcpy(data + offset, &pixel, sizeof pixel);
    steps_ += list->offsets.size();
    wrote(list->extent);
}

void DirectPixels::handOver() {
    cairoDrew_ = true;
    countLineSteps(std::exchange(steps_, 0));
    if (dirty_.left > dirty_.right) return;
    const PixelRun dirty = std::exchange(dirty_, kNoPixels);
    // cairo adds the device offset to the rectangle it is told of.
    double deviceX = 0, deviceY = 0;
    cairo_surface_get_device_offset(target_.surface, &deviceX, &deviceY);
    cairo_surface_mark_dirty_rectangle(target_.surface,
                                       static_cast<int>(dirty.left - static_cast<int64_t>(deviceX)),
                                       static_cast<int>(dirty.top - static_cast<int64_t>(deviceY)),
                                       static_cast<int>(dirty.right - dirty.left + 1),
                                       static_cast<int>(dirty.bottom - dirty.top + 1));
}

}  // namespace scope::drawing
