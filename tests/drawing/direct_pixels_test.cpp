// Lines written straight into an image surface's pixels must leave exactly
// the pixels cairo's fill of the same runs leaves, in order with everything
// else drawn through cairo, within the clip and the surface.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/drawing/drawing_surface.h"
#include "common/drawing/test_hooks.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

// Renders the same scene twice into equal image surfaces, once with direct pixel lines switched on
// and once with them off, and compares the pixels one by one. A TargetSetup gives the format,
// background, transformation, clip and pen of the context; a Scene draws on it and depends on
// nothing but its seed, so both runs make the same calls. render() returns a masked copy of the
// pixels and expectSamePixels() reports where two copies differ. The last test makes sure that the
// scenes leave any marks at all.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct TargetSetup {
    const char *name;
    cairo_format_t format;
    double background[4];  // red, green, blue, alpha
    double shiftX;         // an integer translation of user space
    double shiftY;
    enum class Clip { None, Rectangle, Circle } clip = Clip::None;
    double scale = 1;
    double penAlpha = 1;  // of the context's own pen
    // Applied to both axes, in device pixels, on the surface and not in the context's matrix.
    double deviceOffset = 0;
    double penRed = 0.3;  // of the context's own pen; cairo keeps a NaN as it is
};
using Clip = TargetSetup::Clip;

// The first entry has to stay the plain one, with no clip, shift or scale: LinesReachThePixels
// takes it by index.
constexpr TargetSetup kSetups[] = {
    {"rgb24", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 0, 0},
    {"argb32 transparent", CAIRO_FORMAT_ARGB32, {0, 0, 0, 0}, 0, 0},
    {"argb32 half grey", CAIRO_FORMAT_ARGB32, {0.2, 0.2, 0.2, 0.5}, 0, 0},
    {"rgb24 clipped", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 0, 0, Clip::Rectangle},
    {"rgb24 shifted and clipped", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 7, -5, Clip::Rectangle},
    {"argb32 shifted", CAIRO_FORMAT_ARGB32, {0, 0, 0, 0}, -13, 9},
    {"rgb24 device offset", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 3, 2, Clip::Rectangle, 1, 1, -6},
    // Where pixels cannot go straight, cairo draws them either way.
    {"rgb24 round clip", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 0, 0, Clip::Circle},
    {"rgb24 fractional shift", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 0.7, 0.25},
    {"argb32 scaled", CAIRO_FORMAT_ARGB32, {0, 0, 0, 0}, 0, 0, Clip::None, 2},
    {"rgb24 translucent pen", CAIRO_FORMAT_RGB24, {1, 1, 1, 1}, 0, 0, Clip::None, 1, 0.5},
    {"rgb24 pen with a NaN red",
     CAIRO_FORMAT_RGB24,
     {1, 1, 1, 1},
     0,
     0,
     Clip::None,
     1,
     1,
     0,
     std::numeric_limits<double>::quiet_NaN()},
};

// Random lines of both pen styles, some far beyond the surface, between
// rectangles and text that cairo draws over and under them.
void drawScene(DrawingSurface &surface, unsigned seed) {
    // Seeded anew on each call, so that the direct run and the cairo run get the same sequence of
    // shapes.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> near(-30, kWidth + 30);
    std::uniform_int_distribution<int32_t> far(-100000, 100000);
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::uniform_int_distribution<int> choice(0, 19);
    const auto point = [&](int32_t &x, int32_t &y) {
        // One point in twenty is drawn from the far range, up to 100000 units away, so some lines
        // cross the surface from well outside it or miss it altogether.
        const bool distant = choice(random) == 0;
        x = distant ? far(random) : near(random);
        y = distant ? far(random) : near(random);
    };
    for (int i = 0; i < 300; ++i) {
        // Out of 20 values, 2 change the pen, 1 draws a rectangle, 1 text, 4 move, 2 make a dot
        // and the other 10 draw a line on from the current position. The rectangles and text go
        // through cairo between the lines, so a line written too early or too late shows in the
        // pixels.
        const int what = choice(random);
        int32_t x = 0, y = 0;
        point(x, y);
        if (what < 2) {
            const drawing::Object pen = surface.createPen(
                what == 0 ? PenStyle::Dot : PenStyle::Solid, 1,
                drawing::rgb(uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))));
            // select() hands back the pen it replaces, so the old one is deleted only after the
            // new one has taken its place.
            surface.deleteObject(surface.select(pen));
        } else if (what == 2) {
            int32_t x2 = 0, y2 = 0;
            point(x2, y2);
            const drawing::Object brush = surface.createSolidBrush(
                drawing::rgb(uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))));
            const drawing::Object old = surface.select(brush);
            surface.rectangle(x, y, x2, y2);
            // Puts the former brush back first; what select() returns here is the brush made
            // above, which is no longer in use when it is deleted.
            surface.deleteObject(surface.select(old));
        } else if (what == 3) {
            surface.textOut(x, y, "Ab1");
        } else if (what < 8) {
            surface.moveTo(x, y);
        } else if (what < 10) {
            surface.moveTo(x, y);
            surface.lineTo(x, y + 1);  // a dot
        } else {
            surface.lineTo(x, y);
        }
    }
}

// A dotted grid and a trace of short steps, in the context's own pen first.
void drawGridAndTrace(DrawingSurface &surface, unsigned) {
    // No pen has been selected yet, so these twelve rows, from y 5 to 115, are where a setup's
    // translucent or NaN pen takes effect.
    for (int32_t y = 5; y < kHeight; y += 10) {
        surface.moveTo(5, y);
        surface.lineTo(kWidth - 5, y);
    }
    const drawing::Object dotted = surface.createPen(PenStyle::Dot, 1, drawing::rgb(100, 100, 100));
    const drawing::Object entry = surface.select(dotted);
    for (int32_t x = 5; x < kWidth; x += 10) {
        surface.moveTo(x, 5);
        surface.lineTo(x, kHeight - 5);
    }
    surface.select(surface.createPen(PenStyle::Solid, 1, drawing::rgb(255, 255, 0)));
    surface.moveTo(0, kHeight / 2);
    // Spreads the heights over 40 to 80 around the middle at 60. As 37 is 4 less than 41, the
    // trace moves by 4 at most steps and jumps 37 the other way when the remainder wraps: x 1, 2
    // and 3 give 77, 73 and 69.
    for (int32_t x = 1; x < kWidth; ++x)
        surface.lineTo(x, kHeight / 2 + static_cast<int32_t>((x * 37) % 41) - 20);
    surface.select(entry);
}

using Scene = void (*)(DrawingSurface &, unsigned);

std::vector<uint32_t> render(const TargetSetup &setup, Scene scene, unsigned seed, bool direct) {
    cairo_surface_t *image = cairo_image_surface_create(setup.format, kWidth, kHeight);
    cairo_t *context = cairo_create(image);
    // SOURCE stores the background with its alpha as given, where OVER would blend it with what is
    // there. The scene needs OVER again, so it is set back after the paint.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(context, setup.background[0], setup.background[1], setup.background[2],
                          setup.background[3]);
    cairo_paint(context);
    cairo_set_operator(context, CAIRO_OPERATOR_OVER);
    cairo_surface_set_device_offset(image, setup.deviceOffset, setup.deviceOffset);
    // Translated before scaling, so the shift is in unscaled pixels.
    cairo_translate(context, setup.shiftX, setup.shiftY);
    cairo_scale(context, setup.scale, setup.scale);
    // The clip is given in user space, after the transformation, and moves with it: shifted by 7
    // and -5, the rectangle covers x 27 to 117 and y 10 to 80.
    if (setup.clip == Clip::Rectangle) cairo_rectangle(context, 20, 15, 90, 70);
    // 6.3 is a little more than a full turn of about 6.283, so the circle closes.
    if (setup.clip == Clip::Circle) cairo_arc(context, 70, 60, 45, 0, 6.3);
    // Skipped when there is no path, since clipping to an empty path would hide everything drawn
    // afterwards.
    if (setup.clip != Clip::None) cairo_clip(context);
    cairo_set_source_rgba(context, setup.penRed, 0.6, 0.9,
                          setup.penAlpha);  // the context's own pen
    drawing::setDirectPixelLines(direct);
    drawing::drawOn(context, [&](DrawingSurface &surface) { scene(surface, seed); });
    // The switch is not tied to this context, so it is put back on for whatever draws next.
    drawing::setDirectPixelLines(true);

    // Cairo may hold back drawing; the flush has to come before the pixel memory is read.
    cairo_surface_flush(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The top byte of an RGB24 pixel is unused and its content undefined, so it must not count as
    // a difference.
    const uint32_t used = setup.format == CAIRO_FORMAT_RGB24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    std::vector<uint32_t> pixels(std::size_t{kWidth} * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t value = 0;
            // Rows are found by the stride, which may be more than 4 bytes times the width, and
            // memcpy reads the word without aliasing the byte buffer.
            std::memcpy(&value, data + y * stride + 4 * x, sizeof value);
            pixels[std::size_t(y) * kWidth + std::size_t(x)] = value & used;
        }
    }
    cairo_destroy(context);
    cairo_surface_destroy(image);
    return pixels;
}

void expectSamePixels(const TargetSetup &setup, Scene scene, unsigned seed) {
    const std::vector<uint32_t> direct = render(setup, scene, seed, true);
    const std::vector<uint32_t> throughCairo = render(setup, scene, seed, false);
    int differing = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        if (direct[i] == throughCairo[i]) continue;
        // Counts all differences but prints just the first five. Index 1000 is pixel (40, 6);
        // std::hex comes after the coordinates, which therefore stay decimal.
        if (++differing <= 5)
            ADD_FAILURE() << setup.name << " seed " << seed << ": pixel (" << i % kWidth << ", "
                          << i / kWidth << ") is " << std::hex << direct[i] << ", cairo makes "
                          << throughCairo[i];
    }
    EXPECT_EQ(differing, 0) << setup.name << " seed " << seed;
}

TEST(DirectPixelLines, RandomLinesMatchCairosFill) {
    // Twelve seeds on each setup, among them those that cairo draws in both runs.
    for (const TargetSetup &setup : kSetups)
        for (unsigned seed = 1; seed <= 12; ++seed) expectSamePixels(setup, drawScene, seed);
}

TEST(DirectPixelLines, GridAndTraceMatchCairosFill) {
    // The seed is 0 because this scene ignores it.
    for (const TargetSetup &setup : kSetups) expectSamePixels(setup, drawGridAndTrace, 0);
}

// A scene with lines in it must actually change pixels, so the comparisons
// above are not between two blank images.
TEST(DirectPixelLines, LinesReachThePixels) {
    const TargetSetup &plain = kSetups[0];
    const std::vector<uint32_t> drawn = render(plain, drawGridAndTrace, 0, true);
    // The empty scene leaves the bare background of the same setup, so any difference comes from
    // the drawing.
    const std::vector<uint32_t> blank = render(
        plain, [](DrawingSurface &, unsigned) {}, 0, true);
    EXPECT_NE(drawn, blank);
}

}  // namespace
}  // namespace scope::test
