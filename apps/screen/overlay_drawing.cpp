/*
 * Paints one frame's overlays in two steps, one for each side of the live traces. The persistence
 * buffer becomes a temporary image laid at the screen box's corner, while references and math go
 * through drawTrace. Nothing is kept between calls.
 */
#include "apps/screen/overlay_drawing.h"

#include <cmath>

namespace demo {
namespace {

// Cairo's ARGB32 wants colour parts already multiplied by alpha: red 200 at alpha 0.5 is stored as
// 100, beside an alpha byte of 128. Alpha must stay within 0 to 1, or a part spills into its
// neighbour's bits.
uint32_t premultiplied(Rgb colour, float alpha) {
    const auto scaled = [alpha](uint8_t part) {
        return static_cast<uint32_t>(std::lround(part * alpha));
    };
    const auto a = static_cast<uint32_t>(std::lround(255 * alpha));
    return a << 24 | scaled(colour.red) << 16 | scaled(colour.green) << 8 | scaled(colour.blue);
}

}  // namespace

void drawPersistence(cairo_t *context, const Box &screen, const Persistence &persistence,
                     const std::array<Rgb, SCOPE_CHANNEL_COUNT> &channelColours) {
    if (!persistence.on() || persistence.width() == 0 || persistence.height() == 0) return;
    const auto width = static_cast<int>(persistence.width());
    const auto height = static_cast<int>(persistence.height());
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    // Cairo needs this flush before its pixels are written directly, and the mark_dirty after, or
    // it may paint stale contents.
    cairo_surface_flush(image);
    unsigned char *data = cairo_image_surface_get_data(image);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
    for (uint32_t y = 0; y < persistence.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + y * stride);
        for (uint32_t x = 0; x < persistence.width(); ++x) {
            // The brighter channel of a pixel shows.
            const float a = persistence.intensity(0, x, y), b = persistence.intensity(1, x, y);
            row[x] =
                a >= b ? premultiplied(channelColours[0], a) : premultiplied(channelColours[1], b);
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(context);
    // One buffer cell covers one user unit; nothing here stretches the image to the box.
    cairo_set_source_surface(context, image, screen.left, screen.top);
    cairo_paint(context);
    cairo_restore(context);
    cairo_surface_destroy(image);
}

void drawOverlayTraces(cairo_t *context, const PanelGeometry &geometry, const Overlays &overlays) {
    for (std::size_t slot = 0; slot < overlays.references.size(); ++slot) {
        if (overlays.references[slot])
            drawTrace(context, geometry, *overlays.references[slot], kReferenceColours[slot]);
    }
    if (overlays.math) drawTrace(context, geometry, *overlays.math, kMathColour);
}

}  // namespace demo
