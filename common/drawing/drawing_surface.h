#pragma once
// The drawing operations of both libraries, as a thin mapping onto the
// Windows graphics device interface: pens, fonts, brushes and regions are
// created, selected, used and deleted within one call, and every operation
// follows GDI's pixel rules (a line's end point is not drawn; a rectangle
// covers left to right - 1 and top to bottom - 1; a polygon region holds its
// left and top edges, not its right and bottom ones; text is placed by the
// top-left corner of its cell). Each platform backend draws onto the
// application's device context: an HDC on Windows, a cairo_t * on Linux.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace scope::drawing {

// A colour as GDI takes it: 0x00BBGGRR, red in the low byte.
using Colour = uint32_t;
constexpr Colour rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return Colour{red} | Colour{green} << 8 | Colour{blue} << 16;
}

// A pen, font, brush or region of the surface; null is no object.
using Object = void *;

enum class PenStyle : int32_t { Solid = 0, Dot = 2 };

struct Point {
    int32_t x;
    int32_t y;

    bool operator==(const Point &) const = default;
};

struct LineSegment {
    Point from;
    Point to;

    bool operator==(const LineSegment &) const = default;
};

struct Extent {
    int32_t width;
    int32_t height;
};

// How often a set of lines is drawn as it is: once (a trace), or again and
// again (the graticule).
enum class LineSetUse { Once, Repeated };

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    virtual Object createPen(PenStyle style, int32_t width, Colour colour) = 0;
    // A font of the given cell height (ascent plus descent) and face, with
    // every other property of a plain font: weight 400, not italic, not
    // underlined, proof quality.
    virtual Object createFont(int32_t height, const char *face) = 0;
    virtual Object createSolidBrush(Colour colour) = 0;
    // The four corners in order, filled in alternate mode.
    virtual Object createPolygonRegion(const std::array<Point, 4> &corners) = 0;
    // Selects a pen or a font and gives the one of that kind selected
    // before; selecting that one again restores the context.
    virtual Object select(Object object) = 0;
    // Releases an object; a selected font may be deleted without disturbing
    // the text already drawn with it.
    virtual void deleteObject(Object object) = 0;

    virtual void moveTo(int32_t x, int32_t y) = 0;
    // A line in the selected pen from the current position to (x, y), the
    // end point not drawn; (x, y) becomes the current position.
    virtual void lineTo(int32_t x, int32_t y) = 0;
    // Lines in the selected pen, each drawn as a move to its start and a line
    // to its end, in one call rather than two per line. A set drawn again
    // and again unchanged, such as the graticule, is worth keeping: a surface
    // may keep the pixels it marks.
    virtual void drawLines(std::span<const LineSegment> lines, LineSetUse) {
        for (const LineSegment &line : lines) {
            moveTo(line.from.x, line.from.y);
            lineTo(line.to.x, line.to.y);
        }
    }
    // Outline in the selected pen, interior in the selected brush.
    virtual void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Width and height of the text in the selected font.
    virtual Extent textExtent(std::string_view text) = 0;
    // The text in the selected font with its cell's top-left corner at (x, y).
    virtual void textOut(int32_t x, int32_t y, std::string_view text) = 0;
    virtual void fillRegion(Object region, Object brush) = 0;
};

// The selection point between the platform backends: runs draw(surface, user)
// with the platform's surface over the application's device context (a
// cairo_t * on Linux, an HDC on Windows). Nothing runs for a null context.
void drawOnDeviceContext(void *deviceContext, void (*draw)(DrawingSurface &, void *user),
                         void *user);

template <class Draw>
void drawOn(void *deviceContext, Draw &&draw) {
    using Callable = std::remove_cvref_t<Draw>;
    auto &callable = const_cast<Callable &>(static_cast<const Callable &>(draw));
    drawOnDeviceContext(
        deviceContext,
        [](DrawingSurface &surface, void *user) { (*static_cast<Callable *>(user))(surface); },
        &callable);
}

// What an export that hands back a selected object gives the application:
// the handle itself where the application can use it (GDI), else 1.
void *objectForApplication(Object object);

}  // namespace scope::drawing
