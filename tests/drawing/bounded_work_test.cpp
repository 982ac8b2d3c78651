// Drawing work is bounded by what the target can show, however long the
// lines: a page of 2^31 - 1 units on a context scaled far down, on a rotated
// PDF page or on an unbounded recording surface once walked every border
// line one user-space pixel at a time, for minutes.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/drawing/cairo_surface.h"
#include "common/drawing/drawing_surface.h"
#include "common/drawing/test_hooks.h"
#include "scope/scopelink.h"
#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

cairo_status_t discard(void *, const unsigned char *, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// A context on a target, and the most line steps one line may take on it:
// the target's width and height in pixels where it has them, the longest
// walk where it has none.
struct Target {
    const char *name;
    std::function<cairo_surface_t *()> surface;
    std::function<void(cairo_t *)> transform;
    uint64_t stepsPerLine;
};

const Target kTargets[] = {
    {"image", [] { return cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 150); },
     [](cairo_t *) {}, 200 + 150},
    {"image scaled by 1e-6",
     [] { return cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 150); },
     [](cairo_t *context) { cairo_scale(context, 1e-6, 1e-6); }, 200 + 150},
    {"rotated PDF page",
     [] { return cairo_pdf_surface_create_for_stream(discard, nullptr, 595, 842); },
     [](cairo_t *context) { cairo_rotate(context, 0.5); }, 595 + 842},
    {"unbounded recording surface",
     [] { return cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr); },
     [](cairo_t *) {}, drawing::kLongestWalkedLine},
    {"unbounded recording surface scaled by 1e-6",
     [] { return cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr); },
     [](cairo_t *context) { cairo_scale(context, 1e-6, 1e-6); }, drawing::kLongestWalkedLine},
};

// The line steps `draw` takes on the target.
uint64_t stepsOn(const Target &target, const std::function<void(cairo_t *)> &draw) {
    cairo_surface_t *surface = target.surface();
    cairo_t *context = cairo_create(surface);
    target.transform(context);
    drawing::resetLineStepsForTesting();
    draw(context);
    const uint64_t steps = drawing::lineStepsForTesting();
    EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS) << target.name;
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return steps;
}

TEST(BoundedLineWork, ReportPagesAtTheLimitsOfTheirSize) {
    constexpr uint64_t kPageLines = 4 * 4 + 4;  // four borders, four ruled lines
    for (const Target &target : kTargets) {
        for (const int32_t side : {INT32_MAX, INT32_MIN}) {
            const uint64_t steps =
                stepsOn(target, [side](cairo_t *context) { PageGDICalls(context, side, side); });
            EXPECT_LE(steps, kPageLines * target.stepsPerLine) << target.name << " " << side;
        }
    }
}

// Lines from edge to edge of the coordinate range, shallow, steep and
// diagonal, solid and dotted, horizontal and vertical too.
void drawLongLines(DrawingSurface &surface) {
    const drawing::Point ends[][2] = {
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}},
        {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}},
        {{INT32_MIN, -3}, {INT32_MAX, 1 << 30}},
        {{7, INT32_MAX}, {-(1 << 29), INT32_MIN}},
        {{INT32_MIN, 40}, {INT32_MAX, 40}},
        {{40, INT32_MAX}, {40, INT32_MIN}},
    };
    const drawing::Object dotted = surface.createPen(PenStyle::Dot, 1, kRed);
    for (const int pass : {0, 1}) {
        const drawing::Object entry = pass == 1 ? surface.select(dotted) : nullptr;
        for (const auto &line : ends) {
            surface.moveTo(line[0].x, line[0].y);
            surface.lineTo(line[1].x, line[1].y);
        }
        if (entry) surface.select(entry);
    }
    surface.deleteObject(dotted);
}

TEST(BoundedLineWork, LongLinesAreWalkedOnlyWhereTheTargetShowsThem) {
    constexpr uint64_t kLines = 2 * 6;
    for (const Target &target : kTargets) {
        const uint64_t steps = stepsOn(target, [](cairo_t *context) {
            drawing::drawOn(context, [](DrawingSurface &surface) { drawLongLines(surface); });
        });
        EXPECT_LE(steps, kLines * target.stepsPerLine) << target.name;
    }
}

// A line too long to walk goes to cairo whole; replayed where its pixels
// are the target's, it marks what the walked line marks: its dotted
// pattern runs on from the lines before it, in either direction.
TEST(BoundedLineWork, ADottedLineTooLongToWalkKeepsItsPattern) {
    struct Case {
        const char *name;
        std::vector<drawing::Point> path;  // a move to the first, lines to the rest
    };
    const Case cases[] = {
        {"rightwards", {{INT32_MIN, 10}, {INT32_MAX, 10}}},
        {"leftwards after a short line", {{30, 20}, {26, 20}, {26, 21}, {INT32_MIN, 21}}},
        {"downwards after a short line", {{5, 3}, {5, 5}, {6, 5}, {6, INT32_MAX}}},
        {"upwards", {{44, INT32_MAX}, {44, INT32_MIN}}},
    };
    const auto drawPath = [](DrawingSurface &surface, const std::vector<drawing::Point> &path) {
        const drawing::Object dotted = surface.createPen(PenStyle::Dot, 1, kRed);
        const drawing::Object entry = surface.select(dotted);
        surface.moveTo(path[0].x, path[0].y);
        for (std::size_t i = 1; i < path.size(); ++i) surface.lineTo(path[i].x, path[i].y);
        surface.select(entry);
        surface.deleteObject(dotted);
    };
    for (const Case &c : cases) {
        Canvas walked(48, 24);
        walked.draw([&](DrawingSurface &surface) { drawPath(surface, c.path); });

        cairo_surface_t *recording =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t *context = cairo_create(recording);
        drawing::resetLineStepsForTesting();
        drawing::drawOn(context, [&](DrawingSurface &surface) { drawPath(surface, c.path); });
        EXPECT_LE(drawing::lineStepsForTesting(), 4 * drawing::kLongestWalkedLine) << c.name;
        cairo_destroy(context);
        Canvas replayed(48, 24);
        cairo_set_source_surface(replayed.context(), recording, 0, 0);
        cairo_paint(replayed.context());
        cairo_surface_destroy(recording);

        EXPECT_EQ(toString(replayed.marked()), toString(walked.marked())) << c.name;
        EXPECT_EQ(replayed.pixelsOf(kRed).size(), walked.marked().size()) << c.name;
        EXPECT_FALSE(walked.marked().empty()) << c.name;
    }
}

}  // namespace
}  // namespace scope::test
