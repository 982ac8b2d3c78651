#pragma once
// The Windows drawing backend: every operation is the GDI call of the same
// name on the application's HDC, and every object is the GDI handle itself.
//
// The surface adds nothing of its own: pixels, dotted-pen patterns, text
// background and font matching are those of the device context's GDI, and
// the context's pen, brush, font, colours and background mode are the ones
// the application left selected. Selecting gives back the handle that was
// selected before, so putting that one back restores the context; a
// selected object that is deleted stays in use until it is deselected, as
// GDI keeps it.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "common/drawing/drawing_surface.h"

namespace scope::drawing {

class GdiSurface final : public DrawingSurface {
public:
    explicit GdiSurface(HDC deviceContext) noexcept : dc_(deviceContext) {}
    GdiSurface(const GdiSurface &) = delete;
    GdiSurface &operator=(const GdiSurface &) = delete;

    Object createPen(PenStyle style, int32_t width, Colour colour) override;
    Object createFont(int32_t height, const char *face) override;
    Object createSolidBrush(Colour colour) override;
    Object createPolygonRegion(const std::array<Point, 4> &corners) override;
    Object select(Object object) override;
    void deleteObject(Object object) override;

    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    Extent textExtent(std::string_view text) override;
    void textOut(int32_t x, int32_t y, std::string_view text) override;
    void fillRegion(Object region, Object brush) override;

private:
    HDC dc_;
};

}  // namespace scope::drawing
