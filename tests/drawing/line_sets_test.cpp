// Line sets drawn from the pixel lists the backend keeps for them must leave
// the pixels that drawing each line through cairo leaves, whatever changed
// since the list was made: the lines, the pen's colour or style, the image's
// format, stride or size, user space's shift, the clip, or what was drawn
// before and after them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "common/drawing/drawing_surface.h"
#include "common/drawing/test_hooks.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::LineSegment;
using drawing::PenStyle;

// Two graticules of different spacing: rows and columns, some reaching past
// the image's edges, and a slanted line.
std::vector<LineSegment> graticule(int32_t spacing, int32_t width, int32_t height) {
    std::vector<LineSegment> lines;
    for (int32_t y = 3; y < height + 10; y += spacing) lines.push_back({{-4, y}, {width + 6, y}});
    for (int32_t x = 2; x < width + 10; x += spacing) lines.push_back({{x, -3}, {x, height + 5}});
    lines.push_back({{0, height - 1}, {width - 1, 7}});
    return lines;
}

std::vector<LineSegment> ticks(int32_t width, int32_t height) {
    std::vector<LineSegment> lines;
    for (int32_t y = 1; y < height; y += 4)
        lines.push_back({{width / 2 - 3, y}, {width / 2 + 4, y}});
    for (int32_t x = 1; x < width; x += 4)
        lines.push_back({{x, height / 2 - 2}, {x, height / 2 + 3}});
    return lines;
}

struct Frame {
    const char *name;
    cairo_format_t format = CAIRO_FORMAT_RGB24;
    int width = 120;
    int height = 90;
    int extraStride = 0;  // bytes beyond what the width needs
    int spacing = 10;     // of the graticule
    drawing::Colour colour = drawing::rgb(100, 100, 100);
    double shiftX = 0;
    double shiftY = 0;
    bool clipped = false;
    double deviceOffset = 0;
    PenStyle style = PenStyle::Dot;
    uint64_t listsMade = 2;  // the graticule's and the ticks' when the layout is new
    drawing::LineSetUse use = drawing::LineSetUse::Repeated;
    unsigned seed = 0;  // of random lines in place of the graticule, when not 0
};

// Short segments like a trace's, some reaching far beyond the image.
std::vector<LineSegment> randomLines(unsigned seed, int32_t width, int32_t height) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> x(-20, width + 20), y(-20, height + 20);
    std::uniform_int_distribution<int32_t> step(-6, 6), far(-100000, 100000);
    std::uniform_int_distribution<int> choice(0, 19);
    std::vector<LineSegment> lines;
    for (int i = 0; i < 400; ++i) {
        const drawing::Point from{x(random), y(random)};
        const drawing::Point to = choice(random) == 0 ? drawing::Point{far(random), far(random)}
                                                      : drawing::Point{from.x + step(random) * 3,
                                                                       from.y + step(random) * 5};
        lines.push_back({from, to});
    }
    return lines;
}

// In order: each frame after the first changes one thing from a frame
// before it, with the lists of the earlier frames kept.
const Frame kFrames[] = {
    {.name = "first"},
    {.name = "the same again", .listsMade = 0},
    {.name = "other spacing", .spacing = 7, .listsMade = 1},
    {.name = "other colour", .colour = drawing::rgb(255, 0, 0), .listsMade = 0},
    {.name = "solid pen", .style = PenStyle::Solid, .listsMade = 1},
    {.name = "the first once more", .listsMade = 0},
    {.name = "argb32", .format = CAIRO_FORMAT_ARGB32},
    {.name = "wider stride", .extraStride = 64},
    {.name = "taller image", .height = 130},
    {.name = "shifted", .shiftX = 7, .shiftY = -5},
    {.name = "clipped", .clipped = true},
    {.name = "device offset", .deviceOffset = -6},
};

// The frame's image, its lists drawn between cairo's drawing and the pen's
// lines, with pixels written straight (from the lists) or all through cairo.
std::vector<uint32_t> render(const Frame &frame, bool direct) {
    const int stride = cairo_format_stride_for_width(frame.format, frame.width) + frame.extraStride;
    std::vector<unsigned char> data(static_cast<std::size_t>(stride * frame.height));
    cairo_surface_t *image = cairo_image_surface_create_for_data(data.data(), frame.format,
                                                                 frame.width, frame.height, stride);
    cairo_t *context = cairo_create(image);
    cairo_set_source_rgb(context, 0.1, 0.2, 0.3);
    cairo_paint(context);
    cairo_surface_set_device_offset(image, frame.deviceOffset, frame.deviceOffset);
    cairo_translate(context, frame.shiftX, frame.shiftY);
    if (frame.clipped) {
        cairo_rectangle(context, 15, 12, 70, 50);
        cairo_clip(context);
    }
    cairo_set_source_rgb(context, 0.9, 0.8, 0.1);

    const std::vector<LineSegment> lines =
        frame.seed != 0 ? randomLines(frame.seed, frame.width, frame.height)
                        : graticule(frame.spacing, frame.width, frame.height);
    const std::vector<LineSegment> centre = ticks(frame.width, frame.height);
    drawing::setDirectPixelLines(direct);
    drawing::drawOn(context, [&](DrawingSurface &surface) {
        const drawing::Object brush = surface.createSolidBrush(drawing::rgb(0, 90, 200));
        const drawing::Object entryBrush = surface.select(brush);
        surface.rectangle(20, 10, 70, 60);  // cairo draws under the lists
        surface.moveTo(0, 40);
        surface.lineTo(frame.width, 45);  // the context's pen, straight into the pixels
        const drawing::Object pen = surface.createPen(frame.style, 1, frame.colour);
        const drawing::Object entryPen = surface.select(pen);
        surface.drawLines(lines, frame.use);
        surface.select(surface.createPen(PenStyle::Solid, 1, frame.colour));
        surface.drawLines(centre, frame.use);
        surface.lineTo(5, 80);  // goes on from the last line's end
        surface.select(entryPen);
        surface.rectangle(60, 50, 100, 85);  // and over them
        surface.textOut(30, 30, "Ab");
        surface.select(entryBrush);
    });
    drawing::setDirectPixelLines(true);
    cairo_surface_flush(image);

    const uint32_t used = frame.format == CAIRO_FORMAT_RGB24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            uint32_t value = 0;
            std::memcpy(&value, data.data() + y * stride + 4 * x, sizeof value);
            pixels.push_back(value & used);
        }
    cairo_destroy(context);
    cairo_surface_destroy(image);
    return pixels;
}

void expectSamePixels(const Frame &frame) {
    const std::vector<uint32_t> throughCairo = render(frame, false);
    drawing::resetPixelListsMadeForTesting();
    const std::vector<uint32_t> direct = render(frame, true);
    EXPECT_EQ(drawing::pixelListsMadeForTesting(), frame.listsMade) << frame.name;
    ASSERT_EQ(direct.size(), throughCairo.size());
    int differing = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        if (direct[i] == throughCairo[i]) continue;
        if (++differing <= 5)
            ADD_FAILURE() << frame.name << " seed " << frame.seed << ": pixel ("
                          << i % std::size_t(frame.width) << ", " << i / std::size_t(frame.width)
                          << ") is " << std::hex << direct[i] << ", cairo makes "
                          << throughCairo[i];
    }
    EXPECT_EQ(differing, 0) << frame.name << " seed " << frame.seed;
}

TEST(LineSets, FromTheirKeptPixelsMatchCairosFillWhateverChanged) {
    for (const Frame &frame : kFrames) expectSamePixels(frame);
}

// Sets drawn once, as traces are, go straight into the pixels line by line.
TEST(LineSets, DrawnOnceMatchCairosFill) {
    constexpr auto kOnce = drawing::LineSetUse::Once;
    const Frame targets[] = {
        {.name = "plain", .listsMade = 0, .use = kOnce},
        {.name = "dotted argb32", .format = CAIRO_FORMAT_ARGB32, .listsMade = 0, .use = kOnce},
        {.name = "shifted",
         .shiftX = -9,
         .shiftY = 4,
         .style = PenStyle::Solid,
         .listsMade = 0,
         .use = kOnce},
        {.name = "clipped",
         .clipped = true,
         .style = PenStyle::Solid,
         .listsMade = 0,
         .use = kOnce},
        {.name = "device offset", .deviceOffset = 5, .listsMade = 0, .use = kOnce},
    };
    for (Frame frame : targets)
        for (frame.seed = 1; frame.seed <= 6; ++frame.seed) expectSamePixels(frame);
}

// Lists are shared by threads drawing at once, on images of their own.
TEST(LineSets, DrawnOnManyThreadsAtOnceMatchCairosFill) {
    // Sizes of their own: the lists are not the other tests' to find.
    const Frame frames[] = {{.name = "a", .width = 100},
                            {.name = "b", .width = 100, .spacing = 9},
                            {.name = "c", .width = 100, .extraStride = 16}};
    std::vector<std::vector<uint32_t>> expected;
    for (const Frame &frame : frames) expected.push_back(render(frame, false));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::size_t which = (t + std::size_t(round)) % std::size(frames);
                if (render(frames[which], true) != expected[which]) ++mismatches[t];
            }
        });
    for (std::thread &thread : threads) thread.join();
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace scope::test
