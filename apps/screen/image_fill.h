#pragma once
// Clearing a picture to one colour. On an image surface that the context
// draws on one to one (RGB24 or ARGB32, identity matrix, no group, a clip of
// whole pixels) the pixels are filled directly, the same values that
// cairo_paint would write, at the cost of a memset; on anything else the
// context paints.

#include <cairo.h>

#include "apps/screen/pictures.h"

namespace demo {

void fillWithColour(cairo_t *context, Rgb colour);

// The pixel an opaque colour takes in an RGB24 or ARGB32 image.
constexpr uint32_t opaquePixel(Rgb colour) {
    return 0xff000000u | static_cast<uint32_t>(colour.red) << 16 |
           static_cast<uint32_t>(colour.green) << 8 | colour.blue;
}

}  // namespace demo
