/*
 * Fills the clip of a cairo context with one opaque colour, writing the pixels straight into
 * memory where that gives the same picture as painting. directTarget first decides whether user
 * coordinates are the image's own pixels, then wholePixelClip lists the clip's rectangles, and
 * each one is cut to the surface and filled. If either check fails, cairo paints instead, so a
 * case that is not recognised costs time but not correctness.
 */
#include "apps/screen/image_fill.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace demo {
namespace {

struct PixelRect {
    int x, y, width, height;
};

// The clip as whole pixels of the target, or none when a part of it is not.
bool wholePixelClip(cairo_t *context, std::vector<PixelRect> &rects) {
    // cairo allocates the list, and the unique_ptr frees it on every way out.
    const std::unique_ptr<cairo_rectangle_list_t, decltype(&cairo_rectangle_list_destroy)> list(
        cairo_copy_clip_rectangle_list(context), cairo_rectangle_list_destroy);
    // The status is also an error when the clip can't be expressed as rectangles, such as a curved
    // path.
    if (list->status != CAIRO_STATUS_SUCCESS) return false;
    for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t &r = list->rectangles[i];
        const bool whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
                           r.width == std::floor(r.width) && r.height == std::floor(r.height);
        if (!whole) return false;
        // The rectangles come in user space; they count as pixels only because the caller has
        // checked for an identity matrix first. An empty clip adds none and still succeeds, so
        // nothing is drawn.
        rects.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                         static_cast<int>(r.height)});
    }
    return true;
}

// The image that the context writes one to one, or null.
cairo_surface_t *directTarget(cairo_t *context) {
    // While a group is pushed, drawing goes to the group's surface, so the two targets differ and
    // the direct way is refused.
    cairo_surface_t *target = cairo_get_group_target(context);
    if (target != cairo_get_target(context)) return nullptr;
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return nullptr;
    const cairo_operator_t op = cairo_get_operator(context);
    // For an opaque colour, OVER and SOURCE both simply replace the pixel. Other operators would
    // mix in what is already there.
    if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return nullptr;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    const bool identity = matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0 && matrix.yx == 0 &&
                          matrix.x0 == 0 && matrix.y0 == 0;
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    // A device offset or scale moves drawing just as the matrix does, so both must be neutral as
    // well.
    if (!identity || dx != 0 || dy != 0 || sx != 1 || sy != 1) return nullptr;
    return target;
}

// pixman, cairo's own pixel library, fills with the widest stores the
// processor has.
void fillRect(unsigned char *data, int stride, PixelRect r, uint32_t pixel) {
    auto *bits = reinterpret_cast<uint32_t *>(data);
    // pixman counts the stride in 32-bit words, cairo in bytes.
    const int words = stride / static_cast<int>(sizeof(uint32_t));
    // pixman_fill returns false when it has no fill for the case; the plain loop below then does
    // the work.
    if (pixman_fill(bits, words, 32, r.x, r.y, r.width, r.height, pixel)) return;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint32_t *row = bits + static_cast<std::ptrdiff_t>(y) * words;
        std::fill(row + r.x, row + r.x + r.width, pixel);
    }
}

}  // namespace

void fillWithColour(cairo_t *context, Rgb colour) {
    std::vector<PixelRect> rects;
    cairo_surface_t *target = directTarget(context);
    // The order matters: without a direct target the clip is not read, and its rectangles would
    // have no meaning as pixels.
    if (!target || !wholePixelClip(context, rects)) {
        cairo_save(context);
        cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0,
                             colour.blue / 255.0);
        cairo_paint(context);
        cairo_restore(context);
        return;
    }
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    // cairo needs a flush before its pixels are touched from outside, and a mark-dirty call
    // afterwards to notice the change.
    cairo_surface_flush(target);
    unsigned char *data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (PixelRect r : rects) {
        // The clip may reach beyond the surface: only the surface is drawn.
        const int left = std::max(r.x, 0), top = std::max(r.y, 0);
        const int right = std::min(r.x + r.width, width), bottom = std::min(r.y + r.height, height);
        // A rectangle wholly outside the surface comes out with no width or height. One from -5
        // with width 10 keeps columns 0 to 4.
        if (right <= left || bottom <= top) continue;
        const PixelRect inside{left, top, right - left, bottom - top};
        fillRect(data, stride, inside, opaquePixel(colour));
        cairo_surface_mark_dirty_rectangle(target, inside.x, inside.y, inside.width, inside.height);
    }
}

}  // namespace demo
