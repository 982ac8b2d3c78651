// What scopeview adds over the SDK's screen, on screenshots of its window:
// the over-range arrows, the cursors, the spectrum of CH2 in CH2's colours,
// and the screen's PNG export with the measurements under it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "apps/screen/pictures.h"
#include "tests/apps/viewer/window/viewer_run.h"

namespace viewer::testing {
namespace {

// The channel's pixels in a strip along the top or the bottom edge of the
// screen, as deep as an over-range arrow's head.
int edgePixels(const Shot &s, demo::Rgb colour, bool top) {
    const double depth = std::max(10.0, std::round(s.screen.height / 24));
    const demo::Box strip{s.screen.left,
                          top ? s.screen.top : s.screen.top + s.screen.height - depth,
                          s.screen.width, depth};
    return s.picture.countIn(strip, colour);
}

TEST(ViewerMarks, OverRangeArrowsAtTheEdgesTheTracesLeave) {
    // CH1 3 V DC at 0.5 V/div (0 V at position 80): past the top, where the
    // SDK draws nothing. CH2 a 1 kHz sine of 3 V amplitude at 0.5 V/div
    // about position 176: clipped at both edges.
    const ViewerRun run =
        runViewer("--ch1 dc,0,3 --ch2 sine,1000,3 --screenshot over.png --frames 5", "");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &s = shot(run, "over.png");
    const double size = std::max(10.0, std::round(s.screen.height / 24));
    EXPECT_GT(edgePixels(s, kCh1Colour, true), size * size / 3);
    EXPECT_EQ(edgePixels(s, kCh1Colour, false), 0);
    // The sine's own lines reach the edges too; its arrows add a head's
    // worth of pixels at each.
    EXPECT_GT(edgePixels(s, kCh2Colour, true), size * size / 3);
    EXPECT_GT(edgePixels(s, kCh2Colour, false), size * size / 3);

    const ViewerRun within = runViewer("--ch1 dc,0,1 --screenshot within.png --frames 5", "");
    ASSERT_EQ(within.status, 0) << within.output;
    const Shot &w = shot(within, "within.png");
    EXPECT_EQ(edgePixels(w, kCh1Colour, true), 0);
    EXPECT_EQ(edgePixels(w, kCh1Colour, false), 0);
}

TEST(ViewerMarks, CursorLinesWhereTheSettingsPutThem) {
    const ViewerRun run =
        runViewer("--ch1 dc,0,1 --ch2 dc,0,-0.5",
                  "cursors-time=on;cursor-t1=2;cursor-t2=6;cursors-ch2=on;cursor-ch2-v1=0.5;"
                  "cursor-ch2-v2=-1;cursor-select=ch2-v1;wait=4;shot=cursors.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &s = shot(run, "cursors.png");
    const demo::Box &b = s.screen;
    for (const double divisions : {2.0, 6.0}) {
        const auto rows = s.picture.rowsWith(
            static_cast<int>(b.left + divisions * b.width / 10), static_cast<int>(b.top),
            static_cast<int>(b.top + b.height), demo::kTimeCursorColour);
        // Dashed: the keys move CH2's first voltage cursor.
        EXPECT_GT(static_cast<double>(rows.size()), b.height * 0.5) << divisions;
        EXPECT_LT(static_cast<double>(rows.size()), b.height * 0.8) << divisions;
    }
    // CH2's lines at +0.5 V and -1 V about its 0 V line at position 176.
    for (const double volts : {0.5, -1.0}) {
        const int row = static_cast<int>(positionRow(b, 176 - volts / 0.5 * 32));
        int across = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int x = static_cast<int>(b.left); x < b.left + b.width; ++x)
                across += s.picture.is(x, row + dy, kCh2Colour) ? 1 : 0;
        EXPECT_GT(across, b.width * 0.5) << volts;
    }
}

TEST(ViewerMarks, SpectrumOfCh2InCh2sColour) {
    const ViewerRun run =
        runViewer("",
                  "view=fft;fft-channel=ch2;wait=4;shot=fft2.png;fft-channel=ch1;wait=4;"
                  "shot=fft1.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &ch2 = shot(run, "fft2.png"), &ch1 = shot(run, "fft1.png");
    EXPECT_GT(ch2.picture.countIn(ch2.screen, kCh2Colour), 200);
    EXPECT_EQ(ch2.picture.countIn(ch2.screen, kCh1Colour), 0);
    EXPECT_GT(ch1.picture.countIn(ch1.screen, kCh1Colour), 200);
    EXPECT_EQ(ch1.picture.countIn(ch1.screen, kCh2Colour), 0);
}

// The screen's export as the window shows it: the measurements under the
// screen (their channel names in the channels' colours).
TEST(ViewerMarks, ScreenExportHoldsTheMeasurements) {
    const auto folder = workdir();
    std::filesystem::remove(folder / "screen-export.png");
    const ViewerRun run =
        runViewer("--size 1280x800", "wait=4;where;export-png=screen-export.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.layouts.size(), 1u) << run.output;
    const Picture exported = Picture::fromPng((folder / "screen-export.png").string());
    ASSERT_TRUE(exported.valid()) << run.output;
    const demo::Box &area = run.layouts[0].area;
    EXPECT_EQ(exported.width(), static_cast<int>(area.width));
    ASSERT_GT(exported.height(), area.height + 20);
    const demo::Box below{0, area.height, area.width, exported.height() - area.height};
    EXPECT_GT(exported.countIn(below, kCh1Colour), 20);
    EXPECT_GT(exported.countIn(below, kCh2Colour), 20);
}

}  // namespace
}  // namespace viewer::testing
