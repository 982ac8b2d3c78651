#pragma once
// The Linux drawing backend: GDI's operations and pixel rules on a cairo
// context, the device context that GTK and every cairo program has.
//
// Coordinates are the context's user space as the caller set it up: with the
// identity matrix of a window or image surface one unit is one pixel, and a
// matrix that scales draws every "pixel" as a unit square of user space.
// Lines, rectangles and regions are drawn without antialiasing as runs of
// whole pixels, so they mark exactly the pixels GDI marks:
// - lines are one pixel wide whatever the pen's width; the end point is not
//   drawn (a move to (x, y) and a line to (x, y + 1) mark the pixel (x, y));
//   sloped lines follow the rule of line_raster.h;
// - a dotted pen marks 3 pixels and skips 3, counting from the last move-to
//   (or pen selection) across joined lines; the skipped pixels are left as
//   they were (a transparent background);
// - a rectangle's outline runs around left to right - 1 and top to
//   bottom - 1, starting at the top-left corner, and the brush fills what
//   lies inside the outline;
// - a polygon region is filled by the even-odd rule, sampling pixel centres:
//   a region from (left, top) to (right, bottom) holds [left, right) x
//   [top, bottom);
// - text stands with its cell's top-left corner at the given point, in the
//   context's source as it was when the surface was made, without a box
//   behind it. A font of positive height h has the cell height h (ascent
//   plus descent), of negative height -h the em size -h, of height 0 the
//   default cell of 16; each glyph advances by whole units, as in GDI.
//
// What GDI would take from a new device context comes from the cairo
// context: the pen in use before any pen is selected is a solid one-pixel
// pen in the context's source, the brush is white, the font a 16-pixel
// sans-serif face.
//
// The work a line takes is bounded by what the target can show: a line is
// stepped over only where it lies within the clip (and within the reach of
// cairo's fixed-point device coordinates, the only bound an unbounded
// recording surface has); a horizontal or vertical one goes to cairo as one
// run, or one run per dash. A line with more pixels than kLongestWalkedLine
// within those bounds, which only a context scaled far down or an unbounded
// recording surface lets it have, is drawn as one band instead. Rectangles
// and regions that reach beyond cairo's reach are cut to the bounds.
//
// Everything is painted with the OVER operator, within the context's clip.
// The surface draws onto the context and changes its state as it goes
// (source, antialiasing, operator, fill rule, font, path), gathering lines of
// one paint into a single fill that is made before anything else is drawn
// and at the latest when the surface goes; drawOnDeviceContext() puts the
// context's state back afterwards.

#include <cairo.h>

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "common/drawing/cairo_refs.h"
#include "common/drawing/direct_pixels.h"
#include "common/drawing/drawing_surface.h"
#include "common/drawing/font_match.h"
#include "common/drawing/line_raster.h"

namespace scope::drawing {

// A box in user space, its edges included.
struct UserBox {
    double left, top, right, bottom;
};

// The most pixels of one line that are walked one by one. A line with more
// within the clip (on an unbounded recording surface, or where user space is
// scaled far down, so that its pixels are much smaller than the target's) is
// drawn as one band over those pixels instead (LineBand, line_raster.h).
inline constexpr uint64_t kLongestWalkedLine = uint64_t{1} << 16;

class CairoSurface final : public DrawingSurface {
public:
    explicit CairoSurface(cairo_t *context);
    ~CairoSurface() override;
    CairoSurface(const CairoSurface &) = delete;
    CairoSurface &operator=(const CairoSurface &) = delete;

    Object createPen(PenStyle style, int32_t width, Colour colour) override;
    Object createFont(int32_t height, const char *face) override;
    Object createSolidBrush(Colour colour) override;
    Object createPolygonRegion(const std::array<Point, 4> &corners) override;
    // Selects a pen, a font or a brush; gives null, and changes nothing, for
    // a region, a deleted object or anything that is not an object of this
    // surface.
    Object select(Object object) override;
    // An object deleted while it is selected stays in use until another one
    // of its kind is selected. Deleting the context's own objects, deleted
    // ones or unknown handles does nothing.
    void deleteObject(Object object) override;

    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    // Where lines go straight into the pixels, a repeated set is written
    // from its kept pixel list.
    void drawLines(std::span<const LineSegment> lines, LineSetUse use) override;
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    Extent textExtent(std::string_view text) override;
    void textOut(int32_t x, int32_t y, std::string_view text) override;
    void fillRegion(Object region, Object brush) override;

private:
    enum class Kind { Pen, Font, Brush, Region };
    struct Pen {
        PenStyle style;
        PatternRef paint;
        std::optional<uint32_t> opaquePixel;  // the paint as a pixel, when it is opaque
    };
    struct Brush {
        PatternRef paint;
    };
    struct Font {
        ScaledFontRef scaled;  // none for a font too large to render
        int32_t cellHeight;
        int32_t ascent;  // from the cell's top to the baseline, whole pixels
    };
    struct Region {
        std::array<Point, 4> corners;
    };
    using Contents = std::variant<std::monostate, Pen, Brush, Font, Region>;
    struct Entry {
        Kind kind;
        bool contextOwn;  // the context's pen, brush or font
        bool deleted;
        Contents contents;  // monostate once released (or, for the font, until loaded)
    };

    Object add(Kind kind, Contents contents, bool contextOwn = false);
    Entry *find(Object object);
    Entry *findLive(Object object, Kind kind);
    Object *selectionOf(Kind kind);
    void releaseIfDeleted(Object object);

    const Pen &selectedPen();
    const Brush &selectedBrush();
    const Font *selectedFont();
    Font makeFont(const FaceRequest &request, int32_t height) const;

    // Lines in one paint are gathered on the context's path and filled at
    // once, when another paint or any other drawing comes, or at the end.
    void paintLine(const Pen &pen, Point from, Point to, uint64_t &patternPosition);
    void addStraightRun(const LinePlan &plan, int64_t first, int64_t last);
    void addDashes(const LinePlan &plan, uint64_t patternStart);
    void addBand(const LinePlan &plan, const Pen &pen, uint64_t patternStart);
    UserBox boundsBox() const;
    UserBox cutToBounds(const UserBox &box) const;
    void startLines(cairo_pattern_t *paint);
    void addRun(const PixelRun &run);
    void finishLines();
    void fill(cairo_pattern_t *paint, cairo_fill_rule_t rule);
    void handOverDirect();

    cairo_t *context_;
    PatternRef contextSource_;
    UserBox reach_;       // where cairo can hold device coordinates
    PixelBounds bounds_;  // where lines go: within the clip and the reach
    std::vector<Entry> entries_;
    Object pen_;
    Object brush_;
    Object font_;
    Point position_{0, 0};
    uint64_t patternPosition_ = 0;
    RunJoiner lineRuns_;
    PatternRef linePaint_;                // the paint of the lines gathered so far, if any
    std::optional<DirectPixels> direct_;  // where lines go straight into the pixels
};

}  // namespace scope::drawing
