// dsoFFTBuffer through the C API, on buffers of exactly the size the call may
// touch (10240 record samples, N output points), so that the sanitizer build
// catches any read or write beyond them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scope/scopelink.h"

namespace scope::test {
namespace {

constexpr uint32_t kRecordSamples = 10240;
constexpr uint16_t kSentinel = 0xBEEF;  // never a sample
constexpr uint32_t kSelector = 4;

using Samples = std::vector<uint16_t>;

// Callers give timebase and position first, while the struct begins with the trigger source, so
// the initialiser reorders the arguments and has to stay in step with the field order of
// CaptureSetup.
CaptureSetup setupOf(uint16_t timebase, uint16_t position, uint16_t channelMode = 0,
                     uint16_t triggerSource = 0) {
    return {triggerSource, channelMode, timebase, position, 0, 0};
}

// A record whose neighbouring samples all differ, so that every segment has a
// slope and a misplaced one shows.
Samples rampRecord() {
    Samples record(kRecordSamples);
    // Neighbours differ by +7, or by -244 where the remainder wraps: sample 35 is 245 and sample
    // 36 is 1. No value exceeds 250, so a sentinel found in the output can only be a point that
    // was not written.
    for (uint32_t k = 0; k < kRecordSamples; ++k) record[k] = static_cast<uint16_t>((k * 7) % 251);
    return record;
}

// Prefills the output with the sentinel so that untouched points stay recognisable. The caller
// must pass the point count belonging to the timebase, 40000 below 4 and 10240 from 4 on, because
// the vector has no room to spare.
Samples stretch(const CaptureSetup &setup, const Samples &record, uint32_t points,
                uint16_t *result = nullptr) {
    Samples output(points, kSentinel);
    const uint16_t got = dsoFFTBuffer(&setup, kSelector, output.data(), record.data());
    if (result) *result = got;
    return output;
}

TEST(DeviceInterpolation, OnlySelectorFourIsServed) {
    const CaptureSetup setup = setupOf(5, 50);
    const Samples record = rampRecord();
    // 0x00040003 holds the 4 in its high half and 3 in its low half, so it is refused; 0x00010004
    // further down is the reverse and is served.
    for (const uint32_t selector : {0u, 3u, 5u, 0xFFFFu, 0x00040003u}) {
        Samples output(kRecordSamples, kSentinel);
        EXPECT_EQ(dsoFFTBuffer(&setup, selector, output.data(), record.data()), 0u) << selector;
        EXPECT_EQ(output, Samples(kRecordSamples, kSentinel)) << selector;
    }
    // The selector is a 16-bit quantity in the low half of its slot.
    Samples output(kRecordSamples, kSentinel);
    EXPECT_EQ(dsoFFTBuffer(&setup, 0x00010004u, output.data(), record.data()), 4u);
}

TEST(DeviceInterpolation, NullPointersWriteNothing) {
    const CaptureSetup setup = setupOf(5, 50);
    const Samples record = rampRecord();
    Samples output(kRecordSamples, kSentinel);
    EXPECT_EQ(dsoFFTBuffer(nullptr, kSelector, output.data(), record.data()), 0u);
    EXPECT_EQ(dsoFFTBuffer(&setup, kSelector, nullptr, record.data()), 0u);
    EXPECT_EQ(dsoFFTBuffer(&setup, kSelector, output.data(), nullptr), 0u);
    // One check after all three calls is enough, since a write by either call that received this
    // buffer would still show.
    EXPECT_EQ(output, Samples(kRecordSamples, kSentinel));
}

// One rising segment after the trigger sample at record and output index
// 5120: 100 to 140 over the factor's points.
struct FactorCase {
    const char *name;
    uint16_t channelMode;
    uint16_t triggerSource;
    uint32_t factor;
};

class SegmentFactor : public testing::TestWithParam<FactorCase> {};

TEST_P(SegmentFactor, RisesByFortyOverOneSegment) {
    const FactorCase &c = GetParam();
    Samples record(kRecordSamples, 140);
    record[5120] = 100;
    record[5121] = 140;
    const Samples output =
        stretch(setupOf(5, 50, c.channelMode, c.triggerSource), record, kRecordSamples);
    // The unsigned division truncates just as the stored points do: factor 40 adds 1 per point,
    // while factor 80 gives 100, 101 and 101 for m = 1, 2 and 3. The full 140 is due only at m
    // equal to the factor, checked after the loop.
    for (uint32_t m = 0; m < c.factor; ++m)
        EXPECT_EQ(output[5120 + m], 100 + m * 40 / c.factor) << "m = " << m;
    EXPECT_EQ(output[5120 + c.factor], 140);
}

// Factor 80 is expected only in channel mode 2, and there for trigger sources 0, 1 and 3, while
// source 2 stays at 40. The row names become test name suffixes, so they must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    DeviceInterpolation, SegmentFactor,
    testing::Values(FactorCase{"ch1", 0, 0, 40}, FactorCase{"ch2", 1, 1, 40},
                    FactorCase{"alternateCh2", 3, 1, 40}, FactorCase{"bothOnCh1", 2, 0, 80},
                    FactorCase{"bothOnCh2", 2, 1, 80}, FactorCase{"bothOnSource2", 2, 2, 40},
                    FactorCase{"bothOnSource3", 2, 3, 80}),
    [](const testing::TestParamInfo<FactorCase> &row) { return std::string(row.param.name); });

// Nothing precedes sample 0, so the points left of anchor 10000 repeat it. With 77 followed by 7
// the slope is -70 / 40 = -1.75, and point 10001 is 75.25, stored as 75.
TEST(DeviceInterpolation, FastTimebaseAtPositionZeroHoldsTheFirstSampleUpToTheAnchor) {
    Samples record = rampRecord();
    record[0] = 77;
    const Samples output = stretch(setupOf(2, 0), record, 40000);
    for (uint32_t p = 0; p <= 10000; ++p) ASSERT_EQ(output[p], 77) << "p = " << p;
    const double slope = (record[1] - 77) / 40.0;
    EXPECT_EQ(output[10001], static_cast<uint16_t>(77 + slope));
}

// Here the points run backwards from the anchor towards the previous sample. The last two samples
// are 131 and 138, so point 10238 is 138 - 7 / 40 = 137.825, stored as 137.
TEST(DeviceInterpolation, PositionHundredPutsTheLastSampleAtTheLastPoint) {
    const Samples record = rampRecord();
    const Samples output = stretch(setupOf(9, 100), record, kRecordSamples);
    EXPECT_EQ(output[10239], record[10239]);
    const double slope = (record[10238] - record[10239]) / 40.0;
    EXPECT_EQ(output[10238], static_cast<uint16_t>(record[10239] + slope));
}

// Every point of the output written, the trigger sample at its anchor, point
// 0 taking point 1's value, on an output of exactly N points.
struct LayoutCase {
    uint16_t timebase;
    uint16_t position;
    uint16_t channelMode;
    uint32_t points;
    uint32_t start;
    uint32_t anchor;
};

class OutputLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(OutputLayout, WritesEveryPointWithTheTriggerSampleAtTheAnchor) {
    const LayoutCase &c = GetParam();
    const Samples record = rampRecord();
    uint16_t result = 0;
    const Samples output =
        stretch(setupOf(c.timebase, c.position, c.channelMode), record, c.points, &result);
    EXPECT_EQ(result, 4u);
    for (uint32_t p = 0; p < c.points; ++p) ASSERT_NE(output[p], kSentinel) << "p = " << p;
    EXPECT_EQ(output[c.anchor], record[c.start]);
    // Where the anchor is 0, this copy and the anchor check hold together only because the ramp
    // starts gently: point 1 is 7 / 40 or 7 / 80, which truncates to 0, the value of sample 0. A
    // first step of 80 or more would make them disagree.
    EXPECT_EQ(output[0], output[1]);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceInterpolation, OutputLayout,
    testing::Values(
        // timebase  position  channelMode  N      start  anchor
        LayoutCase{0, 0, 0, 40000, 0, 10000}, LayoutCase{3, 1, 2, 40000, 102, 10200},
        LayoutCase{1, 37, 0, 40000, 3788, 17400}, LayoutCase{2, 99, 2, 40000, 10137, 29800},
        LayoutCase{3, 100, 0, 40000, 10239, 29999}, LayoutCase{0, 100, 2, 40000, 10239, 29999},
        LayoutCase{4, 0, 0, 10240, 0, 0}, LayoutCase{4, 0, 2, 10240, 0, 0},
        LayoutCase{5, 50, 2, 10240, 5120, 5120}, LayoutCase{9, 99, 0, 10240, 10137, 10137},
        LayoutCase{37, 100, 2, 10240, 10239, 10239}, LayoutCase{0xFFFF, 33, 0, 10240, 3379, 3379},
        // Beyond 100 per cent the position counts as 100.
        LayoutCase{2, 101, 0, 40000, 10239, 29999}, LayoutCase{9, 101, 2, 10240, 10239, 10239},
        LayoutCase{0, 0xFFFF, 2, 40000, 10239, 29999},
        LayoutCase{20, 0xFFFF, 0, 10240, 10239, 10239}));

TEST(DeviceInterpolation, PositionsBeyondHundredStretchLikeHundred) {
    const Samples record = rampRecord();
    // Timebase 1 and timebase 9 cover both output sizes, and comparing whole buffers also catches
    // a difference far from the anchor.
    for (const uint16_t timebase : {uint16_t{1}, uint16_t{9}}) {
        const uint32_t points = timebase < 4 ? 40000 : kRecordSamples;
        const Samples atHundred = stretch(setupOf(timebase, 100, 2), record, points);
        for (const uint16_t position : {uint16_t{101}, uint16_t{0xFFFF}})
            EXPECT_EQ(stretch(setupOf(timebase, position, 2), record, points), atHundred)
                << timebase << " " << position;
    }
}

}  // namespace
}  // namespace scope::test
