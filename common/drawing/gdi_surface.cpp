/*
 * Converts each drawing call's arguments to GDI types and forwards them, holding no state but the
 * device context. drawOnDeviceContext puts a surface on the stack for a single callback. The
 * surface releases nothing when it goes, so the callback must select the earlier objects back and
 * delete those it created.
 */
#include "common/drawing/gdi_surface.h"

#include <algorithm>
#include <climits>

namespace scope::drawing {
namespace {

// Every font is a plain one: weight 400, upright, neither underlined nor
// struck out, ANSI character set, default precisions, proof quality, default
// pitch and family.
constexpr int kNormalWeight = 400;
constexpr DWORD kAnsiCharset = 0;
constexpr DWORD kDefaultPrecision = 0;
constexpr DWORD kProofQuality = 2;
constexpr DWORD kDefaultPitchAndFamily = 0;

// A solid brush has no hatch; the value is passed all the same.
constexpr ULONG_PTR kUnusedHatch = 5;

constexpr int kAlternateFill = 1;

// GDI counts characters in an int; text beyond that is not drawn.
int characterCount(std::string_view text) {
    // Clamping comes before the cast, so a huge size cannot turn into a negative count.
    return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

}  // namespace

Object GdiSurface::createPen(PenStyle style, int32_t width, Colour colour) {
    // The enumerators carry GDI's own values (PS_SOLID is 0, PS_DOT is 2), so a plain cast is
    // enough; a new style must keep to that numbering.
    return CreatePen(static_cast<int>(style), width, colour);
}

Object GdiSurface::createFont(int32_t height, const char *face) {
    // The zero width lets GDI choose the character width that suits the height.
    return CreateFontA(height, 0, 0, 0, kNormalWeight, FALSE, FALSE, FALSE, kAnsiCharset,
                       kDefaultPrecision, kDefaultPrecision, kProofQuality, kDefaultPitchAndFamily,
                       face);
}

Object GdiSurface::createSolidBrush(Colour colour) {
    const LOGBRUSH brush{BS_SOLID, colour, kUnusedHatch};
    return CreateBrushIndirect(&brush);
}

Object GdiSurface::createPolygonRegion(const std::array<Point, 4> &corners) {
    std::array<POINT, 4> points{};
    std::transform(corners.begin(), corners.end(), points.begin(), [](Point corner) {
        return POINT{corner.x, corner.y};
    });
    // GDI reads the points during the call, so the local array need not outlive it.
    return CreatePolygonRgn(points.data(), static_cast<int>(points.size()), kAlternateFill);
}

// SelectObject returns the previous handle for pens, brushes and fonts, but a complexity code for
// a region, which must not be selected back.
Object GdiSurface::select(Object object) { return SelectObject(dc_, object); }

void GdiSurface::deleteObject(Object object) { DeleteObject(object); }

void GdiSurface::moveTo(int32_t x, int32_t y) { MoveToEx(dc_, x, y, nullptr); }

void GdiSurface::lineTo(int32_t x, int32_t y) { LineTo(dc_, x, y); }

void GdiSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Rectangle(dc_, left, top, right, bottom);
}

Extent GdiSurface::textExtent(std::string_view text) {
    // Starts at zero so that a failed measurement gives an empty extent.
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc_, text.data(), characterCount(text), &size);
    return {size.cx, size.cy};
}

void GdiSurface::textOut(int32_t x, int32_t y, std::string_view text) {
    // The count is passed because a string_view need not end in a null character.
    TextOutA(dc_, x, y, text.data(), characterCount(text));
}

void GdiSurface::fillRegion(Object region, Object brush) {
    FillRgn(dc_, static_cast<HRGN>(region), static_cast<HBRUSH>(brush));
}

void drawOnDeviceContext(void *deviceContext, void (*draw)(DrawingSurface &, void *user),
                         void *user) {
    if (!deviceContext || !draw) return;
    GdiSurface surface(static_cast<HDC>(deviceContext));
    draw(surface, user);
}

void *objectForApplication(Object object) { return object; }

}  // namespace scope::drawing
