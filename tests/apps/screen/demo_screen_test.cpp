// What the demo's screen shows of a record: the interpolation mode reaches
// the SDK, the slow timebases' 256 samples fill the screen, the XY samples
// follow the screen's window, and the settings text tells what the SDK gives
// and where it gives nothing.
#include "apps/screen/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/screen_time.h"

namespace {

constexpr uint16_t kLow = 100;
constexpr uint16_t kHigh = 150;

// A short record that steps from kLow to kHigh at the trigger sample of
// position 50 (index 5120).
std::vector<uint16_t> stepAtTrigger() {
    std::vector<uint16_t> record(10240, kLow);
    std::fill(record.begin() + 5120, record.end(), kHigh);
    return record;
}

std::vector<uint16_t> ramp(std::size_t length) {
    std::vector<uint16_t> record(length);
    for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<uint16_t>(i);
    return record;
}

struct TraceShape {
    bool between = false;  // a value strictly between the two levels
    bool outside = false;  // a value beyond them (ringing)
};

TraceShape shapeOf(const demo::Trace &trace) {
    TraceShape shape;
    for (const uint16_t v : trace) {
        shape.between |= v > kLow && v < kHigh;
        shape.outside |= v < kLow || v > kHigh;
    }
    return shape;
}

struct ModeCase {
    uint16_t timebase;
    uint16_t mode;
    TraceShape expected;
};

TEST(DemoScreen, InterpolationModeReachesTheSdkOnTimebasesZeroToThree) {
    const ModeCase cases[] = {
        {3, demo::kStepInterpolation, {false, false}},
        {3, demo::kLinearInterpolation, {true, false}},
        {3, demo::kSincInterpolation, {true, true}},
        // 4 to 9 are linear whatever the mode.
        {5, demo::kStepInterpolation, {true, false}},
        {5, demo::kSincInterpolation, {true, false}},
    };
    const auto record = stepAtTrigger();
    for (const ModeCase &c : cases) {
        demo::Options o = demo::defaultOptions();
        o.timebase = c.timebase;
        o.interpolation = c.mode;
        const TraceShape shape = shapeOf(demo::traceOf(o, demo::displayBuffer(o, record)));
        EXPECT_EQ(shape.between, c.expected.between)
            << "timebase " << c.timebase << " mode " << c.mode;
        EXPECT_EQ(shape.outside, c.expected.outside)
            << "timebase " << c.timebase << " mode " << c.mode;
    }
}

TEST(DemoScreen, SlowTimebasesSpreadTheirSamplesAcrossTheScreen) {
    demo::Options o = demo::defaultOptions();
    o.timebase = 30;
    auto record = ramp(10240);
    std::fill(record.begin() + 256, record.end(), uint16_t{999});  // not read on slow timebases
    const demo::Trace trace = demo::traceOf(o, demo::displayBuffer(o, record));
    EXPECT_EQ(trace.front(), 0);
    EXPECT_EQ(trace[250], 128);
    EXPECT_EQ(trace.back(), 255);
    EXPECT_TRUE(std::is_sorted(trace.begin(), trace.end()));
}

TEST(DemoScreen, XySamplesSpanTheScreensWindow) {
    struct Case {
        uint16_t timebase;
        uint16_t position;
        uint16_t first;
        uint16_t last;
        bool longRecord = false;
    };
    // 501 samples evenly over the window: 10000 samples from trigger - 100 x
    // position of a short record, the 256 samples of a slow timebase, and
    // sdGetDisplayData's window of a long record (25000 samples on timebase
    // 16, from trigger 16384 - 12500 + 1 at position 50).
    const Case cases[] = {{16, 50, 120, 120 + 500 * 10000 / 501},
                          {16, 0, 0, 500 * 10000 / 501},
                          {16, 100, 240, 240 + 500 * 10000 / 501},
                          {30, 50, 0, 500 * 256 / 501},
                          {16, 50, 3884, 3884 + 500 * 25000 / 501, true}};
    for (const Case &c : cases) {
        demo::Options o = demo::defaultOptions();
        o.timebase = c.timebase;
        o.triggerPosition = c.position;
        o.longRecord = c.longRecord;
        const demo::XySamples xy =
            demo::xySamples(o, demo::displayBuffer(o, ramp(demo::recordSamples(o))));
        EXPECT_EQ(xy.front(), c.first) << c.timebase << " at " << c.position;
        EXPECT_EQ(xy.back(), c.last) << c.timebase << " at " << c.position;
    }
}

// scopelink's readout leaves words beyond 0 to 255 (65535 is -1); the
// display calls get them clamped, as scopekit's acquisition clamps its own.
TEST(DemoScreen, ScreenSamplesAreClampedToTheScreen) {
    const std::vector<uint16_t> record{65535, 65000, 0, 128, 255, 256, 300, 32767};
    const std::vector<uint16_t> expected{0, 0, 0, 128, 255, 255, 255, 255};
    EXPECT_EQ(demo::screenSamples(record), expected);
}

std::string valueOf(const std::vector<demo::SettingsLine> &lines, const std::string &label) {
    for (const auto &line : lines) {
        if (line.label == label) return line.value;
    }
    return "(no " + label + " line)";
}

TEST(DemoScreen, SettingsTellTheScreensTimeAndTheSdksNominalPair) {
    struct Case {
        uint16_t timebase;
        uint16_t channelMode;
        uint16_t triggerSource;
        bool longRecord;
        const char *timePerDivision;
        const char *sampleRate;
        const char *nominal;
    };
    const Case cases[] = {
        {0, 2, 0, false, "3.2 ns", "125 MS/s", "4 ns/div, 125 MS/s"},
        {3, 0, 0, false, "32 ns", "250 MS/s", "40 ns/div, 250 MS/s"},  // one channel: the full rate
        {5, 2, 0, false, "160 ns", "125 MS/s", "200 ns/div, 125 MS/s"},
        // Both channels with trigger source 2: half the factor at the same rate.
        {5, 2, 2, false, "320 ns", "125 MS/s", "200 ns/div, 250 MS/s"},
        {6, 2, 0, false, "320 ns", "125 MS/s", "no time/div, 125 MS/s"},
        {9, 2, 0, false, "3.2 \xc2\xb5s", "125 MS/s", "no time/div, 125 MS/s"},
        // Trigger source 2 sends timebase 11's sample rate.
        {10, 2, 2, false, "20 \xc2\xb5s", "50 MS/s", "10 \xc2\xb5s/div, 100 MS/s"},
        {12, 2, 0, false, "40 \xc2\xb5s", "25 MS/s", "40 \xc2\xb5s/div, 25 MS/s"},
        {15, 2, 0, false, "400 \xc2\xb5s", "2.5 MS/s", "no time/div, 2.5 MS/s"},
        {16, 2, 0, false, "1 ms", "1 MS/s", "1 ms/div, 1 MS/s"},
        {16, 2, 0, true, "2.5 ms", "1 MS/s", "1 ms/div, 1 MS/s"},  // the long record's window
        {24, 2, 0, true, "780 ms", "2.5 kS/s", "400 ms/div, 2.5 kS/s"},
        {30, 2, 0, false, "unknown (sample rate not reported)", "unknown", "1 s/div, 20 MS/s"},
    };
    for (const Case &c : cases) {
        demo::Options o = demo::defaultOptions();
        o.timebase = c.timebase;
        o.channelMode = c.channelMode;
        o.triggerSource = c.triggerSource;
        o.longRecord = c.longRecord;
        const auto lines = demo::settingsLines(o, demo::captureRate(o, nullptr, 0));
        EXPECT_EQ(valueOf(lines, "time/div"), c.timePerDivision) << "timebase " << c.timebase;
        EXPECT_EQ(valueOf(lines, "sample rate"), c.sampleRate) << "timebase " << c.timebase;
        EXPECT_EQ(valueOf(lines, "SDK nominal"), c.nominal) << "timebase " << c.timebase;
    }
    // On the slow timebases the simulator tells the record's rate.
    demo::Options o = demo::defaultOptions();
    o.timebase = 30;
    const auto lines = demo::settingsLines(o, {100.0, true});
    EXPECT_EQ(valueOf(lines, "time/div"), "256 ms");
    EXPECT_EQ(valueOf(lines, "sample rate"), "100 S/s (simulator)");
}

TEST(DemoScreen, SettingsNameOnlyTheDigitisedChannels) {
    demo::Options o = demo::defaultOptions();
    o.ch2Volt = 8;
    o.ch2Ac = true;
    auto lines = demo::settingsLines(o, {});
    EXPECT_EQ(valueOf(lines, "CH1"), "0.5 V/div DC");
    EXPECT_EQ(valueOf(lines, "CH2"), "5 V/div AC");
    o.channelMode = 0;
    lines = demo::settingsLines(o, {});
    EXPECT_EQ(valueOf(lines, "CH1"), "0.5 V/div DC");
    EXPECT_EQ(valueOf(lines, "CH2"), "(no CH2 line)");
}

TEST(DemoScreen, TriggerMarkOnlyWhereTheScreenShowsIt) {
    demo::Options o = demo::defaultOptions();
    o.triggerPosition = 20;
    demo::TriggerMark mark = demo::triggerMark(o);
    EXPECT_EQ(mark.across, 0.2);
    EXPECT_EQ(mark.level, o.ch1Position);  // the source's 0 V line
    o.triggerSource = 3;                   // external: a scale of its own
    EXPECT_FALSE(demo::triggerMark(o).level);
    o.timebase = 30;  // the slow readout ignores the trigger
    EXPECT_FALSE(demo::triggerMark(o).across);
}

}  // namespace
