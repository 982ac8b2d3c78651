// The clear of a picture writes the pixels cairo_paint would, whether it
// fills them itself or leaves it to cairo, on every target the demo and the
// viewer draw on and on the ones where it must step aside.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <vector>

#include "apps/screen/image_fill.h"

namespace demo {
namespace {

// These tests run fillWithColour and a plain cairo_paint on identical noisy images and compare the
// resulting bytes. Each case prepares the cairo context first, with a clip, a transformation, an
// operator or a group, and pixelsAfter applies the same preparation before either way of clearing.
// The last test mixes the fill with ordinary cairo drawing on one surface.
constexpr int kWidth = 37, kHeight = 23;  // a stride wider than the row
// The three parts differ, so red and blue written in the wrong order would show.
constexpr Rgb kColour{12, 14, 20};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Every pixel something else than the colour, so that a missed one shows.
Surface noisyImage(cairo_format_t format) {
    Surface image(cairo_image_surface_create(format, kWidth, kHeight), cairo_surface_destroy);
    unsigned char *data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    // The step of 37 is odd, so the bytes run through 256 different values before they repeat: 11,
    // 48, 85 and so on.
    for (int i = 0; i < stride * kHeight; ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    if (format == CAIRO_FORMAT_ARGB32) {  // premultiplied: alpha is the largest
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) data[y * stride + 4 * x + 3] = 0xff;
    }
    // The bytes were written behind cairo's back, and it must be told before it draws on the
    // surface.
    cairo_surface_mark_dirty(image.get());
    return image;
}

// Each call starts from a fresh image with the same noise, so two results differ only by what the
// clear did. The whole buffer is copied out before the surface is freed.
std::vector<unsigned char> pixelsAfter(cairo_format_t format,
                                       const std::function<void(cairo_t *)> &prepare,
                                       const std::function<void(cairo_t *)> &clear) {
    Surface image = noisyImage(format);
    cairo_t *context = cairo_create(image.get());
    prepare(context);
    clear(context);
    cairo_destroy(context);
    // Drawing cairo still holds back must reach the memory before the bytes are read.
    cairo_surface_flush(image.get());
    const unsigned char *data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    return {data, data + stride * kHeight};
}

// The reference leaves the clip, the matrix and the operator as the case set them and changes only
// the source, inside a save and restore.
void paintReference(cairo_t *context) {
    cairo_save(context);
    cairo_set_source_rgb(context, kColour.red / 255.0, kColour.green / 255.0, kColour.blue / 255.0);
    cairo_paint(context);
    cairo_restore(context);
}

struct Case {
    const char *name;
    std::function<void(cairo_t *)> prepare;
};

TEST(ImageFill, WritesWhatCairoPaintWrites) {
    // Fractional and round clips cover some pixels partly, which must then be blended. The xor of
    // an opaque colour on opaque pixels gives transparent ones, not the colour. The group is never
    // popped, so the image under it must keep its noise, and a fill written straight into it would
    // show.
    const Case cases[] = {
        {"plain", [](cairo_t *) {}},
        {"whole-pixel clip",
         [](cairo_t *c) {
             cairo_rectangle(c, 3, 4, 20, 9);
             cairo_clip(c);
         }},
        {"two clip rectangles",
         [](cairo_t *c) {
             cairo_rectangle(c, 1, 1, 5, 5);
             // The rectangle reaches to column 50 and row 40 on a surface of 37 by 23, so a fill
             // has to cut it at the edges.
             cairo_rectangle(c, 20, 10, 30, 30);  // beyond the surface
             cairo_clip(c);
         }},
        {"fractional clip",
         [](cairo_t *c) {
             cairo_rectangle(c, 2.5, 3.25, 10, 7.5);
             cairo_clip(c);
         }},
        {"clip of a circle",
         [](cairo_t *c) {
             cairo_arc(c, 18, 11, 9, 0, 6.3);
             cairo_clip(c);
         }},
        {"translated", [](cairo_t *c) { cairo_translate(c, 3, 2); }},
        {"scaled and clipped",
         [](cairo_t *c) {
             // The clip is in scaled units: 1 to 5 becomes pixels 2 to 10, an 8 by 8 square.
             cairo_scale(c, 2, 2);
             cairo_rectangle(c, 1, 1, 4, 4);
             cairo_clip(c);
         }},
        {"source operator", [](cairo_t *c) { cairo_set_operator(c, CAIRO_OPERATOR_SOURCE); }},
        {"xor operator", [](cairo_t *c) { cairo_set_operator(c, CAIRO_OPERATOR_XOR); }},
        {"in a group", [](cairo_t *c) { cairo_push_group(c); }},
    };
    for (const cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
        for (const Case &c : cases) {
            const auto expected = pixelsAfter(format, c.prepare, paintReference);
            const auto filled = pixelsAfter(
                format, c.prepare, [](cairo_t *context) { fillWithColour(context, kColour); });
            // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes, and
            // the case and format are named instead.
            EXPECT_TRUE(expected == filled)
                << c.name << (format == CAIRO_FORMAT_RGB24 ? " on RGB24" : " on ARGB32");
        }
    }
}

// Drawing after the clear sees the filled pixels: cairo is told of them.
TEST(ImageFill, CairoDrawsOnTheFilledPixels) {
    Surface image = noisyImage(CAIRO_FORMAT_RGB24);
    cairo_t *context = cairo_create(image.get());
    fillWithColour(context, kColour);
    cairo_set_source_rgb(context, 1, 1, 1);
    // The white square covers columns 0 and 1, so row[2] is the first pixel that must still have
    // the fill's colour.
    cairo_rectangle(context, 0, 0, 2, 2);
    cairo_fill(context);
    cairo_destroy(context);
    cairo_surface_flush(image.get());
    const auto *row = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(image.get()));
    // The top byte of an RGB24 pixel is unused, so it is masked out.
    EXPECT_EQ(row[0] & 0xffffffu, 0xffffffu);
    EXPECT_EQ(row[2] & 0xffffffu, opaquePixel(kColour) & 0xffffffu);
}

}  // namespace
}  // namespace demo
