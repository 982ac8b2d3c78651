// The edges of the record, the work area and the arguments: nothing outside
// the caller's buffers is read or written (the buffers here are exactly as
// long as a call may use, for the sanitizers), and what the display shows
// where there is no source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scopekit/interpolation/display_calls.h"

namespace scope::test {
namespace {

// Timebases 0 to 4 at position 0 put the trigger (sample 40) at the start of
// the work area, so display points 0 to 39 have no source; from position 77
// on the end of the display lies past the work area. Those points repeat the
// nearest value shown, so that the trace meets the screen's edge level rather
// than dropping to 0; what lies inside keeps its values, a 0 among them. No
// fill reaches the end of the work area (they stop within a sample of the
// display's 32768 points), so the tail repeats the cleared 0 found there.
TEST(RecordLimits, PointsOutsideTheWorkAreaRepeatTheNearestValueShown) {
    struct Position {
        int percent;
        std::size_t leading;    // display points before the work area
        std::size_t tailStart;  // first display point past it
    };
    constexpr Position kPositions[] = {
        {0, 40, kLongSamples}, {50, 0, kLongSamples}, {76, 0, kLongSamples},
        {77, 0, 32653},        {90, 0, 29725},        {100, 0, 27472},
    };
    constexpr std::size_t kFactor[] = {1250, 500, 250, 125, 50};  // channel mode 0
    // 100 everywhere but the sample after the trigger at position 0.
    auto record = constantRecord(100);
    record[41] = 0;
    for (int timebase = 0; timebase <= 4; ++timebase)
        for (uint32_t mode : {kStep, kSinc, kLinear})
            for (const Position at : kPositions) {
                const auto display = displayOf(zoomSetup(timebase, at.percent), mode, record);
                const std::string name = "timebase " + std::to_string(timebase) + " mode " +
                                         std::to_string(mode) + " position " +
                                         std::to_string(at.percent);
                ASSERT_EQ(display[0], display[1]) << name;
                for (std::size_t i = 0; i < at.leading; ++i)
                    ASSERT_EQ(display[i], display[at.leading]) << name << " point " << i;
                for (std::size_t i = at.tailStart; i < kLongSamples; ++i)
                    ASSERT_EQ(display[i], display[at.tailStart - 1]) << name << " point " << i;
                if (at.tailStart < kLongSamples) {
                    EXPECT_EQ(display[at.tailStart - 1], 0) << name;
                }
                if (at.percent == 0) {
                    EXPECT_EQ(display[0], 100) << name;
                    EXPECT_EQ(display[40 + kFactor[timebase]], 0) << name << ": sample 41";
                }
            }
}

// At position 100 timebases 5 to 8 start past the last sample of a short
// record; it reads as if the record went on with its last sample, as a long
// record with those samples would give.
TEST(RecordLimits, ShortRecordEndsWithItsLastSampleHeld) {
    for (int timebase = 5; timebase <= 9; ++timebase)
        for (int channelMode : {0, 2}) {
            const auto record = wanderingRecord(static_cast<uint32_t>(timebase));
            auto extended = record;
            extended.resize(kLongSamples, record.back());
            const auto display =
                displayOf(zoomSetup(timebase, 100, channelMode, 0, kShortRecord), kLinear, record);
            const auto expected =
                displayOf(zoomSetup(timebase, 100, channelMode, 0, kLongRecord), kLinear, extended);
            EXPECT_EQ(firstDifference(display, expected), -1) << timebase << " " << channelMode;
            EXPECT_EQ(display.back(), record.back()) << timebase;
        }
}

// Every position of the domain, every mode that the timebase uses: short
// records are read no further than their length.
TEST(RecordLimits, EveryPositionReadsInsideAShortRecord) {
    const auto record = wanderingRecord(8);
    for (int timebase = 0; timebase <= 9; ++timebase)
        for (int channelMode : {0, 2})
            for (uint32_t mode : {kStep, kSinc, kLinear}) {
                if (timebase >= 4 && mode != kLinear) continue;
                for (int position = 0; position <= 100; ++position)
                    displayOf(zoomSetup(timebase, position, channelMode), mode, record);
            }
}

TEST(RecordLimits, PositionsAbove100CountAs100) {
    const auto record = wanderingRecord(9);
    for (int timebase = 0; timebase <= 9; ++timebase)
        for (uint32_t mode : {kStep, kSinc, kLinear}) {
            const auto atEnd = displayOf(zoomSetup(timebase, 100), mode, record);
            for (int position : {101, 255, 65535})
                EXPECT_EQ(
                    firstDifference(displayOf(zoomSetup(timebase, position), mode, record), atEnd),
                    -1)
                    << timebase << " " << mode << " " << position;
        }
}

// A missing buffer: nothing is written, and the result is the usual one; a
// missing setup gives 1.
TEST(RecordLimits, MissingBuffersWriteNothing) {
    const auto record = wanderingRecord(10, kLongSamples);
    EXPECT_EQ(sdChannelDataBuffer(nullptr, kSinc, nullptr, record.data()), 1);
    for (int timebase : {0, 3, 7, 9, 12}) {
        const CaptureSetup setup = zoomSetup(timebase, 50, 0, 0, kLongRecord);
        const int result = timebase <= 9 ? timebase : 1;
        std::vector<uint16_t> display(kLongSamples, kUntouched);
        EXPECT_EQ(sdChannelDataBuffer(&setup, kSinc, display.data(), nullptr), result);
        EXPECT_EQ(sdChannelDataBuffer(&setup, kSinc, nullptr, record.data()), result);
        EXPECT_EQ(sdChannelDataBuffer(nullptr, kSinc, display.data(), record.data()), 1);
        EXPECT_EQ(std::count(display.begin(), display.end(), kUntouched),
                  static_cast<long>(kLongSamples))
            << timebase;
    }
}

}  // namespace
}  // namespace scope::test
