// What a screen adds to the instrument: averaging, persistence, the math
// trace, references and probe attenuation, and their drawing over the screen.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "apps/screen/averaging.h"
#include "apps/screen/math_trace.h"
#include "apps/screen/overlay_drawing.h"
#include "apps/screen/persistence.h"
#include "apps/screen/pictures.h"
#include "apps/screen/probe.h"
#include "apps/screen/reference_traces.h"
#include "apps/screen/screen.h"

namespace {

// A flat record makes the result the same at every index, so the tests below can check any one
// sample of it.
std::vector<uint16_t> constant(std::size_t length, uint16_t value) {
    return std::vector<uint16_t>(length, value);
}

// ----------------------------------------------------------------- averaging

TEST(Averaging, PlainMeanUntilFullThenEachCaptureWeighsOneNth) {
    // The count is one less than the number of captures, so the last one meets a full average and
    // is weighed by a quarter instead of a fifth; a plain mean of all five would be 48.
    demo::Averager averager(4);
    const uint16_t captures[] = {10, 20, 30, 40, 140};
    // 10; 15; 20; 25; then 25 + (140 - 25) / 4.
    const uint16_t expected[] = {10, 15, 20, 25, 54};
    for (std::size_t i = 0; i < std::size(captures); ++i) {
        const auto average = averager.add(constant(8, captures[i]));
        EXPECT_EQ(average[3], expected[i]) << "capture " << i;
    }
    // The mean keeps its fraction while add hands out whole counts, here 54. The number taken
    // stops at the count, so it reads 4 after five captures.
    EXPECT_DOUBLE_EQ(averager.mean()[0], 53.75);
    EXPECT_EQ(averager.taken(), 4u);
    EXPECT_EQ(demo::averagingStatus(averager), "average 4 of 4");
}

TEST(Averaging, NoiseShrinksAndOverRangeWordsCountAsTheTop) {
    demo::Averager averager(16);
    // The result is read after the loop, when each record is gone, so what add returns has to view
    // storage that outlives its argument.
    std::span<const uint16_t> average;
    for (int capture = 0; capture < 16; ++capture) {
        std::vector<uint16_t> record(4, static_cast<uint16_t>(capture % 2 ? 110 : 90));
        // This word lies far above the sample range. It has to be limited before it enters the
        // mean, which then stays at the top sample and does not run past it.
        record[3] = 0xFFFF;
        average = averager.add(record);
    }
    // Eight captures at 90 and eight at 110 give 1600 / 16 = 100. The count equals the number of
    // captures, so this is still the plain mean.
    EXPECT_EQ(average[0], 100);
    EXPECT_EQ(average[3], SCOPE_SAMPLE_MAX);
}

TEST(Averaging, StartsOverOnANewCountOrRecordLength) {
    demo::Averager averager(8);
    averager.add(constant(8, 200));
    // Had the first capture been carried over, this would be (200 + 10) / 2 = 105.
    EXPECT_EQ(averager.add(constant(16, 10))[0], 10);  // another length
    averager.add(constant(16, 30));
    // Setting the count drops the mean of 20 gathered so far, so the next capture comes back as it
    // is.
    averager.setCount(2);
    EXPECT_EQ(averager.taken(), 0u);
    EXPECT_EQ(averager.add(constant(16, 50))[0], 50);
    averager.setCount(demo::kAverageOff);
    EXPECT_EQ(demo::averagingStatus(averager), "");
    // With averaging off a capture passes through unchanged; blended with the 50 before it, it
    // would give 60.
    EXPECT_EQ(averager.add(constant(16, 70))[0], 70);
}

TEST(Averaging, OnlyAcquisitionSettingsEndAnAverage) {
    const demo::Options base = demo::defaultOptions();
    struct Change {
        const char *what;
        void (*apply)(demo::Options &);
        bool same;
    };
    // The first six change the counts a capture holds or the way it is taken, so old and new
    // captures cannot be mixed. The last three only change what is worked out from the samples
    // afterwards, and the average may go on.
    const Change changes[] = {
        {"range", [](demo::Options &o) { o.ch2Volt = 2; }, false},
        {"coupling", [](demo::Options &o) { o.ch1Ac = true; }, false},
        {"position", [](demo::Options &o) { o.ch1Position = 90; }, false},
        {"timebase", [](demo::Options &o) { o.timebase = 3; }, false},
        {"trigger level", [](demo::Options &o) { o.triggerLevel = 60; }, false},
        {"record", [](demo::Options &o) { o.longRecord = true; }, false},
        {"probe", [](demo::Options &o) { o.features.probe[0] = 10; }, true},
        {"math", [](demo::Options &o) { o.features.math.operation = demo::MathOperation::Add; },
         true},
        {"window", [](demo::Options &o) { o.fftWindow = demo::kFlatTopWindow; }, true},
    };
    for (const Change &c : changes) {
        // Each change starts from a fresh copy of the defaults, so one difference cannot hide
        // behind another. A new row must pick a value other than the default, or it compares equal
        // options.
        demo::Options changed = base;
        c.apply(changed);
        EXPECT_EQ(demo::sameAcquisition(base, changed), c.same) << c.what;
    }
}

// ----------------------------------------------------------------- persistence

demo::Trace flatTrace(uint16_t value) {
    demo::Trace trace;
    trace.fill(value);
    return trace;
}

// The row of a sample on a screen 256 pixels high: one pixel a count.
constexpr uint32_t rowOf(uint16_t sample) { return SCOPE_SAMPLE_MAX - sample; }

TEST(Persistence, DecayFadesAHitOutOverItsFrames) {
    demo::Persistence p(100, 256, {demo::PersistenceMode::Decay, 4});
    p.addFrame({flatTrace(200), std::nullopt});
    EXPECT_FLOAT_EQ(p.intensity(0, 50, rowOf(200)), 1.0F);
    // The second channel had no trace in this frame, so its picture stays empty at the same pixel.
    EXPECT_FLOAT_EQ(p.intensity(1, 50, rowOf(200)), 0.0F);
    // Each frame without a new hit takes off one quarter, the inverse of the four frames set
    // above, and the fourth brings the pixel to zero.
    const float left[] = {0.75F, 0.5F, 0.25F, 0.0F};
    for (float expected : left) {
        p.addFrame({flatTrace(20), std::nullopt});
        EXPECT_NEAR(p.intensity(0, 50, rowOf(200)), expected, 1e-6);
        // A pixel hit again returns to full intensity; repeated hits do not add up beyond 1.
        EXPECT_FLOAT_EQ(p.intensity(0, 50, rowOf(20)), 1.0F);
    }
    EXPECT_EQ(demo::persistenceStatus(p), "persistence 4 frames");
}

TEST(Persistence, InfiniteShowsHowOftenAPixelWasHit) {
    demo::Persistence p(100, 256, {demo::PersistenceMode::Infinite, 8});
    for (int frame = 0; frame < 8; ++frame)
        p.addFrame({flatTrace(frame % 4 ? 100 : 150), flatTrace(30)});
    EXPECT_FLOAT_EQ(p.intensity(1, 10, rowOf(30)), 1.0F);
    // Frames 0 and 4 draw at 150 and the other six at 100, so the shares are 2/8 and 6/8. The
    // square root lifts the rarer one from 0.25 to 0.5, which keeps seldom hit pixels visible.
    EXPECT_FLOAT_EQ(p.intensity(0, 10, rowOf(100)), std::sqrt(0.75F));
    EXPECT_FLOAT_EQ(p.intensity(0, 10, rowOf(150)), std::sqrt(0.25F));
    // This row lies between the two levels and stays empty: points are joined within a frame, not
    // from one frame to the next.
    EXPECT_FLOAT_EQ(p.intensity(0, 10, rowOf(125)), 0.0F);
    EXPECT_EQ(demo::persistenceStatus(p), "persistence infinite (8 frames)");
}

TEST(Persistence, AStepLeavesNoGapAndOffOrNewSettingsKeepNothing) {
    demo::Persistence p(499, 256, {demo::PersistenceMode::Infinite, 8});
    demo::Trace step = flatTrace(0);
    std::fill(step.begin() + 250, step.end(), SCOPE_SAMPLE_MAX);
    p.addFrame({step, std::nullopt});
    // Trace points 249 and 250 lie in columns 249 and 250: between them the
    // edge crosses every row.
    for (uint32_t y = 0; y < 256; ++y) {
        // The sum is tested because the vertical edge may be drawn in either column. Sample 0 is
        // row 255 and the top sample is row 0, so a row hit in neither column would be a gap.
        EXPECT_GT(p.intensity(0, 249, y) + p.intensity(0, 250, y), 0.0F) << "row " << y;
    }
    // A new configuration clears both the frame count and the pixels; column 100 was hit at sample
    // 0 before this call.
    p.configure({demo::PersistenceMode::Decay, 8});
    EXPECT_EQ(p.frames(), 0u);
    EXPECT_FLOAT_EQ(p.intensity(0, 100, rowOf(0)), 0.0F);
    p.configure({demo::PersistenceMode::Off, 8});
    p.addFrame({step, std::nullopt});
    EXPECT_EQ(p.frames(), 0u);
    EXPECT_EQ(demo::persistenceStatus(p), "");
}

// ----------------------------------------------------------------- probes and math

TEST(Probe, ScalesVoltsAndEveryLabel) {
    demo::Options o = demo::defaultOptions();
    o.ch1Volt = 5;  // 0.5 V/div at the input
    o.ch1Position = 128;
    o.features.probe = {10, 1};
    // Positions and levels count down from the top while samples count up: 128 is sample 127, and
    // 96 is sample 159, which is 32 counts or one division higher.
    o.triggerLevel = 128 - 32;  // one division above CH1's 0 V line
    const demo::ChannelScale scale = demo::channelScale(o, 0);
    EXPECT_DOUBLE_EQ(scale.voltsPerDivision(), 5.0);
    EXPECT_DOUBLE_EQ(scale.volts(127 + 32), 5.0);
    // This is the inverse of volts: -5 V at 5 V/div is one division, 32 counts, below the 0 V
    // line.
    EXPECT_DOUBLE_EQ(scale.sample(-5.0), 127 - 32);
    const auto lines = demo::settingsLines(o, {});
    const auto value = [&](const std::string &label) {
        for (const demo::SettingsLine &line : lines) {
            if (line.label == label) return line.value;
        }
        // A missing label gives a text that matches no expected value, so the check fails and
        // shows what was absent.
        return std::string("(none)");
    };
    EXPECT_EQ(value("CH1"), "5 V/div DC probe x10");
    EXPECT_EQ(value("CH2"), "0.5 V/div DC");
    EXPECT_EQ(value("level"), "+5.00 V");
    EXPECT_TRUE(demo::validProbe(100));
    EXPECT_FALSE(demo::validProbe(2));
}

TEST(MathTrace, CombinesTheChannelsInVoltsAtTheProbeTips) {
    demo::Options o = demo::defaultOptions();
    o.ch1Volt = o.ch2Volt = 6;  // 1 V/div
    o.ch1Position = o.ch2Position = 128;
    o.features.probe = {1, 10};
    // 2 V on CH1 (two divisions up), -10 V on CH2 (one division down, x10).
    const auto ch1 = constant(10, 127 + 64), ch2 = constant(10, 127 - 32);
    struct Case {
        demo::MathOperation operation;
        double value;
        const char *name;
    };
    const Case cases[] = {{demo::MathOperation::Add, -8.0, "CH1+CH2"},
                          {demo::MathOperation::Subtract, 12.0, "CH1-CH2"},
                          {demo::MathOperation::Multiply, -20.0, "CH1xCH2"}};
    for (const Case &c : cases) {
        // The two numbers are the volts per division and the volts at the centre line. For the
        // sum, -8 V is 0.8 of a division below the centre: 128 - 25.6 = 102.4, drawn at sample
        // 102.
        o.features.math = {c.operation, 10.0, 0.0};
        const auto trace = demo::mathTrace(o, ch1, ch2);
        ASSERT_TRUE(trace) << c.name;
        EXPECT_DOUBLE_EQ(trace->values[5], c.value) << c.name;
        // Its own scale: 10 a division about the centre line.
        EXPECT_EQ(trace->samples[5], std::lround(128 + c.value / 10 * 32)) << c.name;
        EXPECT_FALSE(trace->clipped);
        EXPECT_EQ(demo::mathName(c.operation), c.name);
    }
    o.features.math = {demo::MathOperation::Subtract, 0.5, 1.0};
    EXPECT_EQ(demo::mathScaleText(o.features.math), "0.5 V/div, +1 V at centre");
    // Values far off the scale stop at the ends of the sample range instead of wrapping round in
    // the narrower sample type.
    EXPECT_EQ(demo::mathSample(o.features.math, 1e9), SCOPE_SAMPLE_MAX);
    EXPECT_EQ(demo::mathSample(o.features.math, -1e9), SCOPE_SAMPLE_MIN);
    auto clipped = ch1;
    // One sample at the top is enough to mark the whole trace as clipped, since the true voltage
    // there may be higher.
    clipped[2] = SCOPE_SAMPLE_MAX;
    EXPECT_TRUE(demo::mathTrace(o, clipped, ch2)->clipped);
    o.channelMode = 0;
    EXPECT_FALSE(demo::mathTrace(o, ch1, ch2));
    // Both channels are restored first, so that only the operation being off can explain the
    // absent trace.
    o.channelMode = 2;
    o.features.math.operation = demo::MathOperation::Off;
    EXPECT_FALSE(demo::mathTrace(o, ch1, ch2));
}

TEST(References, KeepTheScaleTheyWereStoredAt) {
    demo::Options o = demo::defaultOptions();
    o.features.probe[1] = 100;
    o.ch2Volt = 3;  // 0.1 V/div
    o.timebase = 9;
    // The scale is taken at this moment with the probe included: 0.1 V/div times 100 is the 10
    // V/div expected below.
    demo::keepReference(o, 1, 1, flatTrace(77));
    ASSERT_TRUE(o.features.references[1]);
    o.ch2Volt = 8;  // a later range does not move it
    const demo::ReferenceTrace &ref = *o.features.references[1];
    EXPECT_EQ(ref.values[100], 77);
    EXPECT_EQ(demo::referenceText(ref), "CH2 10 V/div, timebase 9");
    // With no averager and no persistence given, the one stored reference makes the only line.
    // Slots count from zero and labels from one, so slot 1 is REF2 and the empty slot adds
    // nothing.
    const auto lines = demo::overlayLines(o, nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].label, "REF2");
}

// ----------------------------------------------------------------- drawing

int countColour(cairo_surface_t *surface, const demo::Box &box, demo::Rgb colour) {
    // Cairo may hold back drawing, so the surface must be flushed before its pixels are read
    // directly. The box must lie inside the surface, because the loops index the data without
    // clipping.
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // An RGB24 pixel is a 32-bit word in native byte order with red in bits 16 to 23. The top byte
    // is unused and is masked off in the comparison.
    const uint32_t wanted = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    int found = 0;
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.top + box.height); ++y) {
        for (int x = static_cast<int>(box.left); x < static_cast<int>(box.left + box.width); ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            found += (pixel & 0xFFFFFF) == wanted;
        }
    }
    return found;
}

// The overlays show in the scope picture: the math trace and a reference
// in their colours at their rows, and the persistence as the channel's
// colour where the live trace is not.
TEST(OverlayDrawing, MathReferencesAndPersistenceShowOnTheScreen) {
    const demo::PictureSize size{800, 600};
    const demo::ScreenLayout layout = demo::screenLayout(size);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *context = cairo_create(surface);

    demo::PictureContent content;
    content.overlays.math = flatTrace(200);
    content.overlays.references[0] = flatTrace(60);
    // The pixel grid has the size of the screen area in the layout. A single frame in infinite
    // mode gives a share of 1 of 1, so the pixels get full intensity and can match the channel's
    // colour exactly.
    auto persistence = std::make_shared<demo::Persistence>(
        static_cast<uint32_t>(layout.screen.width), static_cast<uint32_t>(layout.screen.height),
        demo::PersistenceSettings{demo::PersistenceMode::Infinite, 8});
    persistence->addFrame({flatTrace(128), std::nullopt});
    content.overlays.persistence = persistence;
    demo::drawScopePicture(context, size, content);

    const demo::Box &screen = layout.screen;
    const auto band = [&](uint16_t sample) {
        // Sample 200 lies 55/256 of the screen height below the top. Three pixels of margin on
        // either side allow for line width and rounding.
        const double y = screen.top + (SCOPE_SAMPLE_MAX - sample) * screen.height / 256.0;
        return demo::Box{screen.left, y - 3, screen.width, 7};
    };
    // Only exact colour matches count, so pixels blended at a line's edge or covered by other
    // drawing are missed; half the screen width still proves a line across it.
    EXPECT_GT(countColour(surface, band(200), demo::kMathColour), screen.width / 2);
    EXPECT_GT(countColour(surface, band(60), demo::kReferenceColours[0]), screen.width / 2);
    EXPECT_GT(countColour(surface, band(128), demo::kScreenTraceColours[0]), screen.width / 2);
    // This band lies between the lines at 128 and 60 and shows that the math colour is confined to
    // its own row.
    EXPECT_EQ(countColour(surface, band(100), demo::kMathColour), 0);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

}  // namespace
