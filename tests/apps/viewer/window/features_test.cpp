// What the panel's feature controls add to the window, on screenshots: the
// persistence's trail, the math trace with a stored reference, the Time/div
// list that follows the record length, the .npz export beside the others,
// and the script's refusal of a reference it cannot store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/screen/overlay_drawing.h"
#include "tests/apps/viewer/window/viewer_run.h"

namespace viewer::testing {
namespace {

// Pixels tinted by CH1's yellow at any strength: the persistence draws it
// faded over the dark screen.
int yellowPixels(const Shot &s) {
    int count = 0;
    const demo::Box &b = s.screen;
    for (int y = static_cast<int>(b.top); y < static_cast<int>(b.top + b.height); ++y)
        for (int x = static_cast<int>(b.left); x < static_cast<int>(b.left + b.width); ++x) {
            const demo::Rgb p = s.picture.at(x, y);
            if (p.red > 40 && p.green > 30 && p.blue * 2 < p.red) ++count;
        }
    return count;
}

TEST(ViewerFeatureShots, PersistenceLeavesTheTrailOfADriftingTrace) {
    // A trigger level above CH1's swing: auto sweep forces each capture at
    // another phase of the sine, so the frames together cover its band.
    const ViewerRun run =
        runViewer("--ch1 sine,1000.013,1",
                  "level=3;wait=3;shot=single.png;persistence=inf;wait=30;"
                  "shot=persistence.png;persistence=6;wait=30;shot=decay.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const int single = yellowPixels(shot(run, "single.png"));
    const int infinite = yellowPixels(shot(run, "persistence.png"));
    const int decay = yellowPixels(shot(run, "decay.png"));
    EXPECT_GT(infinite, 3 * single) << single;
    // Six frames' worth fade in and out: more than one frame, less than all.
    EXPECT_GT(decay, single) << single;
    EXPECT_LT(decay, infinite);
}

TEST(ViewerFeatureShots, MathAndAReferenceBesideTheLiveTraces) {
    // CH1 +1 V, CH2 -0.5 V; REF1 keeps CH1 where it was stored, two
    // divisions above its 0 V line at 80, while CH1 moves down; CH1+CH2 is
    // +0.5 V at 1 V/div, half a division above the centre.
    const ViewerRun run = runViewer("--ch1 dc,0,1 --ch2 dc,0,-0.5",
                                    "wait=3;ref1=ch1;wait=3;ch1-pos=144;math=add;math-scale=1;"
                                    "wait=4;shot=math-ref.png;ref1=clear;wait=3;shot=cleared.png;"
                                    "quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stored CH1 as REF1"), std::string::npos) << run.output;
    const Shot &s = shot(run, "math-ref.png");
    const demo::Box &b = s.screen;
    const int x = static_cast<int>(b.left + b.width * 0.55);
    const auto rowOf = [&](const Shot &in, demo::Rgb colour) {
        const auto rows = in.picture.rowsWith(x, static_cast<int>(b.top),
                                              static_cast<int>(b.top + b.height), colour);
        return rows.empty() ? -1.0 : rows[rows.size() / 2];
    };
    const double count = b.height / 256;
    EXPECT_NEAR(rowOf(s, demo::kReferenceColours[0]), positionRow(b, 80 - 64), 2 * count);
    EXPECT_NEAR(rowOf(s, kCh1Colour), positionRow(b, 144 - 64), 2 * count);
    EXPECT_NEAR(rowOf(s, demo::kMathColour), positionRow(b, SCOPE_SAMPLE_MAX - (128 + 16)),
                2 * count);
    const Shot &cleared = shot(run, "cleared.png");
    EXPECT_EQ(cleared.picture.countIn(cleared.screen, demo::kReferenceColours[0]), 0);
    EXPECT_GT(cleared.picture.countIn(cleared.screen, demo::kMathColour), 100);
}

TEST(ViewerFeatureShots, TimeDivListFollowsTheRecordLength) {
    const ViewerRun run =
        runViewer("",
                  "timebase=12;wait=2;print=timebase-label;record=long;wait=3;print=timebase-label;"
                  "print=timebase;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    // A long record spreads its screen over twice the time; the choice stays.
    EXPECT_NE(run.output.find("timebase-label=12: 40 \u00b5s/div"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("timebase-label=12: 80 \u00b5s/div"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.printed.at("timebase"), "12");
}

TEST(ViewerFeatureShots, NpzExportBesideTheOthersAndAReferenceRefused) {
    const auto folder = workdir();
    std::filesystem::remove(folder / "window.npz");
    const ViewerRun run =
        runViewer("", "ch2=off;wait=3;ref2=ch2;wait=2;export-npz=window.npz;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "window.npz")) << run.output;
    EXPECT_NE(run.output.find("REF2: CH2 shows no trace to store"), std::string::npos)
        << run.output;
    // A script that names no channel is refused before the window opens.
    const ViewerRun bad = runViewer("", "ref1=ch3;quit");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("ref1: 'ch3' is not ch1, ch2 or clear"), std::string::npos)
        << bad.output;
}

}  // namespace
}  // namespace viewer::testing
