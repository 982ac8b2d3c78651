// A drawing of the kind the libraries make (graticule, ticks, a dotted trace,
// a framed swatch and text in both report faces), saved as
// drawing_sample.png in the test's working folder for a look by eye.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;
using drawing::PenStyle;

// Grid lines fall at x = 10, 60, up to 510 and at y = 10, 60, up to 410, with both ends included,
// so there are 11 vertical and 9 horizontal lines. The pixels checked at the end of the test are
// worked out from these four numbers.
constexpr int kLeft = 10, kTop = 10, kRight = 510, kBottom = 410;  // 10 x 8 divisions of 50

void drawGraticule(DrawingSurface &surface) {
    const drawing::Object dotted = surface.createPen(PenStyle::Dot, 1, kGridGrey);
    const drawing::Object entryPen = surface.select(dotted);
    for (int y = kTop; y <= kBottom; y += 50) {
        surface.moveTo(kLeft, y);
        surface.lineTo(kRight, y);
    }
    for (int x = kLeft; x <= kRight; x += 50) {
        surface.moveTo(x, kTop);
        surface.lineTo(x, kBottom);
    }
    // The entry pen goes back in before the dotted one is deleted, so no deleted pen stays
    // selected. The same handle serves again after the solid pen.
    surface.select(entryPen);
    surface.deleteObject(dotted);

    const drawing::Object solid = surface.createPen(PenStyle::Solid, 1, kGridGrey);
    surface.select(solid);
    // Ticks sit around the middle column 260 = (10 + 510) / 2. As lineTo leaves out its end point,
    // each one covers x = 255 to 264.
    for (int y = kTop; y < kBottom; y += 10) {
        surface.moveTo(255, y);
        surface.lineTo(265, y);
    }
    for (int x = kLeft; x < kRight; x += 10) {
        surface.moveTo(x, 205);
        surface.lineTo(x, 215);
    }
    surface.select(entryPen);
    surface.deleteObject(solid);
}

void drawTraces(DrawingSurface &surface) {
    const drawing::Object red = surface.createPen(PenStyle::Solid, 1, kRed);
    const drawing::Object entryPen = surface.select(red);
    surface.moveTo(kLeft, 110);
    for (int i = 1; i < 500; ++i)
        surface.lineTo(kLeft + i, 110 + static_cast<int>(std::lround(60 * std::sin(i / 40.0))));
    const drawing::Object blue = surface.createPen(PenStyle::Solid, 1, kBlue);
    surface.select(blue);
    // Each dot is a line one pixel down whose end is not drawn, which leaves a single pixel. With
    // i odd, the dots stand at x = 12, 14, up to 510, so every second column stays free.
    for (int i = 1; i < 500; i += 2) {
        const int y = 300 + static_cast<int>(std::lround(50 * std::cos(i / 25.0)));
        surface.moveTo(kLeft + i + 1, y);
        surface.lineTo(kLeft + i + 1, y + 1);
    }
    // Selecting the blue pen already displaced the red one, and this displaces the blue one, so
    // both can be deleted.
    surface.select(entryPen);
    surface.deleteObject(red);
    surface.deleteObject(blue);
}

void drawReportCorner(DrawingSurface &surface) {
    surface.rectangle(530, 10, 890, 410);
    surface.rectangle(535, 15, 885, 405);

    const drawing::Object title = surface.createFont(50, "Arial Bold Italic");
    const drawing::Object entryFont = surface.select(title);
    const drawing::Extent extent = surface.textExtent("TEST REPORT");
    // The title is centred on 710 = (530 + 890) / 2, the middle of the outer frame, so its width
    // has to be measured with the title font selected.
    surface.textOut(710 - extent.width / 2, 30, "TEST REPORT");
    // The font is deleted while still selected and gives way when the caption font is selected.
    // The caption and note fonts are treated the same way, which is why the entry font must be
    // selected again at the end.
    surface.deleteObject(title);

    const drawing::Object caption = surface.createFont(25, "Arial Bold Italic");
    surface.select(caption);
    surface.textOut(560, 120, "CH1 :");
    surface.textOut(560, 160, "CH2 :");
    surface.deleteObject(caption);
    const drawing::Object black = surface.createSolidBrush(drawing::rgb(0, 0, 0));
    const drawing::Object magenta = surface.createSolidBrush(kMagenta);
    // The second swatch covers x = 640 to 749 and y = 163 to 179, which is where the check at
    // (700, 170) looks.
    for (const auto &[top, brush] : {std::pair{123, black}, std::pair{163, magenta}}) {
        const drawing::Object swatch = surface.createPolygonRegion(
            {{{640, top}, {640, top + 17}, {750, top + 17}, {750, top}}});
        surface.fillRegion(swatch, brush);
        surface.deleteObject(swatch);
    }
    surface.deleteObject(black);
    surface.deleteObject(magenta);

    const drawing::Object note = surface.createFont(25, "Times New Roman Bold Italic");
    surface.select(note);
    surface.textOut(550, 220, "Note  :");
    surface.deleteObject(note);
    for (const int y : {245, 285, 325, 365}) {
        // The first rule starts further right, at 640, to leave room for the "Note  :" label that
        // begins at 550.
        surface.moveTo(y == 245 ? 640 : 550, y);
        surface.lineTo(860, y);
    }
    surface.select(entryFont);
}

TEST(CairoSample, ScopeScreenAndReportCorner) {
    if (!haveBoldItalicFont()) GTEST_SKIP() << "fontconfig finds no bold italic font";
    Canvas canvas(900, 420);
    canvas.draw([](DrawingSurface &surface) {
        // Later calls paint over earlier ones, so the traces lie on top of the graticule.
        drawGraticule(surface);
        drawTraces(surface);
        drawReportCorner(surface);
    });
    canvas.savePng("drawing_sample.png");

    EXPECT_EQ(canvas.at(kLeft, kTop), kGridGrey);  // dots start at each line's start
    // Dots are three pixels on and three off, so x = 10 to 12 are drawn and 13 is the first pixel
    // of a gap.
    EXPECT_EQ(canvas.at(kLeft + 3, kTop), kWhite);
    EXPECT_EQ(canvas.at(kRight, kTop), kGridGrey);       // the last vertical line
    EXPECT_EQ(canvas.at(kLeft + 500, kBottom), kWhite);  // ends are not drawn
    EXPECT_EQ(canvas.at(260, 100), kGridGrey);           // a tick
    EXPECT_EQ(canvas.at(530, 410), kWhite);              // outside the frame
    // Right and bottom are exclusive, so the frame to (890, 410) has its last corner pixel at
    // (889, 409).
    EXPECT_EQ(canvas.at(889, 409), drawing::rgb(0, 0, 0));
    EXPECT_EQ(canvas.at(700, 170), kMagenta);
}

}  // namespace
}  // namespace scope::test
