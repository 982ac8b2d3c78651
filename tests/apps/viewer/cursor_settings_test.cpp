// The cursors in the viewer: as settings the keys, the mouse and scripts
// change, on the frames the simulator's captures make, and in the report.
#include "apps/viewer/cursor_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "apps/screen/record_summary.h"
#include "apps/screen/screen_time.h"
#include "apps/viewer/frame_producer.h"
#include "tests/apps/viewer/pixels.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

TEST(CursorSettings, ChangesAndTheirErrors) {
    struct Case {
        const char *name;
        const char *value;
        const char *error;  // a part of it; empty: taken
    };
    const Case cases[] = {
        {"cursors-time", "on", ""},
        {"cursors-time", "yes", "'yes' is not one of off, on"},
        {"cursor-t1", "3.25", ""},
        {"cursor-t2", "10", ""},
        {"cursor-t1", "10.5", "'10.5' is not a place from 0 to 10 divisions"},
        {"cursor-t2", "-1", "from 0 to 10"},
        {"cursor-t1", "2x", "'2x' is not a place"},
        {"cursor-ch1-v1", "-150 mV", ""},
        {"cursor-ch2-v2", "1.5", ""},
        {"cursor-ch1-v2", "41", "'41' is not a voltage from -40 V to +40 V"},
        {"cursor-ch2-v1", "volts", "is not a voltage"},
        {"cursor-select", "ch2-v2", ""},
        {"cursor-select", "t3", "'t3' is not one of t1, t2, ch1-v1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        Settings settings;
        const Settings before = settings;
        const std::string error = applySetting(settings, c.name, c.value);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            // What is read back sets the same again.
            Settings again;
            EXPECT_EQ(applySetting(again, c.name, settingValue(settings, c.name)), "");
            EXPECT_EQ(settingValue(again, c.name), settingValue(settings, c.name));
        } else {
            EXPECT_NE(error.find(std::string(c.name) + ": "), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(settingValue(settings, c.name), settingValue(before, c.name));
        }
    }
    Settings settings;
    ASSERT_EQ(applySetting(settings, "cursor-ch1-v1", "-150 mV"), "");
    EXPECT_DOUBLE_EQ(settings.cursors.volts[0][0], -0.15);
}

TEST(CursorSettings, ShowingCursorsSelectsOneTheKeysCanMove) {
    Settings settings;
    ASSERT_EQ(applySetting(settings, "cursors-ch2", "on"), "");
    EXPECT_EQ(settings.cursors.selected, demo::CursorId::Ch2V1);
    ASSERT_EQ(applySetting(settings, "cursors-time", "on"), "");
    ASSERT_EQ(applySetting(settings, "cursor-select", "t2"), "");
    ASSERT_EQ(applySetting(settings, "cursors-time", "off"), "");
    EXPECT_EQ(settings.cursors.selected, demo::CursorId::Ch2V1);
}

TEST(CursorSettings, KeysStepTheSelectedCursorWithinItsRange) {
    Settings settings;
    settings.scope.ch2Volt = 6;  // 1 V/div
    settings.cursors.selected = demo::CursorId::T2;
    settings.cursors.time = {2.5, 9.95};
    Settings moved = movedCursor(settings, false, false);
    EXPECT_DOUBLE_EQ(moved.cursors.time[1], 9.85);
    EXPECT_DOUBLE_EQ(moved.cursors.time[0], 2.5);
    EXPECT_DOUBLE_EQ(movedCursor(settings, true, false).cursors.time[1], 10);
    EXPECT_DOUBLE_EQ(movedCursor(settings, false, true).cursors.time[1], 8.95);
    settings.cursors.selected = demo::CursorId::Ch2V2;
    settings.cursors.volts[1] = {0, -0.3};
    for (int step = 0; step < 10; ++step) settings = movedCursor(settings, true, false);
    // Ten tenths of CH2's division up, with no rounding gathered.
    EXPECT_DOUBLE_EQ(settings.cursors.volts[1][1], 0.7);
    EXPECT_DOUBLE_EQ(movedCursor(settings, false, true).cursors.volts[1][1], -0.3);
}

// Where the SDK gives the time per division of an unstretched timebase, the
// cursors' time scale (the screen's window of the record at its rate) is the
// same; on the stretched ones it is the screen's true time per division.
TEST(CursorSettings, TimeScaleIsTheScreensTimePerDivision) {
    for (uint16_t timebase = 0; timebase < SCOPE_FIRST_SLOW_TIMEBASE; ++timebase) {
        for (const uint16_t mode : {uint16_t{0}, uint16_t{2}}) {
            demo::Options o = demo::defaultOptions();
            o.timebase = timebase;
            o.channelMode = mode;
            const std::optional<double> sdk =
                timebase > SCOPE_LAST_ZOOM_TIMEBASE
                    ? demo::displaySampling(o).secondsPerDivision
                    : demo::screenTime(o, demo::captureRate(o, nullptr, 0)).secondsPerDivision;
            if (!sdk) continue;
            SCOPED_TRACE("timebase " + std::to_string(timebase) + ", mode " + std::to_string(mode));
            const demo::TimeScale scale =
                cursorTimeScale(o, demo::instrumentSampleRate(timebase, mode == 2), false);
            ASSERT_TRUE(scale.secondsPerDivision);
            EXPECT_NEAR(*scale.secondsPerDivision / *sdk, 1, 1e-9);
            // The stretched timebases place the trigger sample as the display does.
            if (timebase > SCOPE_LAST_ZOOM_TIMEBASE) {
                EXPECT_DOUBLE_EQ(*scale.triggerAcross, 0.5);
            }
        }
    }
}

ScopeSimSignal dc(double volts) {
    ScopeSimSignal signal{};
    scopesimSignalInit(&signal, SCOPESIM_DC, 0, volts);
    return signal;
}

// "+984 mV", "-1.00 V" in volts.
double volts(const std::string &text) {
    char *end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return std::string(end) == " mV" ? number / 1000 : number;
}

std::string pdfText(const fs::path &pdf) {
    const std::string command = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
    std::string text;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    return text;
}

// CH1 at +1 V (0.5 V/div, 0 V at position 80): the cursors' lines on the
// frame, their readout with it, and the readout in the report's notes.
TEST(ViewerCursors, FramesDrawAndReadTheCursorsAndTheReportNotesThem) {
    Settings settings;
    settings.scope.ch1 = dc(1.0);
    settings.scope.ch2 = dc(-0.5);
    settings.scope.ch1Position = 80;
    settings.scope.ch2Position = 176;
    for (const auto &[name, value] : std::map<std::string, std::string>{{"cursors-time", "on"},
                                                                        {"cursors-ch1", "on"},
                                                                        {"cursor-t1", "2"},
                                                                        {"cursor-t2", "6"},
                                                                        {"cursor-ch1-v1", "0.5"},
                                                                        {"cursor-ch1-v2", "-1"}}) {
        ASSERT_EQ(applySetting(settings, name, value), "");
    }
    std::string error;
    const auto instrument = Instrument::open(SourceChoice::Simulator, settings.scope, error);
    ASSERT_TRUE(instrument) << error;
    FrameProducer producer(*instrument, settings);
    std::shared_ptr<const Frame> frame;
    for (int i = 0; i < 3; ++i) frame = producer.produce();
    ASSERT_TRUE(frame->fresh);
    std::map<std::string, std::string> readout;
    for (const demo::SettingsLine &line : frame->cursorReadout) readout[line.label] = line.value;
    // Timebase 16, a millisecond a division, the trigger in the middle.
    EXPECT_EQ(readout["T1"], "-3.00 ms");
    EXPECT_EQ(readout["\xce\x94t"], "+4.00 ms");
    EXPECT_EQ(readout["1/\xce\x94t"], "250 Hz");
    // Within a count (15.6 mV, and the readout's rounding) of the signals.
    EXPECT_NEAR(volts(readout["CH1 @T1"]), 1.0, 0.0165) << readout["CH1 @T1"];
    EXPECT_NEAR(volts(readout["CH2 @T2"]), -0.5, 0.0165) << readout["CH2 @T2"];
    EXPECT_EQ(readout["CH1 \xce\x94V"], "-1.50 V");
    const viewer::testing::Picture picture(frame->image.get());
    const demo::Box &s = frame->screen;
    const auto rows =
        picture.rowsWith(static_cast<int>(s.left + s.width * 0.2), static_cast<int>(s.top),
                         static_cast<int>(s.top + s.height), demo::kTimeCursorColour);
    // Dashed: CH1's first voltage cursor, shown first, is the selected one.
    EXPECT_GT(static_cast<double>(rows.size()), s.height * 0.5);

    const fs::path report =
        fs::temp_directory_path() / ("viewer_cursor_report_" + std::to_string(::getpid()) + ".pdf");
    producer.apply({Message::Kind::ExportPdf, settings, report.string()});
    frame = producer.produce();
    ASSERT_EQ(frame->exports.size(), 1u);
    ASSERT_EQ(frame->exports[0].error, "");
    const std::string text = pdfText(report);
    fs::remove(report);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const std::string &note : {std::string("T1 -3.00 ms"), std::string("1/\xce\x94t 250 Hz"),
                                    "CH1 @T1 " + readout["CH1 @T1"]})
        EXPECT_NE(text.find(note), std::string::npos) << note << " not in:\n" << text;
}

// A 5 kHz square of 0.5 V: at 2.55 divisions (-2.45 ms) the cursor lies
// half way between its edges, where the screen's column holds no edge; at
// 7.5 divisions it lies on an edge, which a column's middle would read as 0 V.
TEST(ViewerCursors, TheTraceIsReadAtTheCursorsOwnSample) {
    Settings settings;
    ASSERT_EQ(applySetting(settings, "cursors-time", "on"), "");
    ASSERT_EQ(applySetting(settings, "cursor-t1", "2.55"), "");
    ASSERT_EQ(applySetting(settings, "cursor-t2", "7.5"), "");
    std::string error;
    const auto instrument = Instrument::open(SourceChoice::Simulator, settings.scope, error);
    ASSERT_TRUE(instrument) << error;
    FrameProducer producer(*instrument, settings);
    std::shared_ptr<const Frame> frame;
    for (int i = 0; i < 3; ++i) frame = producer.produce();
    ASSERT_TRUE(frame->fresh);
    std::map<std::string, std::string> readout;
    for (const demo::SettingsLine &line : frame->cursorReadout) readout[line.label] = line.value;
    for (const char *label : {"CH2 @T1", "CH2 @T2"})
        EXPECT_NEAR(std::fabs(volts(readout[label])), 0.5, 0.0165)
            << label << " " << readout[label];
}

}  // namespace
}  // namespace viewer
