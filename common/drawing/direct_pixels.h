#pragma once
// Lines written straight into the pixels of an image surface, for the cairo
// backend: the same pixels as cairo's fill of the line's runs leaves, without
// a path or a fill per line. Only an opaque pen on an RGB24 or ARGB32 image,
// drawn on with no transformation but a whole-pixel shift and clipped by one
// rectangle at most, goes this way; everything else is cairo's.
//
// The pixels written and cairo's own drawing take turns on the surface:
// before cairo draws, handOver() tells cairo which pixels changed under it,
// and the next line waits for cairo's drawing to reach the pixels.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/drawing/drawing_surface.h"
#include "common/drawing/line_raster.h"
#include "common/drawing/pixel_lists.h"

namespace scope::drawing {

// The pixel an opaque solid paint leaves in an RGB24 or ARGB32 image; none
// for any other paint.
std::optional<uint32_t> opaquePixelOf(cairo_pattern_t *paint);

class DirectPixels {
public:
    // The direct path onto the context's target, where lines may take it.
    static std::optional<DirectPixels> of(cairo_t *context);

    // A line in the pixel value `pixel` from `from` up to, not including,
    // `to`, with the pixel rules of line_raster.h; a dotted one continues
    // its pattern from `patternStart`. Gives the pattern position after it.
    uint64_t drawLine(uint32_t pixel, bool dotted, uint64_t patternStart, Point from, Point to);

    // Lines each from its own start, as drawLine draws them with the pattern
    // at 0.
    void drawSegments(uint32_t pixel, bool dotted, std::span<const LineSegment> lines);

    // The same written from the pixel list kept for the set on this layout (made
    // on first use): for sets drawn again and again.
    void drawLines(uint32_t pixel, bool dotted, std::span<const LineSegment> lines);

    // Marks the pixels written so far as changed, before cairo draws.
    void handOver();

    // An image surface that lines are written straight into.
    struct Target {
        cairo_surface_t *surface;
        cairo_format_t format;
        uint8_t *data;
        int64_t stride;
        int64_t offsetX;  // user space to the surface's pixels
        int64_t offsetY;
        PixelBounds bounds;  // in user space, within the surface and the clip
    };

private:
    explicit DirectPixels(const Target &target) : target_(target) {}

    void startWriting();
    void drawOne(uint32_t pixel, bool dotted, uint64_t patternStart, Point from, Point to);
    void drawInside(uint32_t pixel, Point from, Point to);
    [[gnu::noinline]] void drawPlanned(uint32_t pixel, bool dotted, uint64_t patternStart,
                                       Point from, Point to);
    void wrote(const PixelRun &extent);
    void wrote(const std::optional<PixelRun> &extent);
    std::shared_ptr<const PixelList> listOf(bool dotted, std::span<const LineSegment> lines) const;

    Target target_;
    bool cairoDrew_ = true;  // cairo may hold drawing not yet in the pixels
    // Pixels written, in surface coordinates; none while left > right.
    static constexpr PixelRun kNoPixels{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    PixelRun dirty_ = kNoPixels;
    uint64_t steps_ = 0;  // line steps not yet counted in the test counter
};

}  // namespace scope::drawing
