// The edges of the record, the work area and the arguments: nothing outside
// the caller's buffers is read or written (the buffers here are exactly as
// long as a call may use, for the sanitizers), and what the display shows
// where there is no source.
#include <gtest/gtest.h>

#include <vector>

#include "tests/interpolation/display_calls.h"

namespace scope::test {
namespace {

// Timebases 0 to 4 at position 0 put the trigger (sample 40) at the start of
// the work area, so display points 0 to 39 have no source; from position 77
// on the end of the display lies past the work area.
TEST(RecordLimits, PointsOutsideTheWorkAreaShowZero) {
    const auto record = constantRecord(100);
    for (int timebase = 0; timebase <= 4; ++timebase)
        for (uint32_t mode : {kStep, kSinc, kLinear}) {
            const auto first = displayOf(zoomSetup(timebase, 0), mode, record);
            for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(first[i], 0) << timebase << " " << i;
            EXPECT_EQ(first[40], 100) << timebase;
            for (int position : {77, 100}) {
                const auto last = displayOf(zoomSetup(timebase, position), mode, record);
                EXPECT_EQ(last[kLongSamples - 1], 0) << timebase << " " << position;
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
