#include <gtest/gtest.h>

#include <vector>

#include "apps/viewer/autoset_positions.h"

namespace viewer {
namespace {

TEST(ViewerAutosetPositions, TargetsOneDivisionEitherSideOrTheCentre) {
    EXPECT_EQ(swingTarget(0, true), 96);
    EXPECT_EQ(swingTarget(1, true), 160);
    EXPECT_EQ(swingTarget(0, false), 128);
    EXPECT_EQ(swingTarget(1, false), 128);
}

TEST(ViewerAutosetPositions, SwingIsTheLowestAndHighestSample) {
    const std::vector<uint16_t> samples{120, 40, 200, 201, 39, 130};
    const Swing swing = swingOf(samples);
    EXPECT_EQ(swing.lowest, 39);
    EXPECT_EQ(swing.highest, 201);
}

// Captured at position 128 the 0 V line is sample 127; the result puts the
// swing's middle at sample 255 - target unless an edge of the screen is in
// the way.
TEST(ViewerAutosetPositions, MiddleAtTheTargetMovedOnlyToKeepTheSwingOnScreen) {
    struct Case {
        const char *what;
        Swing swing;
        uint16_t capturedAt, target, position;
    };
    const Case cases[] = {
        {"symmetric about 0 V, CH1", {63, 191}, 128, 96, 96},
        {"symmetric about 0 V, CH2", {47, 207}, 128, 160, 160},
        {"a positive offset", {150, 200}, 128, 96, 144},
        {"captured elsewhere", {100, 140}, 60, 128, 53},
        {"six divisions just fit at CH1's target", {31, 223}, 128, 96, 96},
        {"too tall for CH1's target", {20, 230}, 128, 96, 103},
        {"too tall for CH2's target", {20, 230}, 128, 160, 148},
        {"the whole screen", {0, 255}, 128, 96, 128},
        // A capture clipped at either end: as far as the unit's positions go.
        {"clipped at the top", {255, 255}, 128, 160, 255},
        {"clipped at the bottom", {0, 5}, 128, 96, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(positionForSwing(c.swing, c.capturedAt, c.target), c.position) << c.what;
        // The swing after the move: on the screen wherever it can be.
        const int shift = c.capturedAt - c.position;
        if (c.position > 0 && c.position < 255) {
            EXPECT_GE(c.swing.lowest + shift, 0) << c.what;
            EXPECT_LE(c.swing.highest + shift, 255) << c.what;
        }
    }
}

}  // namespace
}  // namespace viewer
