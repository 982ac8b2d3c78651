// The viewer's screen through its kept layer of grid and traces: erased
// incrementally or cleared, each frame is the picture drawn whole, pixel for
// pixel, over a sequence of frames whose traces move, grow, leave the screen
// and go, with cursors and the trigger's marks shown.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "apps/screen/persistence.h"
#include "apps/viewer/cursor_settings.h"
#include "apps/viewer/trace_layer.h"

namespace viewer {
namespace {

constexpr demo::PictureSize kSize{800, 600};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface newImage(demo::PictureSize size) {
    return {cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                       static_cast<int>(size.height)),
            cairo_surface_destroy};
}

std::vector<unsigned char> pixelsOf(cairo_surface_t *image) {
    cairo_surface_flush(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    return {data,
            data + cairo_image_surface_get_stride(image) * cairo_image_surface_get_height(image)};
}

// A record of a sine (or a square) of `amplitude` counts about the 0 V line,
// shifted by `phase` samples; large amplitudes clip at the screen's edges.
std::vector<uint16_t> wave(bool square, double amplitude, double phase, double period) {
    std::vector<uint16_t> record(SCOPE_GROUND_LINE_ENTRIES, 0);
    for (std::size_t i = 0; i < record.size(); ++i) {
        const double s = std::sin(2 * std::numbers::pi * (static_cast<double>(i) + phase) / period);
        const double v = 128 + amplitude * (square ? (s >= 0 ? 1 : -1) : s);
        record[i] = static_cast<uint16_t>(std::clamp(v, 0.0, 255.0));
    }
    return record;
}

struct FrameCase {
    uint16_t channelMode;  // 0, 1: one channel; 2: both
    double amplitude;
    double phase;
    double period;
    bool square;
};

// Each frame's content, with the cursors of both kinds shown.
demo::PictureContent contentOf(const FrameCase &f, std::size_t number) {
    demo::Options o = demo::defaultOptions();
    o.channelMode = f.channelMode;
    o.triggerLevel = static_cast<uint16_t>(100 + 10 * number);
    demo::PictureContent content = demo::pictureContent(
        o, wave(f.square, f.amplitude, f.phase, f.period),
        wave(!f.square, f.amplitude / 2, 2 * f.phase, f.period / 3), {1e6, false});
    content.trigger = demo::triggerMark(o);
    Settings settings;
    settings.scope = o;
    settings.cursors.timeShown = true;
    settings.cursors.time = {1.0 + 0.3 * static_cast<double>(number), 8.5};
    settings.cursors.voltsShown = {true, f.channelMode == 2};
    content.cursors = cursorView(settings, content, 1e6);
    content.cursorReadout = demo::cursorReadout(content.cursors);
    return content;
}

TEST(ViewerTraceLayer, EveryFrameIsThePictureDrawnWholeWhicheverTheErase) {
    const FrameCase frames[] = {
        {2, 20, 0, 1000, false},   {2, 22, 37, 1000, false}, {2, 24, 90, 1000, false},
        {2, 200, 90, 1000, false},  // clipped at both edges
        {2, 30, 5, 1000, true},    {2, 30, 400, 1000, true}, {0, 30, 400, 1000, false},
        {1, 10, 100, 80, false},  // dense: many pixels a column
        {1, 12, 130, 80, false},   {2, 5, 0, 2000, false},   {2, 5, 10, 2000, false},
    };
    struct Mode {
        const char *name;
        std::optional<Erase> forced;
    };
    const Mode modes[] = {
        {"incremental", Erase::Incremental}, {"full", Erase::Full}, {"chosen", std::nullopt}};
    for (const Mode &mode : modes) {
        TraceLayer layer;
        std::size_t number = 0;
        bool someIncremental = false;
        for (const FrameCase &f : frames) {
            const demo::PictureContent content = contentOf(f, number);
            Surface whole = newImage(kSize), layered = newImage(kSize);
            cairo_t *reference = cairo_create(whole.get());
            demo::drawScopePicture(reference, kSize, content);
            cairo_destroy(reference);
            cairo_t *context = cairo_create(layered.get());
            layer.drawFrame(context, kSize, content, mode.forced);
            cairo_destroy(context);
            someIncremental = someIncremental || layer.lastErase() == Erase::Incremental;
            EXPECT_TRUE(pixelsOf(whole.get()) == pixelsOf(layered.get()))
                << mode.name << " erase, frame " << number;
            ++number;
        }
        if (mode.forced != Erase::Full) {
            EXPECT_TRUE(someIncremental) << mode.name;
        }
    }
}

TEST(ViewerTraceLayer, TheEraseFollowsThePreviousFramesPixelsAndPersistence) {
    struct Case {
        std::size_t pixels;
        bool persistence;
        Erase erase;
    };
    const std::size_t picture = std::size_t{kSize.width} * kSize.height;
    const Case cases[] = {
        {0, false, Erase::Incremental},
        {picture / kIncrementalShare, false, Erase::Incremental},
        {picture / kIncrementalShare + 1, false, Erase::Full},
        {picture, false, Erase::Full},
        {0, true, Erase::Full},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseErase(c.pixels, kSize, c.persistence), c.erase)
            << c.pixels << " pixels, persistence " << c.persistence;
    // A flat trace marks about the screen's width; one from edge to edge
    // each column about the screen's height a column.
    const demo::Box screen = demo::screenLayout(kSize).screen;
    demo::Trace flat{}, swinging{};
    flat.fill(128);
    for (std::size_t i = 0; i < swinging.size(); ++i) swinging[i] = i % 2 ? 255 : 0;
    EXPECT_NEAR(static_cast<double>(tracePixels(flat, screen)), screen.width, 2);
    EXPECT_NEAR(static_cast<double>(tracePixels(swinging, screen)), screen.height * 255 / 256 * 499,
                500);
}

// While persistence is on, each frame is drawn whole: the layer is not used.
TEST(ViewerTraceLayer, PersistenceDrawsTheWholePicture) {
    TraceLayer layer;
    demo::PictureContent content = contentOf({2, 20, 0, 1000, false}, 0);
    Surface first = newImage(kSize);
    cairo_t *context = cairo_create(first.get());
    layer.drawFrame(context, kSize, content, Erase::Incremental);
    cairo_destroy(context);
    const demo::Box screen = demo::screenLayout(kSize).screen;
    content.overlays.persistence = std::make_shared<demo::Persistence>(
        static_cast<uint32_t>(screen.width), static_cast<uint32_t>(screen.height));
    Surface whole = newImage(kSize), layered = newImage(kSize);
    cairo_t *reference = cairo_create(whole.get());
    demo::drawScopePicture(reference, kSize, content);
    cairo_destroy(reference);
    context = cairo_create(layered.get());
    layer.drawFrame(context, kSize, content, Erase::Incremental);
    cairo_destroy(context);
    EXPECT_EQ(layer.lastErase(), Erase::Full);
    EXPECT_TRUE(pixelsOf(whole.get()) == pixelsOf(layered.get()));
}

}  // namespace
}  // namespace viewer
