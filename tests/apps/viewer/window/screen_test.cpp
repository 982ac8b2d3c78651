// scopeview in a real window (under Xvfb): it runs a script of actions,
// saves screenshots of its window, and each is probed where the settings put
// the grid, the traces and the trigger marks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/apps/viewer/pixels.h"
#include "tests/apps/viewer/window/viewer_run.h"

namespace {

namespace fs = std::filesystem;
using viewer::testing::Picture;
using viewer::testing::runViewer;
using viewer::testing::shot;
using viewer::testing::Shot;
using viewer::testing::ViewerRun;
using viewer::testing::workdir;
namespace probes = viewer::testing;

int middleRow(const Shot &s, demo::Rgb colour, double across = 0.55) {
    const auto rows = s.picture.rowsWith(static_cast<int>(s.screen.left + s.screen.width * across),
                                         static_cast<int>(s.screen.top),
                                         static_cast<int>(s.screen.top + s.screen.height), colour);
    return rows.empty() ? -1 : rows[rows.size() / 2];
}

// CH1 at +1 V and CH2 at -0.5 V (0.5 V/div): flat traces whose rows follow
// from the positions; the trigger on CH1 at 30 % and level position 60.
constexpr const char *kFlatSignals =
    "--ch1 dc,0,1 --ch2 dc,0,-0.5 --ch1-pos 80 --ch2-pos 176 --position 30 --level 60";

TEST(ViewerScreen, GridTracesAndTriggerMarksWhereTheSettingsPutThem) {
    const ViewerRun run =
        runViewer(std::string(kFlatSignals) + " --screenshot flat.png --frames 5", "");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &s = shot(run, "flat.png");
    ASSERT_TRUE(s.picture.valid());
    ASSERT_GT(s.screen.width, 400) << "the screen takes most of the window";
    const double division = s.screen.width / 10;
    for (int line = 1; line < 10; ++line) {
        if (line == 5) continue;
        EXPECT_GT(probes::gridShare(s.picture, s.screen,
                                    static_cast<int>(s.screen.left + line * division)),
                  0.2);
        EXPECT_LT(probes::gridShare(s.picture, s.screen,
                                    static_cast<int>(s.screen.left + (line + 0.5) * division)),
                  0.1);
    }
    EXPECT_NEAR(middleRow(s, probes::kCh1Colour), probes::positionRow(s.screen, 80 - 64), 3);
    EXPECT_NEAR(middleRow(s, probes::kCh2Colour), probes::positionRow(s.screen, 176 + 32), 3);
    const int above = static_cast<int>(s.screen.top) - 7;
    EXPECT_TRUE(s.picture.is(static_cast<int>(s.screen.left + 0.3 * s.screen.width), above,
                             probes::kCh1Colour));
    EXPECT_FALSE(s.picture.is(static_cast<int>(s.screen.left + 0.5 * s.screen.width), above,
                              probes::kCh1Colour));
    const int right = static_cast<int>(s.screen.left + s.screen.width) + 5;
    EXPECT_TRUE(s.picture.is(right, static_cast<int>(probes::positionRow(s.screen, 60)),
                             probes::kCh1Colour));
}

TEST(ViewerScreen, ControlsChangeWhatTheScreenShows) {
    // CH1 a 1 kHz sine of 1 V peak, CH2 a 5 kHz square: at 1 ms/div ten
    // periods of CH1 across, four at 400 us/div (timebase 15).
    const ViewerRun run = runViewer(
        "",
        "wait=4;shot=start.png;ch1-volts=6;wait=3;shot=volts.png;timebase=15;wait=3;shot=time.png;"
        "position=80;wait=3;shot=position.png;view=xy;wait=3;shot=xy.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &start = shot(run, "start.png"), &volts = shot(run, "volts.png"),
               &time = shot(run, "time.png"), &position = shot(run, "position.png"),
               &xy = shot(run, "xy.png");
    const auto swing = [](const Shot &s) {
        const auto [top, bottom] = s.picture.extent(s.screen, probes::kCh1Colour);
        return bottom - top;
    };
    // 2 V peak to peak: four divisions at 0.5 V/div, two at 1 V/div.
    const double division = start.screen.height / 8;
    EXPECT_NEAR(swing(start), 4 * division, division / 4);
    EXPECT_NEAR(swing(volts), 2 * division, division / 4);
    EXPECT_NEAR(probes::peaksAcross(volts.picture, volts.screen, probes::kCh1Colour), 10, 1);
    EXPECT_NEAR(probes::peaksAcross(time.picture, time.screen, probes::kCh1Colour), 4, 1);
    // The trigger mark follows the position.
    const int above = static_cast<int>(position.screen.top) - 7;
    EXPECT_TRUE(
        position.picture.is(static_cast<int>(position.screen.left + 0.8 * position.screen.width),
                            above, probes::kCh1Colour));
    EXPECT_FALSE(
        position.picture.is(static_cast<int>(position.screen.left + 0.5 * position.screen.width),
                            above, probes::kCh1Colour));
    // XY: the SDK's XY pen, no Y-T trace.
    EXPECT_GT(xy.picture.countIn(xy.screen, probes::kXyColour), 200);
    EXPECT_EQ(xy.picture.countIn(xy.screen, probes::kCh1Colour), 0);
}

TEST(ViewerScreen, AutosetAndTheKeysThatRunIt) {
    // 5 V/div leaves the 1 V sine a ripple of less than half a division.
    const ViewerRun run = runViewer("--ch1-range 8 --ch2-range 8 --timebase 12",
                                    "wait=4;shot=before.png;autoset;wait=4;shot=after.png;run-stop;"
                                    "wait=2;shot=stopped.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &before = shot(run, "before.png"), &after = shot(run, "after.png");
    const auto swing = [](const Shot &s) {
        const auto [top, bottom] = s.picture.extent(s.screen, probes::kCh1Colour);
        return bottom - top;
    };
    EXPECT_LT(swing(before), before.screen.height / 16);
    EXPECT_GT(swing(after), after.screen.height / 4);
    // Each channel moved so that its whole swing is on the screen.
    for (const demo::Rgb colour : {probes::kCh1Colour, probes::kCh2Colour}) {
        const auto [top, bottom] = after.picture.extent(after.screen, colour);
        EXPECT_GT(top, after.screen.top + 2);
        EXPECT_LT(bottom, after.screen.top + after.screen.height - 3);
    }
    EXPECT_NE(run.output.find("autoset: CH1 trigger"), std::string::npos) << run.output;
    EXPECT_GT(probes::peaksAcross(after.picture, after.screen, probes::kCh1Colour), 1);
}

TEST(ViewerScreen, AnUnpluggedUnitIsShownAndTheViewerGoesOn) {
    const ViewerRun run =
        runViewer("", "wait=3;unplug;wait=3;shot=gone.png;plug;wait=5;shot=back.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const Shot &gone = shot(run, "gone.png"), &back = shot(run, "back.png");
    const demo::Box middle{gone.screen.left, gone.screen.top + gone.screen.height * 0.4,
                           gone.screen.width, gone.screen.height * 0.2};
    constexpr demo::Rgb kWarning{255, 96, 80};
    EXPECT_GT(gone.picture.countIn(middle, kWarning), 50);
    EXPECT_EQ(back.picture.countIn(middle, kWarning), 0);
    EXPECT_GT(back.picture.countIn(back.screen, probes::kCh1Colour), 200);
}

TEST(ViewerScreen, ExportsTheScreenTheCaptureAndTheReport) {
    const fs::path folder = workdir();
    for (const char *name : {"export.png", "export.csv", "export.pdf"}) fs::remove(folder / name);
    const ViewerRun run = runViewer(
        "", "wait=3;export-png=export.png;export-csv=export.csv;export-pdf=export.pdf;wait=2;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Picture::fromPng((folder / "export.png").string()).valid()) << run.output;
    std::ifstream csv(folder / "export.csv");
    // The "#" lines of the metadata come before the column names.
    std::string header;
    int metadata = 0;
    while (std::getline(csv, header) && header.rfind('#', 0) == 0) ++metadata;
    EXPECT_GT(metadata, 0);
    EXPECT_EQ(header, "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts");
    std::ifstream pdf(folder / "export.pdf", std::ios::binary);
    std::string magic(5, '\0');
    pdf.read(magic.data(), 5);
    EXPECT_EQ(magic, "%PDF-");
}

// A script whose exports fail exits non-zero and names each failed one, its
// file and why, on stderr; the others are written all the same. The script
// quits at once: the exports are done before the viewer goes.
TEST(ViewerScreen, FailedExportsAreNamedAndMakeTheExitStatusNonZero) {
    const fs::path folder = workdir();
    fs::remove(folder / "written.csv");
    const ViewerRun run =
        runViewer("",
                  "wait=3;export-png=missing/screen.png;export-csv=written.csv;"
                  "export-csv=missing/capture.csv;export-pdf=missing/report.pdf;quit");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
    for (const char *failed : {"export-png failed: cannot write missing/screen.png: ",
                               "export-csv failed: cannot write missing/capture.csv: ",
                               "export-pdf failed: cannot write missing/report.pdf: "}) {
        EXPECT_NE(run.errors.find(std::string("scopeview: ") + failed), std::string::npos)
            << run.output;
    }
    EXPECT_EQ(run.errors.find("written.csv"), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::exists(folder / "written.csv")) << run.output;
}

TEST(ViewerScreen, TrueTimeLabelAndZoomOnAStoppedCapture) {
    // Timebase 5 spans 160 ns a division: a 1.25 MHz sine shows two periods
    // (two and a half at the SDK's nominal 200 ns). Stopped, the default 1 kHz
    // sine at 1 ms/div shows ten periods, and two at 5x.
    const ViewerRun fast =
        runViewer("--no-autoset --timebase 5 --ch1 sine,1250000", "wait=4;shot=fast.png;quit");
    ASSERT_EQ(fast.status, 0) << fast.output;
    const Shot &f = shot(fast, "fast.png");
    EXPECT_EQ(probes::peaksAcross(f.picture, f.screen, probes::kCh1Colour), 2);
    const ViewerRun run = runViewer("--no-autoset",
                                    "wait=4;run=off;wait=2;shot=whole.png;zoom=5;"
                                    "wait=2;shot=zoomed.png;zoom-pan=2;wait=2;"
                                    "shot=moved.png;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto &[name, peaks] :
         {std::pair{"whole.png", 10}, {"zoomed.png", 2}, {"moved.png", 2}}) {
        const Shot &s = shot(run, name);
        EXPECT_EQ(probes::peaksAcross(s.picture, s.screen, probes::kCh1Colour), peaks) << name;
    }
    // The trigger marker stays above the screen while the screen shows the
    // trigger, and goes when it is moved away.
    const auto marked = [](const Shot &s) {
        return s.picture.is(static_cast<int>(s.screen.left + 0.5 * s.screen.width),
                            static_cast<int>(s.screen.top) - 7, probes::kCh1Colour);
    };
    EXPECT_TRUE(marked(shot(run, "zoomed.png")));
    EXPECT_FALSE(marked(shot(run, "moved.png")));
}

// Not a timed assertion: the frame rate of short records on the simulator,
// printed for whoever reads the log.
TEST(ViewerScreen, FrameRateOfShortRecords) {
    const ViewerRun run = runViewer("--fps", "wait=200;quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t at = run.output.find("frame rate:");
    ASSERT_NE(at, std::string::npos) << run.output;
    std::printf("%s", run.output.substr(at, run.output.find('\n', at) - at + 1).c_str());
}

}  // namespace
