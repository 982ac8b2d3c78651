// The screen's time labels against the screen as drawn: on every timebase,
// with both record lengths, one channel and two, and the interpolation off
// (step) and on, a simulated sine of known frequency is captured and put on
// the screen as the demo does it, and the time the drawn screen spans,
// measured from the sine's crossings (or, with the interpolation off, from
// the width of each held sample), must be ten times the label's time/div.
#include "apps/screen/screen_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/pictures.h"
#include "apps/screen/screen.h"
#include "tests/kit/sim_scope.h"

namespace {

using scope::simtest::SimScope;

constexpr uint16_t kZeroLine = 128;  // both 0 V lines at sample 127
constexpr double kAmplitude = 1.0;   // V peak: 64 counts at 0.5 V/div
// The trigger crossing, and the one half a period after it, on the screen even
// where it shows four samples.
constexpr uint16_t kTriggerPosition = 30;
// Enough samples a period for the sin(x)/x interpolation to draw the sine
// true, and never a whole number, so that the held samples of the step mode
// always differ from their neighbours.
constexpr double kFewestSamplesPerPeriod = 5.3;
constexpr double kPeriodsOnScreen = 3;
constexpr double kTolerance = 0.03;
// sdGetDisplayData's window of the interpolating timebases, in display points.
constexpr double kZoomWindowPoints = 10000;

struct LabelCase {
    uint16_t timebase;
    bool longRecord;
    uint16_t channelMode;
    uint16_t triggerSource;
    uint16_t interpolation;
};

std::string name(const LabelCase &c) {
    return "timebase " + std::to_string(c.timebase) + (c.longRecord ? " long" : " short") +
           (c.channelMode == 2 ? " both" : " CH1") + " source " + std::to_string(c.triggerSource) +
           (c.interpolation == demo::kStepInterpolation ? " step" : " sin(x)/x");
}

std::vector<LabelCase> everyCase() {
    std::vector<LabelCase> cases;
    for (uint16_t timebase = 0; timebase < SCOPE_TIMEBASE_COUNT; ++timebase) {
        for (const bool longRecord : {false, true}) {
            for (const uint16_t mode : {uint16_t{2}, uint16_t{0}}) {
                for (const uint16_t interpolation :
                     {demo::kStepInterpolation, demo::kSincInterpolation}) {
                    cases.push_back({timebase, longRecord, mode, 0, interpolation});
                    // Trigger source 2 halves the interpolation with both
                    // channels and changes timebase 10's rate.
                    if (mode == 2 && timebase <= SCOPE_LAST_ZOOM_TIMEBASE + 1)
                        cases.push_back({timebase, longRecord, mode, 2, interpolation});
                }
            }
        }
    }
    return cases;
}

demo::Options optionsOf(const LabelCase &c) {
    demo::Options o = demo::defaultOptions();
    o.autoset = false;
    o.timebase = c.timebase;
    o.longRecord = c.longRecord;
    o.channelMode = c.channelMode;
    o.triggerSource = c.triggerSource;
    o.interpolation = c.interpolation;
    o.triggerPosition = kTriggerPosition;
    o.ch1Position = o.ch2Position = kZeroLine;
    return o;
}

scope::simtest::Acquisition acquisitionOf(const demo::Options &o) {
    scope::simtest::Acquisition a;
    a.ch1Volt = o.ch1Volt;
    a.ch2Volt = o.ch2Volt;
    a.setup = {o.triggerSource,
               o.channelMode,
               o.timebase,
               o.triggerPosition,
               static_cast<uint16_t>(o.longRecord ? 3 : 0),
               0};
    a.positions = demo::channelPositions(o);
    return a;
}

// The capture of a sine on both inputs, read as the demo reads it.
std::vector<uint16_t> captureCh1(SimScope &scope, const demo::Options &o, double frequency) {
    scope.setSignal(0, SCOPESIM_SINE, frequency, kAmplitude);
    scope.setSignal(1, SCOPESIM_SINE, frequency, kAmplitude);
    return demo::screenSamples(scope.acquire(acquisitionOf(o)).ch1);
}

std::vector<double> crossings(const demo::Trace &trace, double level, double hysteresis) {
    std::vector<double> at;
    int side = 0;  // -1 below the band, +1 above
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const double v = trace[i];
        const int now = v > level + hysteresis ? 1 : v < level - hysteresis ? -1 : side;
        if (side != 0 && now != side) at.push_back(static_cast<double>(i));
        side = now;
    }
    return at;
}

// The drawn screen's time from the sine's crossings of its middle: each is
// half a period after the one before.
std::optional<double> spanFromCrossings(const demo::Trace &trace, double frequency) {
    const std::vector<double> at = crossings(trace, SCOPE_SAMPLE_MAX - kZeroLine, 16);
    if (at.size() < 2) return std::nullopt;
    const double halfPeriodColumns = (at.back() - at.front()) / static_cast<double>(at.size() - 1);
    return static_cast<double>(trace.size()) / (2 * halfPeriodColumns) / frequency;
}

// With the samples held, the screen's time from the width of a held sample
// in the display buffer at the simulator's rate: the narrowest distance
// between two value changes (two equal samples make a wider one, and the
// trigger sample is held on both sides of its place).
std::optional<double> spanFromHolds(const std::vector<uint16_t> &display, double rate) {
    std::optional<double> narrowest;
    std::size_t last = 0;
    for (std::size_t i = 1; i < display.size(); ++i) {
        if (display[i] == display[i - 1]) continue;
        if (last != 0) {
            const auto width = static_cast<double>(i - last);
            narrowest = std::min(narrowest.value_or(width), width);
        }
        last = i;
    }
    if (!narrowest) return std::nullopt;
    return kZoomWindowPoints / *narrowest / rate;
}

TEST(ScreenTime, EveryLabelSpansTheDrawnScreen) {
    SimScope scope;
    for (const LabelCase &c : everyCase()) {
        SCOPED_TRACE(name(c));
        const demo::Options o = optionsOf(c);
        // Program once to learn the simulator's rate, then choose a sine that
        // the label says fills the screen about three times.
        scope.program(acquisitionOf(o));
        ScopeSimStatus status{};
        ASSERT_EQ(scopesimGetStatus(scope.sim(), 0, &status), 1);
        const double simulatorRate = status.sampleRate;
        const demo::ScreenTime time = demo::screenTime(o, demo::captureRate(o, scope.sim(), 0));
        ASSERT_TRUE(time.secondsPerDivision);
        const double label = *time.secondsPerDivision * 10;
        const double samplesShown = label * simulatorRate;
        const double perPeriod =
            std::max(kFewestSamplesPerPeriod, samplesShown / kPeriodsOnScreen + 0.3);
        const double frequency = simulatorRate / perPeriod;

        const std::vector<uint16_t> record = captureCh1(scope, o, frequency);
        const std::vector<uint16_t> display = demo::displayBuffer(o, record);
        const bool held = c.interpolation == demo::kStepInterpolation && c.timebase <= 3;
        std::optional<double> span;
        if (held) {
            const demo::ScreenWindow window = demo::screenWindow(o);
            span =
                spanFromHolds(std::vector<uint16_t>(display.begin() + window.start,
                                                    display.begin() + window.start + window.length),
                              simulatorRate);
        } else {
            span = spanFromCrossings(demo::traceOf(o, display), frequency);
        }
        if (!span) {
            ADD_FAILURE() << "nothing to measure on the screen";
            continue;
        }
        EXPECT_NEAR(label / *span, 1.0, kTolerance)
            << "label " << label << " s, screen " << *span << " s";
    }
}

}  // namespace

namespace {

// The rising crossing of the trace nearest `column`, in columns. The samples
// are whole counts, so one may sit on the level: the trace crosses it on
// either side of that sample.
std::optional<double> crossingNear(const demo::Trace &trace, double column) {
    std::optional<double> nearest;
    const double level = SCOPE_SAMPLE_MAX - kZeroLine;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const double before = trace[i - 1];
        const double after = trace[i];
        if (!(before <= level && level <= after && before < after)) continue;
        const double at = static_cast<double>(i) - 0.5;
        if (!nearest || std::abs(at - column) < std::abs(*nearest - column)) nearest = at;
    }
    return nearest;
}

struct MarkerCase {
    uint16_t timebase;
    uint16_t position;
};

TEST(ScreenTime, TriggerMarkerSitsOnTheDrawnCrossing) {
    // The zoom timebases move the trigger sample by up to several per cent
    // of the screen; the others for comparison.
    const MarkerCase cases[] = {{0, 50}, {2, 30}, {3, 70}, {4, 50}, {5, 50},  {6, 30},
                                {7, 50}, {8, 80}, {9, 50}, {9, 90}, {12, 50}, {16, 20}};
    // Half a column for the trace's pairs and a column for the crossing; and
    // where a sample spans many columns, the sin(x)/x curve may cross a few
    // hundredths of a sample away from the straight line between two samples.
    constexpr double kColumns = 1.5;
    constexpr double kSampleFraction = 0.04;
    SimScope scope;
    for (const MarkerCase &m : cases) {
        for (const bool longRecord : {false, true}) {
            for (const uint16_t mode : {uint16_t{2}, uint16_t{0}}) {
                for (const uint16_t interpolation :
                     {demo::kStepInterpolation, demo::kSincInterpolation}) {
                    LabelCase c{m.timebase, longRecord, mode, 0, interpolation};
                    SCOPED_TRACE(name(c) + " position " + std::to_string(m.position));
                    demo::Options o = optionsOf(c);
                    o.triggerPosition = m.position;
                    const demo::SampleRate rate = demo::captureRate(o, nullptr, 0);
                    // A few periods on the screen, six samples a period at least.
                    const double shown = *demo::screenTime(o, rate).secondsPerDivision * 10;
                    const double frequency = std::min(3.3 / shown, *rate.perSecond / 6.3);
                    const auto record = captureCh1(scope, o, frequency);
                    const demo::PictureContent content =
                        demo::pictureContent(o, record, record, rate);
                    ASSERT_TRUE(content.trigger.across);
                    const double marker = *content.trigger.across * SCOPE_TRACE_VALUES;
                    const auto drawn = crossingNear(*content.traces[0], marker);
                    ASSERT_TRUE(drawn);
                    const double columnsPerSample = demo::pointsPerSample(o) * SCOPE_TRACE_VALUES /
                                                    demo::screenWindow(o).length;
                    EXPECT_NEAR(*drawn, marker, kColumns + kSampleFraction * columnsPerSample);
                }
            }
        }
    }
}

}  // namespace

namespace {

TEST(ScreenTime, NearestTimebaseByTheScreensTruePerDivision) {
    struct Case {
        double wanted;
        bool longRecord;
        uint16_t channelMode;
        std::optional<uint16_t> timebase;
    };
    const Case cases[] = {
        {1e-3, false, 2, 16},
        {2.5e-3, true, 2, 16},  // the long record's screen spans 2.5 ms at 1 MS/s
        {1e-3, true, 2, 15},    // 1 ms lies nearer 0.8 ms than 2.5 ms
        {4e-9, false, 2, 0},    // the SDK's 4 ns: the screen spans 3.2 ns
        {1.6e-9, false, 0, 0},  // one channel: the fastest spans 1.6 ns
        {1e-12, false, 2, 0},
        {1e9, false, 2, 24},  // the slow timebases' rate is not known before a capture
        {0, false, 2, std::nullopt},
        {-1e-3, false, 2, std::nullopt},
        {std::nan(""), false, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        demo::Options o = demo::defaultOptions();
        o.longRecord = c.longRecord;
        o.channelMode = c.channelMode;
        EXPECT_EQ(demo::nearestTimebase(o, c.wanted), c.timebase) << c.wanted << " s/div";
    }
    // Each timebase's own screen time chooses it.
    for (const uint16_t mode : {uint16_t{0}, uint16_t{2}}) {
        demo::Options o = demo::defaultOptions();
        o.channelMode = mode;
        for (uint16_t timebase = 0; timebase < SCOPE_FIRST_SLOW_TIMEBASE; ++timebase) {
            o.timebase = timebase;
            const auto time = demo::screenTime(o, demo::captureRate(o, nullptr, 0));
            EXPECT_EQ(demo::nearestTimebase(o, *time.secondsPerDivision), timebase);
        }
    }
}

}  // namespace

namespace {

// A record that rises slowly, so that every interpolation gives back the
// ramp's value at the place it puts a point.
std::vector<uint16_t> slowRamp(std::size_t length) {
    std::vector<uint16_t> record(length);
    for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<uint16_t>(20 + i / 50);
    return record;
}

TEST(ScreenTime, TheDisplayBufferHoldsTheRecordWhereTheMappingSays) {
    for (uint16_t timebase = 0; timebase <= SCOPE_LAST_ZOOM_TIMEBASE; ++timebase) {
        for (const bool longRecord : {false, true}) {
            for (const uint16_t mode : {uint16_t{2}, uint16_t{0}}) {
                for (const uint16_t interpolation :
                     {demo::kStepInterpolation, demo::kLinearInterpolation,
                      demo::kSincInterpolation}) {
                    for (const uint16_t position : {uint16_t{0}, uint16_t{50}, uint16_t{90}}) {
                        demo::Options o = demo::defaultOptions();
                        o.timebase = timebase;
                        o.longRecord = longRecord;
                        o.channelMode = mode;
                        o.interpolation = interpolation;
                        o.triggerPosition = position;
                        SCOPED_TRACE(name({timebase, longRecord, mode, 0, interpolation}) +
                                     " position " + std::to_string(position));
                        const auto record = slowRamp(demo::recordSamples(o));
                        const auto display = demo::displayBuffer(o, record);
                        const demo::DisplayRange held = demo::heldDisplayPoints(o);
                        ASSERT_LT(held.first, held.end);
                        // A held sample may be shown up to a whole sample
                        // from its place: a ramp step of 1/50 count a sample;
                        // the sin(x)/x weights add up to a little below 1.
                        for (double x = held.first; x < held.end; x += 97) {
                            const double sample = demo::sampleAtDisplayIndex(o, x);
                            const double expected = 20 + sample / 50;
                            ASSERT_NEAR(static_cast<int16_t>(display[static_cast<std::size_t>(x)]),
                                        expected, 2.5 + 0.01 * expected)
                                << "display index " << x << ", record sample " << sample;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
