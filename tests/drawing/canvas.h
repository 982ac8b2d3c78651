#pragma once
// A white cairo image surface to draw on through the cairo backend, and the
// pixels it ends up with, as GDI colours (0x00BBGGRR).

#include <cairo.h>

#include <compare>
#include <string>
#include <vector>

#include "common/drawing/drawing_surface.h"

namespace scope::test {

constexpr drawing::Colour kWhite = drawing::rgb(255, 255, 255);
constexpr drawing::Colour kRed = drawing::rgb(255, 0, 0);
constexpr drawing::Colour kBlue = drawing::rgb(0, 0, 255);
constexpr drawing::Colour kMagenta = drawing::rgb(255, 0, 255);
constexpr drawing::Colour kGridGrey = drawing::rgb(100, 100, 100);

struct Pixel {
    int x;
    int y;
    friend bool operator==(const Pixel &, const Pixel &) = default;
    friend auto operator<=>(const Pixel &, const Pixel &) = default;
};
std::string toString(const std::vector<Pixel> &pixels);

// Inclusive bounds of a set of pixels.
struct Box {
    int left;
    int top;
    int right;
    int bottom;
};

class Canvas {
public:
    Canvas(int width, int height, drawing::Colour background = kWhite);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    cairo_t *context() const { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Runs draw(surface) through drawOn() on this canvas's context.
    template <class Draw>
    void draw(Draw &&draw) {
        drawing::drawOn(context_, [&](drawing::DrawingSurface &surface) { draw(surface); });
    }

    drawing::Colour at(int x, int y) const;
    // Every pixel that is not the background, row by row.
    std::vector<Pixel> marked() const;
    // The pixels of that colour, row by row.
    std::vector<Pixel> pixelsOf(drawing::Colour colour) const;
    // The bounds of marked(); false when nothing is marked.
    bool inkBox(Box &box) const;
    // The pixels of the rectangle [left, right) x [top, bottom) are the same
    // on both canvases.
    bool sameArea(const Canvas &other, int left, int top, int right, int bottom) const;
    void savePng(const std::string &path) const;

private:
    int width_;
    int height_;
    drawing::Colour background_;
    cairo_surface_t *image_;
    cairo_t *context_;
};

// The context's source set to a GDI colour.
void setSource(cairo_t *context, drawing::Colour colour);

// fontconfig knows at least one bold italic face.
bool haveBoldItalicFont();

}  // namespace scope::test
