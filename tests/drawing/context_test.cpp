// What a drawing call leaves of the application's cairo context, and how
// the surface takes misuse of its objects.
#include <gtest/gtest.h>

#include <vector>

#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

// Every drawing operation once, with objects of each kind.
void drawEverything(DrawingSurface &surface) {
    // The pen follows the usual order: select it, draw, put the entry pen back, then delete. The
    // second rectangle is drawn after that, so the context's own pen is used as well.
    const drawing::Object dotted = surface.createPen(PenStyle::Dot, 1, kGridGrey);
    const drawing::Object entryPen = surface.select(dotted);
    surface.moveTo(0, 5);
    surface.lineTo(60, 5);
    surface.rectangle(2, 8, 30, 20);
    surface.select(entryPen);
    surface.deleteObject(dotted);
    surface.rectangle(32, 8, 50, 20);

    const drawing::Object font = surface.createFont(20, "Arial Bold Italic");
    const drawing::Object entryFont = surface.select(font);
    surface.textOut(2, 22, "CH1 :");
    surface.textExtent("CH1 :");
    // The font is deleted while it is still selected, the reverse of the pen's order above, so a
    // drawing call that deletes an object in use is covered too. The last text uses the entry
    // font.
    surface.deleteObject(font);
    surface.select(entryFont);
    surface.textOut(40, 22, "x");

    const drawing::Object region =
        surface.createPolygonRegion({{{2, 44}, {2, 50}, {9, 50}, {9, 44}}});
    const drawing::Object brush = surface.createSolidBrush(kMagenta);
    surface.fillRegion(region, brush);
    surface.deleteObject(region);
    surface.deleteObject(brush);
}

// A snapshot of what cairo's getters report, so that two moments can be compared. `source` and
// `fontFace` are borrowed pointers without a reference of their own: they are for comparing while
// the context lives, not for later use.
struct ContextState {
    cairo_pattern_t *source;
    double lineWidth;
    cairo_antialias_t antialias;
    cairo_operator_t op;
    cairo_fill_rule_t fillRule;
    cairo_font_face_t *fontFace;
    cairo_matrix_t fontMatrix;
    cairo_matrix_t matrix;
    std::vector<double> dashes;
    double dashOffset;
    bool hasCurrentPoint;
    double currentX, currentY;
    std::vector<double> path;  // element types and points, flattened
    cairo_hint_metrics_t hintMetrics;
};

ContextState stateOf(cairo_t *cr) {
    ContextState state{};
    state.source = cairo_get_source(cr);
    state.lineWidth = cairo_get_line_width(cr);
    state.antialias = cairo_get_antialias(cr);
    state.op = cairo_get_operator(cr);
    state.fillRule = cairo_get_fill_rule(cr);
    state.fontFace = cairo_get_font_face(cr);
    cairo_get_font_matrix(cr, &state.fontMatrix);
    cairo_get_matrix(cr, &state.matrix);
    // cairo_get_dash() fills the array without knowing its size, so the vector must be sized from
    // the count first.
    state.dashes.resize(static_cast<std::size_t>(cairo_get_dash_count(cr)));
    cairo_get_dash(cr, state.dashes.data(), &state.dashOffset);
    // Without a current point cairo reports 0, 0, so the flag is needed to tell that from a real
    // point at the origin.
    state.hasCurrentPoint = cairo_has_current_point(cr);
    cairo_get_current_point(cr, &state.currentX, &state.currentY);
    cairo_path_t *path = cairo_copy_path(cr);
    // An element's length counts its header as well as its points, so adding it leads to the next
    // header. A move-to has length 2 and leaves three numbers: type, x and y. A close-path has
    // length 1 and leaves its type only.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        state.path.push_back(path->data[i].header.type);
        for (int j = 1; j < path->data[i].header.length; ++j) {
            state.path.push_back(path->data[i + j].point.x);
            state.path.push_back(path->data[i + j].point.y);
        }
    }
    cairo_path_destroy(path);
    // cairo copies the font options into an object that the caller has to create and destroy.
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    state.hintMetrics = cairo_font_options_get_hint_metrics(options);
    cairo_font_options_destroy(options);
    return state;
}

bool sameMatrix(const cairo_matrix_t &a, const cairo_matrix_t &b) {
    // The comparison is exact on purpose: a restored matrix has the very same numbers, while one
    // that was scaled and scaled back might be slightly off.
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
           a.y0 == b.y0;
}

// Uses EXPECT throughout, so one run reports every part of the state that changed. The source and
// font face are compared by address: an equal colour in a new pattern would not pass.
void expectSameState(const ContextState &before, const ContextState &after) {
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.lineWidth, before.lineWidth);
    EXPECT_EQ(after.antialias, before.antialias);
    EXPECT_EQ(after.op, before.op);
    EXPECT_EQ(after.fillRule, before.fillRule);
    EXPECT_EQ(after.fontFace, before.fontFace);
    EXPECT_TRUE(sameMatrix(after.fontMatrix, before.fontMatrix));
    EXPECT_TRUE(sameMatrix(after.matrix, before.matrix));
    EXPECT_EQ(after.dashes, before.dashes);
    EXPECT_EQ(after.dashOffset, before.dashOffset);
    EXPECT_EQ(after.hasCurrentPoint, before.hasCurrentPoint);
    EXPECT_EQ(after.currentX, before.currentX);
    EXPECT_EQ(after.currentY, before.currentY);
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.hintMetrics, before.hintMetrics);
}

TEST(CairoContext, DrawingLeavesTheContextAsItWas) {
    Canvas canvas(64, 64);
    cairo_t *cr = canvas.context();
    // These settings differ from cairo's defaults, so a surface that merely reset the context to
    // its defaults would fail here.
    cairo_set_source_rgb(cr, 0.25, 0.5, 0.75);
    cairo_set_line_width(cr, 7);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    const double dashes[] = {4, 2};
    cairo_set_dash(cr, dashes, 2, 1);
    cairo_move_to(cr, 3.5, 4.25);
    cairo_line_to(cr, 30, 40);
    // A second subpath with nothing but a start. The current point is now 11.5, 12.5, not the end
    // of the line, so both the path and the point have to survive.
    cairo_move_to(cr, 11.5, 12.5);

    const ContextState before = stateOf(cr);
    canvas.draw(drawEverything);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    expectSameState(before, stateOf(cr));
    // Shows that the drawing really reached the image; the state would also be unchanged if
    // nothing had run.
    EXPECT_FALSE(canvas.marked().empty());
}

TEST(CairoContext, AnEmptyPathAndNoCurrentPointStaySo) {
    Canvas canvas(64, 64);
    const ContextState before = stateOf(canvas.context());
    // The test means something only if a new context starts without a current point.
    ASSERT_FALSE(before.hasCurrentPoint);
    canvas.draw(drawEverything);
    expectSameState(before, stateOf(canvas.context()));
}

TEST(CairoContext, DrawingOnANullContextRunsNothing) {
    bool ran = false;
    drawing::drawOn(nullptr, [&](DrawingSurface &) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(CairoContext, AContextInErrorTakesEveryOperation) {
    // Given no surface, cairo returns a context in an error state, not a null pointer. That is why
    // the drawing function must still run here, unlike in the test above.
    cairo_t *broken = cairo_create(nullptr);
    ASSERT_NE(cairo_status(broken), CAIRO_STATUS_SUCCESS);
    bool ran = false;
    drawing::drawOn(broken, [&](DrawingSurface &surface) {
        drawEverything(surface);
        ran = true;
    });
    EXPECT_TRUE(ran);
    cairo_destroy(broken);
}

TEST(CairoContext, ObjectForTheApplicationIsOne) {
    int object = 0;
    // The result is the number 1 carried in a pointer, not an address, so it must not be
    // dereferenced.
    EXPECT_EQ(drawing::objectForApplication(&object), reinterpret_cast<void *>(1));
}

TEST(CairoObjects, MisuseOfDeletedAndUnknownObjectsChangesNothing) {
    Canvas canvas(20, 12);
    // The context's own pen draws in the context's source colour. Blue therefore marks what is
    // drawn without a selected pen, and red what a test's own pen or brush leaves.
    setSource(canvas.context(), kBlue);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(PenStyle::Solid, 1, kRed);
        const drawing::Object brush = surface.createSolidBrush(kRed);
        const drawing::Object region =
            surface.createPolygonRegion({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}});
        surface.deleteObject(pen);
        surface.deleteObject(pen);
        surface.deleteObject(region);
        surface.deleteObject(region);
        // Selecting a deleted pen, a region, an unknown handle or null returns null and leaves the
        // current pen selected, which the blue line below confirms.
        EXPECT_EQ(surface.select(pen), nullptr);
        EXPECT_EQ(surface.select(region), nullptr);
        EXPECT_EQ(surface.select(reinterpret_cast<drawing::Object>(uintptr_t{0x7777})), nullptr);
        EXPECT_EQ(surface.select(nullptr), nullptr);
        surface.deleteObject(reinterpret_cast<drawing::Object>(uintptr_t{0x7777}));
        surface.deleteObject(nullptr);
        // The brush is still alive at this point, so only the deleted region can keep this fill
        // from leaving red.
        surface.fillRegion(region, brush);  // a deleted region
        surface.fillRegion(brush, region);  // objects of the wrong kinds
        surface.fillRegion(nullptr, nullptr);
        // Still the context's pen.
        surface.moveTo(0, 8);
        surface.lineTo(6, 8);
        surface.deleteObject(brush);
    });
    EXPECT_TRUE(canvas.pixelsOf(kRed).empty());
    // A line leaves out its end point: from x = 0 to 6 it covers 0 to 5, six pixels.
    EXPECT_EQ(canvas.pixelsOf(kBlue).size(), 6u);
}

TEST(CairoObjects, TheContextsOwnObjectsCannotBeDeleted) {
    Canvas canvas(20, 12);
    setSource(canvas.context(), kBlue);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(PenStyle::Solid, 1, kRed);
        const drawing::Object contextPen = surface.select(pen);
        // The context's pen is not selected at this moment, so nothing but its ownership protects
        // it. The next selection returns `pen`, which shows that it was accepted and took over.
        surface.deleteObject(contextPen);
        EXPECT_EQ(surface.select(contextPen), pen);
        surface.deleteObject(pen);
        surface.moveTo(0, 2);
        surface.lineTo(5, 2);
        surface.rectangle(0, 4, 6, 10);  // the context's brush: white inside
    });
    EXPECT_TRUE(canvas.pixelsOf(kRed).empty());
    // The line covers 5 pixels. The rectangle leaves out its right and bottom bounds, so its
    // outline is 6 x 6: 6 on top, 6 at the bottom and 4 more on each side, 25 in all.
    EXPECT_EQ(canvas.pixelsOf(kBlue).size(), 5u + 6 + 6 + 4 + 4);
}

TEST(CairoObjects, ADeletedSelectedPenDrawsUntilItIsDeselected) {
    Canvas canvas(20, 12);
    setSource(canvas.context(), kBlue);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object pen = surface.createPen(PenStyle::Solid, 1, kRed);
        const drawing::Object contextPen = surface.select(pen);
        // Deleting a selected pen only marks it: the red line is still drawn, and the next
        // selection still returns its handle. It is released once another pen takes its place,
        // after which selecting it gives null.
        surface.deleteObject(pen);
        surface.moveTo(0, 2);
        surface.lineTo(5, 2);
        EXPECT_EQ(surface.select(contextPen), pen);
        EXPECT_EQ(surface.select(pen), nullptr);  // released now
        surface.moveTo(0, 4);
        surface.lineTo(5, 4);
    });
    EXPECT_EQ(canvas.pixelsOf(kRed).size(), 5u);
    EXPECT_EQ(canvas.pixelsOf(kBlue).size(), 5u);
}

TEST(CairoObjects, ABrushCanBeSelectedForRectangles) {
    Canvas canvas(8, 8);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object brush = surface.createSolidBrush(kMagenta);
        const drawing::Object contextBrush = surface.select(brush);
        // A failed ASSERT leaves only this lambda, so the pixel counts after the drawing are still
        // checked.
        ASSERT_NE(contextBrush, nullptr);
        surface.rectangle(0, 0, 5, 5);
        EXPECT_EQ(surface.select(contextBrush), brush);
        surface.deleteObject(brush);
    });
    // The rectangle covers 5 x 5 pixels. Its outline takes 16, in the black source that the canvas
    // starts with, and the brush fills the 3 x 3 inside.
    EXPECT_EQ(canvas.pixelsOf(kMagenta).size(), 9u);
    EXPECT_EQ(canvas.pixelsOf(drawing::rgb(0, 0, 0)).size(), 16u);
}

}  // namespace
}  // namespace scope::test
