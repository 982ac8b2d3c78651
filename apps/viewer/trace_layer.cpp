/*
 * Draws the scope picture into an image it keeps, and on later frames takes away only what the
 * last frame drew when that is little enough. draw() picks the erase, removes the old ink, then
 * draws grid, traces and overlays, recording in drawn_, overlaid_ and drawnPixels_ what the next
 * frame has to remove. An erase relies on those records matching the image, so clearNext_ forces a
 * clear when they do not. drawFrame() copies the result to a caller's image, or draws there
 * directly when a raw copy does not fit.
 */
#include "apps/viewer/trace_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace viewer {
namespace {

using Surface = std::shared_ptr<cairo_surface_t>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The image's rows copied into another image of the same size and format.
void copyPixels(cairo_surface_t *from, cairo_surface_t *to) {
    // Drawing still pending on either surface must be finished before the bytes are touched
    // directly; mark_dirty below then tells cairo that the target changed without it.
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const int height = cairo_image_surface_get_height(from);
    const int fromStride = cairo_image_surface_get_stride(from);
    const int toStride = cairo_image_surface_get_stride(to);
    const unsigned char *source = cairo_image_surface_get_data(from);
    unsigned char *target = cairo_image_surface_get_data(to);
    // Strides can include padding and differ, so each row is addressed by its own stride and only
    // the shorter length is copied.
    const auto row = static_cast<std::size_t>(std::min(fromStride, toStride));
    for (int y = 0; y < height; ++y)
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * toStride,
                    source + static_cast<std::ptrdiff_t>(y) * fromStride, row);
    cairo_surface_mark_dirty(to);
}

// True when the target is an RGB24 image of exactly this size, the layer's own format, so rows can
// be copied byte for byte. Inside cairo_push_group a context draws to another surface than its
// target; a copy would bypass the group, so that case is refused.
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
    // A single sample would make the divisor below zero, and an empty trace would wrap it.
    if (trace.size() < 2) return trace.size();
    const double across = screen.width / static_cast<double>(trace.size() - 1);
    const double up = screen.height / static_cast<double>(SCOPE_SAMPLE_MAX + 1);
    // The count starts with the first point. On a screen 1000 pixels wide, 1001 equal samples make
    // 1000 segments of 1 pixel each, 1001 in all; steep segments count by their height instead.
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
    // A 1280 by 800 picture has 1,024,000 pixels, so 32,000 trace pixels still give an incremental
    // erase and 32,001 a full one.
    return previousPixels * kIncrementalShare <= picture ? Erase::Incremental : Erase::Full;
}

namespace {

// The box of whole pixels that `step` inks on `image` within `clip`, a pixel
// wider at each side than cairo's analysis says, drawn with the image's own
// font options so that its text is laid out as on the image.
std::optional<PixelBox> inkBox(const demo::ScopeOverlayStep &step, cairo_surface_t *image,
                               const demo::ScreenLayout &layout,
                               const demo::PictureContent &content, const PixelBox &clip) {
    const cairo_rectangle_t bounds{0, 0, static_cast<double>(cairo_image_surface_get_width(image)),
                                   static_cast<double>(cairo_image_surface_get_height(image))};
    // The step is drawn into a recording surface, which leaves the image untouched and serves only
    // to report how far the ink reaches.
    const Surface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &bounds),
                            cairo_surface_destroy);
    const Context context(cairo_create(recording.get()), cairo_destroy);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_surface_get_font_options(image, options);
    cairo_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    cairo_rectangle(context.get(), clip.left, clip.top, clip.width, clip.height);
    cairo_clip(context.get());
    step.draw(context.get(), layout, content);
    double x = 0, y = 0, width = 0, height = 0;
    cairo_recording_surface_ink_extents(recording.get(), &x, &y, &width, &height);
    // The step drew nothing inside `clip`.
    if (width <= 0 || height <= 0) return std::nullopt;
    constexpr double kSlack = 1;
    // Edges round outwards after the slack is added. Ink from x 10.2 and 5.5 wide gives left
    // floor(9.2) = 9 and right ceil(16.7) = 17, a box 8 wide.
    const int left = static_cast<int>(std::floor(x - kSlack));
    const int top = static_cast<int>(std::floor(y - kSlack));
    return PixelBox{left, top, static_cast<int>(std::ceil(x + width + kSlack)) - left,
                    static_cast<int>(std::ceil(y + height + kSlack)) - top};
}

// Edges may coincide: a box contains itself.
bool contains(const PixelBox &outer, const PixelBox &inner) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

// The screen and the strips around it: left, right (with the settings
// text), above and below. A step that draws in the margins all around (the
// trigger's marks) is boxed in each apart, so that its boxes do not take in
// the whole screen.
std::array<PixelBox, 5> regionsOf(const demo::ScreenLayout &layout, cairo_surface_t *image) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const demo::Box &s = layout.screen;
    const int left = static_cast<int>(std::floor(s.left)),
              top = static_cast<int>(std::floor(s.top));
    const int right = static_cast<int>(std::ceil(s.left + s.width));
    const int bottom = static_cast<int>(std::ceil(s.top + s.height));
    // The side strips take the full height, the top and bottom ones only the width between them,
    // so that no two regions overlap. A strip may have no width or height; clipping to it leaves
    // no ink and so no box.
    return {{{left, top, right - left, bottom - top},
             {0, 0, left, height},
             {right, 0, width - right, height},
             {left, 0, right - left, top},
             {left, bottom, right - left, height - bottom}}};
}

// Where `step` inks: one box when it lies in one region, else a box in each.
void addInkBoxes(std::vector<PixelBox> &boxes, const demo::ScopeOverlayStep &step,
                 cairo_surface_t *image, const demo::ScreenLayout &layout,
                 const demo::PictureContent &content) {
    const PixelBox all{0, 0, cairo_image_surface_get_width(image),
                       cairo_image_surface_get_height(image)};
    const std::optional<PixelBox> whole = inkBox(step, image, layout, content, all);
    if (!whole) return;
    const auto regions = regionsOf(layout, image);
    // Testing the whole box first spares a step that stays in one region the five further
    // recordings below.
    if (std::any_of(regions.begin(), regions.end(),
                    [&](const PixelBox &region) { return contains(region, *whole); })) {
        boxes.push_back(*whole);
        return;
    }
    // The slack is added after clipping, so a box here can reach a pixel into the neighbouring
    // region.
    for (const PixelBox &region : regions)
        if (const auto box = inkBox(step, image, layout, content, region)) boxes.push_back(*box);
}

}  // namespace

void TraceLayer::erase(cairo_t *context, const demo::ScreenLayout &layout) const {
    if (!overlaid_.empty()) {
        cairo_save(context);
        for (const StepInk &ink : overlaid_)
            for (const PixelBox &box : ink.boxes)
                cairo_rectangle(context, box.left, box.top, box.width, box.height);
        // All boxes form one clip, which holds the background paint to them. The restore lifts it
        // again, since the traces below must be redrawn at their full length.
        cairo_clip(context);
        demo::paintBackground(context, demo::kScreenBackground);
        cairo_restore(context);
    }
    // The old lines are covered only if they are redrawn with the geometry they were drawn with,
    // which is why draw() clears after a change of size.
    for (const auto &trace : drawn_)
        if (trace) demo::drawTrace(context, layout.geometry, *trace, demo::kScreenBackground);
}

void TraceLayer::drawTraces(cairo_t *context, const demo::ScreenLayout &layout,
                            const demo::PictureContent &content) {
    demo::drawGraticule(context, layout.geometry);
    // Reset only now: draw() has already used the previous frame's count to choose the erase.
    drawnPixels_ = 0;
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel) {
        // A channel without a trace overwrites its slot too, or the next erase would redraw a
        // trace that is no longer there.
        drawn_[channel] = content.traces[channel];
        if (!drawn_[channel]) continue;
        demo::drawTrace(context, layout.geometry, *drawn_[channel],
                        demo::kScreenTraceColours[channel]);
        drawnPixels_ += tracePixels(*drawn_[channel], layout.screen);
    }
}

void TraceLayer::drawOverlays(cairo_t *context, const demo::ScreenLayout &layout,
                              const demo::PictureContent &content) {
    const auto steps = demo::scopeOverlaySteps();
    // Entries belong to steps by index and last from frame to frame, which lets an unchanged step
    // keep its boxes.
    overlaid_.resize(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        StepInk &ink = overlaid_[i];
        std::optional<std::string> inputs;
        if (steps[i].inputs) inputs = steps[i].inputs(content);
        // Drawn from the same inputs on the same image, a step inks where it did.
        if (!inputs || inputs != ink.inputs) {
            // Measuring costs one recording, or six when the step crosses regions, on top of the
            // drawing below. A step that cannot state its inputs is measured on each frame.
            ink.boxes.clear();
            addInkBoxes(ink.boxes, steps[i], image_.get(), layout, content);
            ink.inputs = std::move(inputs);
        }
        steps[i].draw(context, layout, content);
    }
}

void TraceLayer::draw(demo::PictureSize size, const demo::PictureContent &content,
                      std::optional<Erase> forced) {
    const bool fresh = !image_ || size.width != size_.width || size.height != size_.height;
    if (fresh) {
        image_ =
            Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                               static_cast<int>(size.height)),
                    cairo_surface_destroy);
        size_ = size;
        // Boxes measured on the old image do not hold for the new one; with the list empty, no
        // stored inputs can match and drawOverlays measures again.
        overlaid_.clear();
    }
    const Context context(cairo_create(image_.get()), cairo_destroy);
    if (content.overlays.persistence) {
        // Persistence is not erased with the traces: the next frame clears.
        last_ = Erase::Full;
        // This path leaves drawn_, overlaid_ and drawnPixels_ describing an older frame, so an
        // erase based on them would miss ink.
        clearNext_ = true;
        demo::drawScopePicture(context.get(), size, content);
        cairo_surface_flush(image_.get());
        return;
    }
    // A new image or a pending clear outranks `forced`, which outranks the estimate. drawnPixels_
    // still counts the traces now in the image, the ones an erase would have to redraw.
    last_ =
        fresh || clearNext_ ? Erase::Full : forced.value_or(chooseErase(drawnPixels_, size, false));
    clearNext_ = false;
    const demo::ScreenLayout layout = demo::screenLayout(size);
    if (last_ == Erase::Full) {
        demo::paintBackground(context.get(), demo::kScreenBackground);
    } else {
        erase(context.get(), layout);
    }
    drawTraces(context.get(), layout, content);
    drawOverlays(context.get(), layout, content);
    cairo_surface_flush(image_.get());
}

void TraceLayer::drawFrame(cairo_t *context, demo::PictureSize size,
                           const demo::PictureContent &content, std::optional<Erase> forced) {
    if (!directCopy(context, size)) {
        // The layer's image and its records stay untouched here, so they still match each other
        // when draw() runs again.
        demo::drawScopePicture(context, size, content);
        last_ = Erase::Full;
        return;
    }
    draw(size, content, forced);
    copyPixels(image_.get(), cairo_get_target(context));
}

}  // namespace viewer
