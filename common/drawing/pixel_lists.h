#pragma once
// The pixels of line sets drawn again and again, such as the graticule: made
// once for each image layout they fall on and written from the list after
// that. A list holds where the pixels are, not their colour, so it serves a
// set in any opaque colour.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "common/drawing/drawing_surface.h"
#include "common/drawing/line_raster.h"

namespace scope::drawing {

// Everything besides the lines that decides which bytes of an image their
// pixels are: the layout of its rows, user space's shift onto it and where
// lines may go.
struct PixelLayout {
    cairo_format_t format;
    int64_t stride;
    int64_t offsetX;
    int64_t offsetY;
    PixelBounds bounds;  // in user space
    bool dotted;

    bool operator==(const PixelLayout &) const = default;
};

struct PixelList {
    std::vector<uint32_t> offsets;   // bytes from the image's first pixel
    std::optional<PixelRun> extent;  // the pixels listed, in surface coordinates
};

// The lists of the sets drawn last; safe to use from any thread.
class PixelListCache {
public:
    static constexpr std::size_t kCapacity = 8;

    std::shared_ptr<const PixelList> find(const PixelLayout &layout,
                                          std::span<const LineSegment> lines);
    void keep(const PixelLayout &layout, std::span<const LineSegment> lines,
              std::shared_ptr<const PixelList> list);

private:
    struct Entry {
        PixelLayout layout;
        std::vector<LineSegment> lines;
        std::shared_ptr<const PixelList> list;
    };
    std::vector<Entry>::iterator locate(const PixelLayout &layout,
                                        std::span<const LineSegment> lines);

    std::mutex mutex_;
    std::vector<Entry> entries_;  // the most recently used first
};

PixelListCache &pixelListCache();

}  // namespace scope::drawing
