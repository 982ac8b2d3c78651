#include "apps/viewer/trace_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace viewer {
namespace {

using Surface = std::shared_ptr<cairo_surface_t>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The image's rows copied into another image of the same size and format.
void copyPixels(cairo_surface_t *from, cairo_surface_t *to) {
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const int height = cairo_image_surface_get_height(from);
    const int fromStride = cairo_image_surface_get_stride(from);
    const int toStride = cairo_image_surface_get_stride(to);
    const unsigned char *source = cairo_image_surface_get_data(from);
    unsigned char *target = cairo_image_surface_get_data(to);
    const auto row = static_cast<std::size_t>(std::min(fromStride, toStride));
    for (int y = 0; y < height; ++y)
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * toStride,
                    source + static_cast<std::ptrdiff_t>(y) * fromStride, row);
    cairo_surface_mark_dirty(to);
}

bool directCopy(cairo_t *context, demo::PictureSize size) {
    cairo_surface_t *target = cairo_get_target(context);
    return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24 &&
           cairo_image_surface_get_width(target) == static_cast<int>(size.width) &&
           cairo_image_surface_get_height(target) == static_cast<int>(size.height) &&
           cairo_get_group_target(context) == target;
}

}  // namespace

std::size_t tracePixels(const demo::Trace &trace, const demo::Box &screen) {
    if (trace.size() < 2) return trace.size();
    const double across = screen.width / static_cast<double>(trace.size() - 1);
    const double up = screen.height / static_cast<double>(SCOPE_SAMPLE_MAX + 1);
    double pixels = 1;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const double rise = std::abs(static_cast<double>(trace[i]) - trace[i - 1]) * up;
        pixels += std::max(across, rise);
    }
    return static_cast<std::size_t>(std::ceil(pixels));
}

Erase chooseErase(std::size_t previousPixels, demo::PictureSize size, bool persistence) {
    if (persistence) return Erase::Full;
    const std::size_t picture = std::size_t{size.width} * size.height;
    return previousPixels * kIncrementalShare <= picture ? Erase::Incremental : Erase::Full;
}

void TraceLayer::drawLayer(demo::PictureSize size, const demo::PictureContent &content,
                           Erase erase) {
    const demo::ScreenLayout layout = demo::screenLayout(size);
    const Context context(cairo_create(image_.get()), cairo_destroy);
    if (erase == Erase::Full) {
        demo::paintBackground(context.get(), demo::kScreenBackground);
    } else {
        for (const auto &trace : drawn_)
            if (trace)
                demo::drawTrace(context.get(), layout.geometry, *trace, demo::kScreenBackground);
    }
    demo::drawGraticule(context.get(), layout.geometry);
    drawnPixels_ = 0;
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel) {
        drawn_[channel] = content.traces[channel];
        if (!drawn_[channel]) continue;
        demo::drawTrace(context.get(), layout.geometry, *drawn_[channel],
                        demo::kScreenTraceColours[channel]);
        drawnPixels_ += tracePixels(*drawn_[channel], layout.screen);
    }
    cairo_surface_flush(image_.get());
}

void TraceLayer::drawFrame(cairo_t *context, demo::PictureSize size,
                           const demo::PictureContent &content, std::optional<Erase> forced) {
    const bool persistence = content.overlays.persistence != nullptr;
    if (persistence || !directCopy(context, size)) {
        // The whole picture, and the layer forgotten: its traces are not
        // what the next frame would erase.
        image_.reset();
        last_ = Erase::Full;
        demo::drawScopePicture(context, size, content);
        return;
    }
    const bool fresh = !image_ || size.width != size_.width || size.height != size_.height;
    if (fresh) {
        image_ =
            Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                               static_cast<int>(size.height)),
                    cairo_surface_destroy);
        size_ = size;
    }
    last_ = fresh ? Erase::Full : forced.value_or(chooseErase(drawnPixels_, size, false));
    drawLayer(size, content, last_);
    copyPixels(image_.get(), cairo_get_target(context));
    demo::drawScopeOverlays(context, size, content);
}

}  // namespace viewer
