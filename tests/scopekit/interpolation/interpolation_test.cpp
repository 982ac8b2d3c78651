// Display interpolation: results, copy lengths, the factor of each timebase,
// where the trigger sample lands, and how each mode fills the display.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/scopekit/interpolation/display_calls.h"
#include "tests/scopekit/interpolation/sinc_reference.h"

namespace scope::test {
namespace {

TEST(ChannelDataBuffer, ReturnsTheTimebaseWhileInterpolatingElseOne) {
    struct Case {
        uint16_t timebase;
        uint16_t result;
    };
    const auto record = wanderingRecord(1, kLongSamples);
    // Timebase 9 is the last that interpolates and 10 the first that copies. Timebase 1 is left
    // out because its result, 1, would look the same as the copying result.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{4, 4}, Case{7, 7}, Case{9, 9}, Case{10, 1},
                         Case{12, 1}, Case{37, 1}}) {
        for (uint32_t mode : {kStep, kSinc, kLinear}) {
            const CaptureSetup setup = zoomSetup(c.timebase, 50, 2, 0, kLongRecord);
            // Sized for the largest case, since the loop covers timebases that write 32768 points
            // as well as those that write 10240.
            std::vector<uint16_t> display(kLongSamples);
            EXPECT_EQ(sdChannelDataBuffer(&setup, mode, display.data(), record.data()), c.result)
                << "timebase " << c.timebase << " mode " << mode;
        }
    }
}

TEST(ChannelDataBuffer, SlowTimebasesCopyTheFirstRecordLengthOfWords) {
    struct Case {
        uint16_t timebase;
        uint16_t recordLength;
        std::size_t copied;
    };
    // Only code 10 selects the short copy. The code 0 copies 32768 words just as 7 does.
    for (const Case c :
         {Case{12, kShortRecord, kShortSamples}, Case{12, 0, kLongSamples},
          Case{10, kLongRecord, kLongSamples}, Case{37, kShortRecord, kShortSamples}}) {
        const CaptureSetup setup = zoomSetup(c.timebase, 50, 0, 0, c.recordLength);
        const auto record = wanderingRecord(c.timebase, c.copied);
        // One point more than the longest copy, so that even the 32768-word cases have a point
        // behind them that must stay untouched.
        std::vector<uint16_t> display(kLongSamples + 1, kUntouched);
        EXPECT_EQ(sdChannelDataBuffer(&setup, kSinc, display.data(), record.data()), 1);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), display.begin())) << c.copied;
        for (std::size_t i = c.copied; i < display.size(); ++i)
            ASSERT_EQ(display[i], kUntouched) << c.copied << " at " << i;
    }
}

// 32768 points on timebases 0 to 4, 10240 on 5 to 9; the rest stays as it was.
TEST(ChannelDataBuffer, WritesExactlyTheDisplayPointsOfTheTimebase) {
    // The record is a short one even where 32768 points are written, so those timebases fill a
    // display longer than their source.
    const auto record = wanderingRecord(2);
    for (int timebase = 0; timebase <= 9; ++timebase) {
        for (uint32_t mode : {kStep, kSinc, kLinear}) {
            const CaptureSetup setup = zoomSetup(timebase, 30);
            std::vector<uint16_t> display(kLongSamples, kUntouched);
            sdChannelDataBuffer(&setup, mode, display.data(), record.data());
            const std::size_t points = timebase < 5 ? kLongSamples : kShortSamples;
            // Samples lie between 0 and 255, so no interpolated value can equal the 0xBEEF marker.
            // The comparison therefore catches points left out as well as points written too far.
            for (std::size_t i = 0; i < display.size(); ++i)
                ASSERT_EQ(display[i] == kUntouched, i >= points)
                    << "timebase " << timebase << " mode " << mode << " at " << i;
        }
    }
}

// A step from 0 to 200 just after the trigger sample: the first line rises
// by 200/f per point and reaches 200 where the next segment begins.
TEST(ChannelDataBuffer, FactorFollowsTimebaseChannelModeAndTriggerSource) {
    struct Case {
        uint16_t timebase;
        uint16_t channelMode;
        uint16_t source;
        double factor;
        int start;  // at trigger position 50
    };
    // Channel mode 2 gives the full factor unless the source is 2. Source 2, or one of the modes
    // 0, 1 and 3, halves it: timebase 0 has 2500 or 1250. At position 50 the start is sample 5120,
    // half of 10240, moved on by 6 on timebases 5 to 7 and by 12 on timebase 8.
    const Case cases[] = {
        {0, 2, 0, 2500, 5120}, {0, 0, 0, 1250, 5120}, {1, 2, 1, 1000, 5120}, {1, 1, 1, 500, 5120},
        {2, 2, 3, 500, 5120},  {2, 2, 2, 250, 5120},  {3, 2, 0, 250, 5120},  {3, 2, 2, 125, 5120},
        {3, 0, 0, 125, 5120},  {3, 3, 1, 125, 5120},  {4, 2, 4, 100, 5120},  {4, 0, 0, 50, 5120},
        {5, 2, 0, 50, 5126},   {5, 1, 0, 25, 5126},   {6, 2, 0, 25, 5126},   {6, 0, 2, 12.5, 5126},
        {7, 2, 1, 10, 5126},   {7, 0, 0, 5, 5126},    {8, 2, 0, 5, 5132},    {8, 0, 0, 2.5, 5132},
        {9, 2, 0, 2.5, 5120},  {9, 2, 2, 1.25, 5120},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> record(kShortSamples, 0);
        // The sample at the start stays 0 and the next one is already 200, so the whole rise falls
        // into the first segment after the trigger.
        std::fill(record.begin() + c.start + 1, record.end(), uint16_t{200});
        const auto display =
            displayOf(zoomSetup(c.timebase, 50, c.channelMode, c.source), kLinear, record);
        // The next segment begins at the factor rounded down. With 2.5, point 1 is 80 and point 2
        // is already 200, although the line itself would only have reached 160 there. With 1.25
        // the 200 comes at point 1.
        const int whole = static_cast<int>(c.factor);
        for (int d = 0; d <= whole; ++d) {
            const int expected = d < whole ? static_cast<int>(0 + d * (200 / c.factor)) : 200;
            EXPECT_EQ(display[static_cast<std::size_t>(c.start + d)], expected)
                << "timebase " << c.timebase << " factor " << c.factor << " point " << d;
        }
    }
}

TEST(ChannelDataBuffer, ModeCountsOnlyOnTimebases0To3) {
    const auto record = wanderingRecord(3);
    for (int timebase = 0; timebase <= 9; ++timebase) {
        const CaptureSetup setup = zoomSetup(timebase, 40, 2);
        const auto linear = displayOf(setup, kLinear, record);
        const auto step = displayOf(setup, kStep, record);
        const auto sinc = displayOf(setup, kSinc, record);
        // From timebase 4 on, the mode argument has no effect and all three displays are the
        // linear one. Below that each pair must differ somewhere, which needs a record that
        // varies, as a constant one would look alike in step and linear mode.
        if (timebase >= 4) {
            EXPECT_EQ(firstDifference(step, linear), -1) << timebase;
            EXPECT_EQ(firstDifference(sinc, linear), -1) << timebase;
        } else {
            EXPECT_NE(firstDifference(step, linear), -1) << timebase;
            EXPECT_NE(firstDifference(sinc, linear), -1) << timebase;
            EXPECT_NE(firstDifference(sinc, step), -1) << timebase;
        }
        // Only the low half of the mode's slot counts; every other value is sin(x)/x.
        EXPECT_EQ(firstDifference(displayOf(setup, 0x10000 + kLinear, record), linear), -1);
        EXPECT_EQ(firstDifference(displayOf(setup, 0x10000 + kStep, record), step), -1);
        EXPECT_EQ(firstDifference(displayOf(setup, 0xFFFF, record), sinc), -1);
    }
}

// A single raised sample at the trigger shows where the trigger lands.
TEST(ChannelDataBuffer, TriggerSampleLandsAtItsCorrectedStart) {
    struct Case {
        uint16_t timebase;
        uint16_t position;
        int start;
    };
    // The start is the position's percentage of 10240, rounded down, plus the timebase's
    // correction. Position 99 gives 10137, and position 30 on timebase 7 gives 3072 + 6 = 3078.
    // Position 0 starts at 40, and position 100 is held to the last sample, 10239.
    const Case cases[] = {
        {8, 0, 40},      {8, 50, 5132},   {5, 50, 5126}, {6, 50, 5126}, {7, 30, 3078},
        {9, 50, 5120},   {9, 0, 40},      {4, 0, 40},    {4, 50, 5120}, {0, 99, 10137},
        {9, 100, 10239}, {4, 100, 10239}, {2, 1, 102},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> record(kShortSamples, 0);
        // The trigger sample is shown at the display point with its own index, so the same number
        // addresses the record here and the display below.
        record[static_cast<std::size_t>(c.start)] = 200;
        const auto display = displayOf(zoomSetup(c.timebase, c.position), kLinear, record);
        const auto at = static_cast<std::size_t>(c.start);
        EXPECT_EQ(display[at], 200) << "timebase " << c.timebase << " position " << c.position;
        // Before the work area (timebases 0 to 4 at position 0) the trigger sample repeats.
        const bool beforeWorkArea = c.timebase <= 4 && c.position == 0;
        // A neighbouring point inside the work area has to be below 200. Even the largest factor
        // in these cases, 1250, gives 199.84 one point away, which is cut to 199.
        EXPECT_EQ(display[at - 1] == 200, beforeWorkArea)
            << "timebase " << c.timebase << " position " << c.position;
        // Timebase 9 at position 100 puts the trigger on the very last display point, so there is
        // no next point to look at.
        if (at + 1 < display.size()) {
            EXPECT_LT(display[at + 1], 200);
        }
    }
}

// Value of the point m steps away from sample `from` on the line to sample `to`. The fraction is
// dropped after the sum, not rounded: going from 100 to 97 with factor 2.5, point 1 is 98.8 and
// becomes 98. For points before the trigger, `from` has to be the sample nearer the trigger,
// because m counts outward.
int mix(int from, int to, int m, double factor) {
    const double slope = (to - from) / factor;
    return static_cast<int>(from + m * slope);
}

// With f = 2.5 the segments begin at 0, 2, 5, 7 points from the trigger and
// each writes 3 points, the later one winning where they meet.
TEST(ChannelDataBuffer, FractionalFactorSegmentsOverlapOutwardFromTheTrigger) {
    const auto record = wanderingRecord(4);
    constexpr int kStart = 5132;  // timebase 8, position 50
    const auto display = displayOf(zoomSetup(8, 50), kLinear, record);
    // Takes an offset from the trigger, for the display point and for the sample alike. The sample
    // offsets grow more slowly than the point offsets, by one for every 2.5 points.
    auto r = [&](int d) { return static_cast<int>(record[static_cast<std::size_t>(kStart + d)]); };
    // The first segment writes points 0 to 2, but the second begins at 2 and replaces the line's
    // value there with r(1). The second ends at 4, so point 5 is written by the third alone. The
    // third's last point, 7, is in turn replaced by r(3). The negative half mirrors this.
    const std::pair<int, int> expected[] = {
        {0, r(0)},
        {1, mix(r(0), r(1), 1, 2.5)},
        {2, r(1)},
        {3, mix(r(1), r(2), 1, 2.5)},
        {4, mix(r(1), r(2), 2, 2.5)},
        {5, r(2)},
        {6, mix(r(2), r(3), 1, 2.5)},
        {7, r(3)},
        {-1, mix(r(0), r(-1), 1, 2.5)},
        {-2, r(-1)},
        {-3, mix(r(-1), r(-2), 1, 2.5)},
        {-4, mix(r(-1), r(-2), 2, 2.5)},
        {-5, r(-2)},
        {-6, mix(r(-2), r(-3), 1, 2.5)},
        {-7, r(-3)},
    };
    for (const auto &[d, value] : expected)
        EXPECT_EQ(display[static_cast<std::size_t>(kStart + d)], value) << "point " << d;
}

// Timebase 9 at position 100: one forward segment, whose next sample is the
// last one itself; backward the segments begin at 0, 1, 2, 3, 5, 6 points.
TEST(ChannelDataBuffer, LastSampleEndsTheDisplayOfTimebase9) {
    const auto record = wanderingRecord(5);
    const auto display = displayOf(zoomSetup(9, 100), kLinear, record);
    // Takes an absolute sample index here, unlike the offsets from the trigger in the test before.
    auto r = [&](int i) { return static_cast<int>(record[static_cast<std::size_t>(i)]); };
    EXPECT_EQ(display[10239], r(10239));
    EXPECT_EQ(display[10238], r(10238));
    EXPECT_EQ(display[10237], r(10237));
    EXPECT_EQ(display[10236], r(10236));
    // Going backward, each segment writes two points for the factor 1.25. The one for sample 10236
    // begins three points before the end, and the next begins only at five, so this point keeps
    // its interpolated value. Everywhere else a later segment puts a sample on top.
    EXPECT_EQ(display[10235], mix(r(10236), r(10235), 1, 1.25));
    EXPECT_EQ(display[10234], r(10235));
}

TEST(ChannelDataBuffer, StepHoldsEachSampleForTheFactor) {
    const auto record = wanderingRecord(6);
    // Timebase 0, one channel: f = 1250; the trigger sample 5120 is held up
    // to f - 1 points before the trigger and f points from it.
    const auto display = displayOf(zoomSetup(0, 50), kStep, record);
    // The hold reaches outward on both sides of the trigger, so sample 5120 fills 2499 points
    // while its neighbours fill 1250 each. Sample 5121, for example, covers points 6370 to 7619.
    for (std::size_t i = 5120 - 1249; i < 5120 + 1250; ++i)
        ASSERT_EQ(display[i], record[5120]) << i;
    EXPECT_EQ(display[5120 - 1250], record[5119]);
    EXPECT_EQ(display[5120 + 1250], record[5121]);
    EXPECT_EQ(display[5120 + 2499], record[5121]);
    EXPECT_EQ(display[5120 + 2500], record[5122]);
}

struct SincCase {
    int timebase;
    int channelMode;
    int position;
};

// Covers the timebases on which the sinc mode counts, with channel modes 0 and 2 for the halved
// and the full factor, and with positions at both ends and in between.
std::vector<SincCase> sincCases() {
    std::vector<SincCase> cases;
    for (int timebase = 0; timebase <= 3; ++timebase)
        for (int channelMode : {0, 2})
            for (int position : {0, 37, 50, 100})
                cases.push_back({timebase, channelMode, position});
    return cases;
}

// The 21 weights add up to slightly less than 1: a constant 100 shows 100 at
// each placed sample, f points apart, and 99 between; past the placed
// samples the display is 0. At position 0 the 40 points before the work
// area repeat its first value.
TEST(ChannelDataBuffer, SincOfAConstantSitsJustBelowItBetweenSamples) {
    for (const SincCase &c : sincCases()) {
        const CaptureSetup setup = zoomSetup(c.timebase, c.position, c.channelMode);
        const auto display = displayOf(setup, kSinc, constantRecord(100));
        // Point 0 is left out because it only copies point 1. At position 0 the first 40 points
        // have no source, so real values begin at point 40.
        const std::size_t firstInside = c.position == 0 ? 40 : 1;
        for (std::size_t i = 1; i < firstInside; ++i) ASSERT_EQ(display[i], display[firstInside]);
        // The placed samples are found in the display itself, by their value 100, instead of being
        // worked out from the position. The first one then anchors the spacing check below.
        std::vector<std::size_t> placed;
        for (std::size_t i = firstInside; i < display.size(); ++i) {
            ASSERT_TRUE(display[i] == 0 || display[i] == 99 || display[i] == 100) << i;
            if (display[i] == 100) placed.push_back(i);
        }
        // Needed before front() and back() are used, and with fewer than two samples the spacing
        // would not be tested at all.
        ASSERT_GE(placed.size(), 2u);
        // The factors of timebases 0 to 3 run from 125 to 2500 and are whole numbers, so the
        // conversion loses nothing and the remainder below is exact.
        const auto f = static_cast<std::size_t>(sincFactor(setup));
        // The gap after the last placed sample is still filled, so the zeros begin one factor
        // later, unless the display ends first.
        const std::size_t filledEnd = std::min(placed.back() + f, display.size());
        for (std::size_t i = placed.front(); i < display.size(); ++i) {
            // With a factor of 1250, the points 1250 and 2500 after the first placed sample show
            // 100 and those between them 99. Points before the first placed sample are covered
            // only by the range check above.
            const uint16_t expected = i >= filledEnd ? 0 : (i - placed.front()) % f == 0 ? 100 : 99;
            ASSERT_EQ(display[i], expected)
                << "timebase " << c.timebase << " mode " << c.channelMode << " at " << i;
        }
    }
}

// Gaps between two samples at the top of the scale are filled flat.
TEST(ChannelDataBuffer, SincOfAClippedStretchStaysFlat) {
    for (const SincCase &c : sincCases()) {
        const auto display =
            displayOf(zoomSetup(c.timebase, c.position, c.channelMode), kSinc, constantRecord(255));
        const std::set<uint16_t> values(display.begin(), display.end());
        EXPECT_TRUE(values.count(255)) << c.timebase;
        // Since the weights add up to less than 1, plain interpolation would give at most 254
        // between the samples, so any such value means that the flat fill was missed. The 0 is
        // allowed for the points past the last placed sample.
        for (int value : values) EXPECT_TRUE(value == 0 || value == 255) << value;
    }
}

TEST(ChannelDataBuffer, FirstDisplayPointRepeatsTheSecond) {
    const auto record = wanderingRecord(7);
    for (int timebase = 0; timebase <= 9; ++timebase)
        for (uint32_t mode : {kStep, kSinc, kLinear})
            for (int position : {0, 50, 100}) {
                // The copy must hold on every timebase and in each mode, with the trigger at
                // either end or in the middle. The other sinc checks rely on it when they start at
                // point 1.
                const auto display = displayOf(zoomSetup(timebase, position), mode, record);
                EXPECT_EQ(display[0], display[1])
                    << "timebase " << timebase << " mode " << mode << " position " << position;
            }
}

}  // namespace
}  // namespace scope::test
