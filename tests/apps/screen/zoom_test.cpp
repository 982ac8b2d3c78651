// Zoom and position on a stopped capture: the SDK's screen at 1x, the part
// asked for at every step up to one sample per ten pixels, the view kept
// within the record, and the labels true of what the zoomed screen shows.
#include "apps/screen/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/pictures.h"
#include "apps/screen/screen.h"
#include "apps/screen/screen_time.h"
#include "tests/kit/sim_scope.h"

namespace {

constexpr double kScreenPixels = 560;

demo::Options optionsAt(uint16_t timebase) {
    demo::Options o = demo::defaultOptions();
    o.timebase = timebase;
    o.autoset = false;
    return o;
}

// A record whose value tells where it lies: 20 + index / 50, so 200 counts
// over the 10000 samples of a short record's screen at position 50 (from
// index 120).
std::vector<uint16_t> indexRamp() {
    std::vector<uint16_t> record(SCOPE_SHORT_RECORD_SAMPLES);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint16_t>(20 + i / 50);
    return record;
}

double rampIndex(uint16_t value) { return (value - 20) * 50.0; }

TEST(Zoom, AtOneTheScreenIsTheSdks) {
    for (const uint16_t timebase : {uint16_t{3}, uint16_t{9}, uint16_t{16}, uint16_t{30}}) {
        const demo::Options o = optionsAt(timebase);
        const auto record = indexRamp();
        const demo::Trace sdk = demo::traceOf(o, demo::displayBuffer(o, record));
        EXPECT_EQ(demo::zoomedTrace(o, {}, record), sdk) << "timebase " << timebase;
        const demo::Zoom inPlace{1, demo::zoomWindow(o, {}).first + 5000};
        if (timebase < SCOPE_FIRST_SLOW_TIMEBASE) {
            EXPECT_EQ(demo::zoomedTrace(o, inPlace, record), sdk) << "timebase " << timebase;
        }
    }
}

TEST(Zoom, EveryStepShowsItsPartOfTheRecord) {
    // Timebase 16 copies the record: display indexes are record indexes.
    const demo::Options o = optionsAt(16);
    const auto record = indexRamp();
    const double largest = demo::largestZoom(o, kScreenPixels);
    // One sample per ten pixels: 56 samples on a 560-pixel screen.
    EXPECT_DOUBLE_EQ(largest, 10000 * 10 / kScreenPixels);
    const double steps[] = {1, 2, 5, 10, 20, 50, 100, largest};
    demo::Zoom zoom;
    for (const double step : steps) {
        SCOPED_TRACE("zoom " + std::to_string(step));
        EXPECT_DOUBLE_EQ(zoom.factor, step);
        // Centred where the SDK's screen is: on the trigger, index 5120.
        const demo::Trace trace = demo::zoomedTrace(o, zoom, record);
        const double half = 5000 / step;
        // The ramp steps every 50 samples; a value pair spans a block.
        const double tolerance = 50 + 2 * half / 250;
        EXPECT_NEAR(rampIndex(trace.front()), 5120 - half, tolerance);
        EXPECT_NEAR(rampIndex(trace.back()), 5120 + half, tolerance);
        zoom = demo::zoomedIn(o, zoom, kScreenPixels);
    }
    // The last step in stays there; the steps out go back to the SDK's own.
    EXPECT_DOUBLE_EQ(demo::zoomedIn(o, zoom, kScreenPixels).factor, largest);
    for (int i = 0; i < 8; ++i) zoom = demo::zoomedOut(o, zoom, kScreenPixels);
    EXPECT_EQ(zoom, demo::Zoom{});
}

TEST(Zoom, ZoomingKeepsThePointUnderThePointer) {
    const demo::Options o = optionsAt(16);
    const demo::Zoom zoom = demo::zoomedIn(o, {}, kScreenPixels, 0.25);
    // A quarter of the way across: 120 + 2500 before, and after.
    const demo::ZoomWindow before = demo::zoomWindow(o, {});
    const demo::ZoomWindow after = demo::zoomWindow(o, zoom);
    EXPECT_DOUBLE_EQ(before.first + 0.25 * before.length, after.first + 0.25 * after.length);
}

TEST(Zoom, ThePositionStaysWithinTheRecord) {
    struct Case {
        uint16_t timebase;
        bool longRecord;
    };
    const Case cases[] = {{16, false}, {16, true}, {9, false}, {5, true}, {30, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("timebase " + std::to_string(c.timebase));
        demo::Options o = optionsAt(c.timebase);
        o.longRecord = c.longRecord;
        const double last = demo::samplesRead(o) - 1.0;
        demo::Zoom zoom = demo::zoomedIn(o, {}, kScreenPixels);
        const demo::Zoom right = demo::panned(o, zoom, 1e6, kScreenPixels);
        const demo::Zoom left = demo::panned(o, zoom, -1e6, kScreenPixels);
        const demo::ZoomWindow end = demo::zoomWindow(o, right);
        const demo::ZoomWindow start = demo::zoomWindow(o, left);
        EXPECT_NEAR(demo::sampleAtDisplayIndex(o, end.first + end.length), last + 1, 1e-6);
        EXPECT_NEAR(demo::sampleAtDisplayIndex(o, start.first), 0, 1e-6);
    }
}

TEST(Zoom, NoZoomWhereTheScreenShowsFewSamples) {
    // Timebase 0 shows four samples across the screen already.
    const demo::Options o = optionsAt(0);
    EXPECT_EQ(demo::largestZoom(o, kScreenPixels), 1);
    EXPECT_EQ(demo::zoomedIn(o, {}, kScreenPixels).factor, 1);
}

// The rising crossings of a sine's middle, in trace columns.
std::vector<double> risingColumns(const demo::Trace &trace, double level) {
    std::vector<double> at;
    bool armed = false;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        if (trace[i] < level - 16) armed = true;
        if (armed && trace[i - 1] < level && trace[i] >= level) {
            at.push_back(static_cast<double>(i));
            armed = false;
        }
    }
    return at;
}

struct LabelCase {
    uint16_t timebase;
    double zoom;
    double screens;  // panned by, from the trigger
};

TEST(Zoom, TheLabelSpansTheZoomedScreen) {
    // Zoomed within the SDK's display path, beyond it, and on timebase 9
    // past the part of the record that the display buffer holds.
    const LabelCase cases[] = {{16, 2, 0}, {16, 20, 0}, {16, 100, 0}, {16, 50, 30},
                               {5, 5, 0},  {9, 10, 0},  {9, 10, 20},  {9, 50, -30}};
    scope::simtest::SimScope scope;
    for (const LabelCase &c : cases) {
        SCOPED_TRACE("timebase " + std::to_string(c.timebase) + " zoom " + std::to_string(c.zoom) +
                     " panned " + std::to_string(c.screens));
        demo::Options o = optionsAt(c.timebase);
        o.ch1Position = o.ch2Position = 128;
        const demo::SampleRate rate = demo::captureRate(o, nullptr, 0);
        const double label = *demo::screenTime(o, rate, c.zoom).secondsPerDivision * 10;
        const double frequency = 4.3 / label;  // four periods on the zoomed screen
        scope.setSignal(0, SCOPESIM_SINE, frequency, 1.0);
        scope::simtest::Acquisition a;
        a.setup = {0, 2, o.timebase, o.triggerPosition, 0, 0};
        a.positions = demo::channelPositions(o);
        const auto record = demo::screenSamples(scope.acquire(a).ch1);

        demo::Zoom zoom{c.zoom, std::nullopt};
        zoom = demo::panned(o, zoom, c.screens, 1);
        ASSERT_DOUBLE_EQ(zoom.factor, c.zoom);
        const demo::Trace trace = demo::zoomedTrace(o, zoom, record);
        const std::vector<double> at = risingColumns(trace, 127);
        ASSERT_GE(at.size(), 3u);
        const double columnsPerPeriod =
            (at.back() - at.front()) / static_cast<double>(at.size() - 1);
        const double span = 500 / columnsPerPeriod / frequency;
        EXPECT_NEAR(label / span, 1, 0.03);
    }
}

TEST(Zoom, TheTriggerMarkerFollowsTheView) {
    const demo::Options o = optionsAt(16);
    const auto record = indexRamp();
    demo::PictureContent content = demo::pictureContent(o, record, record, {1e6, false});
    ASSERT_TRUE(content.trigger.across);
    EXPECT_DOUBLE_EQ(*content.trigger.across, 0.5);
    // Zoomed to 5x about the point a quarter across (index 2620), the screen
    // shows 2120 to 4120: the trigger (5120) lies beyond it.
    demo::Zoom zoom = demo::zoomedIn(o, {}, kScreenPixels, 0.25);
    zoom = demo::zoomedIn(o, zoom, kScreenPixels, 0.25);
    demo::applyZoom(content, o, zoom, record, record, {1e6, false}, kScreenPixels);
    EXPECT_FALSE(content.trigger.across);  // off the screen
    zoom.centre = 5120;
    content = demo::pictureContent(o, record, record, {1e6, false});
    demo::applyZoom(content, o, zoom, record, record, {1e6, false}, kScreenPixels);
    ASSERT_TRUE(content.trigger.across);
    EXPECT_NEAR(*content.trigger.across, 0.5, 1e-9);
    bool zoomLine = false;
    for (const demo::SettingsLine &line : content.settings) {
        if (line.label == "time/div") {
            EXPECT_EQ(line.value, "200 \xc2\xb5s");
        }
        if (line.label == "zoom") {
            zoomLine = true;
            EXPECT_EQ(line.value, "5\xc3\x97 at +0 s");
        }
    }
    EXPECT_TRUE(zoomLine);
}

}  // namespace

namespace {

TEST(Zoom, AZoomThatIsNoNumberShowsTheWholeScreen) {
    const demo::Options o = optionsAt(16);
    const auto record = indexRamp();
    const demo::Trace sdk = demo::traceOf(o, demo::displayBuffer(o, record));
    const double nan = std::nan("");
    const demo::Zoom odd[] = {{0, std::nullopt},
                              {nan, std::nullopt},
                              {0.5, 5120.0},
                              {1, nan},
                              {2, std::numeric_limits<double>::infinity()}};
    for (const demo::Zoom &zoom : odd) {
        const demo::Zoom kept = demo::clamped(o, zoom, kScreenPixels);
        EXPECT_GE(kept.factor, 1);
        EXPECT_TRUE(!kept.centre || std::isfinite(*kept.centre));
        const demo::ZoomWindow window = demo::zoomWindow(o, zoom);
        EXPECT_TRUE(std::isfinite(window.first) && std::isfinite(window.length));
        demo::zoomedTrace(o, zoom, record);  // no undefined behaviour under the sanitizers
    }
    EXPECT_EQ(demo::zoomedTrace(o, {nan, std::nullopt}, record), sdk);
}

}  // namespace
