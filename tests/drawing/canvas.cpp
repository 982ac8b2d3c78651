/*
 * Gives the drawing tests a picture in memory and reads it back pixel by pixel. The constructor
 * paints the background, a test draws through the context, and the queries then read each pixel
 * through at(), which converts cairo's layout to a GDI colour. marked(), and inkBox() through it,
 * compare with the background colour, so anything drawn in that same colour goes unseen.
 */
#include "tests/drawing/canvas.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace scope::test {

std::string toString(const std::vector<Pixel> &pixels) {
    std::string text;
    for (const Pixel &p : pixels) {
        if (!text.empty()) text += ' ';
        text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    return text;
}

void setSource(cairo_t *context, drawing::Colour colour) {
    // Red is the low byte of a GDI colour, so 0x0000FF becomes (1, 0, 0). The shifts bind tighter
    // than the masks.
    cairo_set_source_rgb(context, (colour & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0,
                         (colour >> 16 & 0xFF) / 255.0);
}

Canvas::Canvas(int width, int height, drawing::Colour background)
    : width_(width),
      height_(height),
      background_(background),
      image_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      context_(cairo_create(image_)) {
    setSource(context_, background);
    cairo_paint(context_);
    // Painting left the background colour as the source. Without this reset, drawing in the
    // context's own colour would be invisible.
    cairo_set_source_rgb(context_, 0, 0, 0);
}

Canvas::~Canvas() {
    cairo_destroy(context_);
    // The context held its own reference to the image; this drops the canvas's.
    cairo_surface_destroy(image_);
}

drawing::Colour Canvas::at(int x, int y) const {
    // cairo may still hold back drawing, so it must be flushed before the pixels are read from
    // memory.
    cairo_surface_flush(image_);
    const unsigned char *data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    uint32_t value = 0;
    // An RGB24 pixel is a 32-bit number in native byte order with red in bits 16 to 23. Rows are a
    // stride apart, which can exceed 4 x width. The coordinates are not checked and must lie on
    // the canvas.
    std::memcpy(&value, data + y * stride + 4 * x, sizeof value);
    return drawing::rgb(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value));
}

std::vector<Pixel> Canvas::marked() const {
    std::vector<Pixel> pixels;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (at(x, y) != background_) pixels.push_back({x, y});
    return pixels;
}

std::vector<Pixel> Canvas::pixelsOf(drawing::Colour colour) const {
    std::vector<Pixel> pixels;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (at(x, y) == colour) pixels.push_back({x, y});
    return pixels;
}

bool Canvas::inkBox(Box &box) const {
    const std::vector<Pixel> pixels = marked();
    if (pixels.empty()) return false;
    // Starting from a real pixel keeps the minimum and maximum correct wherever the ink lies. With
    // nothing marked, `box` is left untouched.
    box = {pixels[0].x, pixels[0].y, pixels[0].x, pixels[0].y};
    for (const Pixel &p : pixels) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return true;
}

bool Canvas::sameArea(const Canvas &other, int left, int top, int right, int bottom) const {
    // The rectangle must lie on both canvases, since at() checks no bounds.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (at(x, y) != other.at(x, y)) return false;
    return true;
}

void Canvas::savePng(const std::string &path) const {
    cairo_surface_write_to_png(image_, path.c_str());
}

bool haveBoldItalicFont() {
    FcPattern *pattern = FcPatternBuild(nullptr, FC_WEIGHT, FcTypeInteger, FC_WEIGHT_BOLD, FC_SLANT,
                                        FcTypeInteger, FC_SLANT_ITALIC, nullptr);
    FcObjectSet *properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing returns only faces that have both properties; a font match would offer the nearest
    // substitute instead.
    FcFontSet *fonts = FcFontList(nullptr, pattern, properties);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace scope::test
