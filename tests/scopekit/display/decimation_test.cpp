// Decimation of a record into 500 trace values: the window, the blocks and
// the order of each block's pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/display/decimation.h"

namespace scope::test {
namespace {

constexpr uint16_t kShort = 10;  // the application's short-record code
constexpr uint16_t kLong = 3;    // any other code is a long record
constexpr uint32_t kShortSamples = instrument::kShortRecordSamples;
constexpr uint32_t kLongSamples = instrument::kLongRecordSamples;
constexpr uint16_t kFirstFromBuffer = 0;  // a timebase whose record is the display buffer

using Trace = std::array<uint16_t, instrument::kTraceValues>;

// record[i] = i: every block of a window at s gives (s + e j, s + e j + e - 1).
std::vector<uint16_t> ramp(uint32_t samples) {
    std::vector<uint16_t> record(samples);
    std::iota(record.begin(), record.end(), uint16_t{0});
    return record;
}

Trace displayData(uint16_t recordLength, uint16_t timebase, uint16_t position,
                  const std::vector<uint16_t> &record) {
    const CaptureSetup setup{0, 0, timebase, position, recordLength, 0};
    Trace trace{};
    EXPECT_EQ(sdGetDisplayData(&setup, trace.data(), record.data()), 1);
    return trace;
}

struct Window {
    uint16_t recordLength;
    uint16_t timebase;
    uint16_t position;
    uint32_t start;
    uint32_t block;
};

// The size of the buffer the call reads: the zoom timebases read the display
// buffer, which has a short record's layout whatever the record length.
uint32_t samplesRead(const Window &w) {
    return w.recordLength == kShort || w.timebase <= instrument::kLastZoomTimebase ? kShortSamples
                                                                                   : kLongSamples;
}

constexpr Window kWindows[] = {
    {kShort, 0, 0, 0, 40},
    {kShort, 0, 50, 120, 40},
    {kShort, 0, 100, 240, 40},
    {kShort, 24, 50, 120, 40},  // a short record's window ignores the timebase
    {kShort, 0, 1, 2, 40},      // trunc(102.4) - 100
    {kLong, 24, 0, 0, 78},      // 250 blocks of 78 over 19500
    {kLong, 16, 0, 0, 100},     // 250 blocks of 100 over 25000
    {kLong, 13, 1, 77, 100},    // trunc(327.68) - 250
    {kLong, 13, 100, 7768, 100},
    {kLong, 24, 100, 13268, 78},
    {kLong, 14, 50, 6384, 80},
    {kLong, 23, 100, 12768, 80},
    {0, 22, 100, 7768, 100},  // record-length code 0 is long too
    // Long records at the zoom timebases: the display buffer, as a short record.
    {kLong, kFirstFromBuffer, 50, 120, 40},
    {kLong, 9, 100, 240, 40},
    // Timebases 10 to 12 and the slow ones: factor 200.
    {kLong, 10, 100, 12768, 80},
    {kLong, 12, 0, 0, 80},
    {kLong, 25, 100, 12768, 80},
    {kLong, 37, 50, 6384, 80},
    {kLong, 0xFFFF, 100, 12768, 80},
    // Trigger positions above 100 count as 100.
    {kShort, 0, 101, 240, 40},
    {kShort, 0, 0xFFFF, 240, 40},
    {kLong, 13, 101, 7768, 100},
    {kLong, 24, 0xFFFF, 13268, 78},
};

TEST(Decimation, WindowStartAndBlockLength) {
    for (const Window &w : kWindows) {
        SCOPED_TRACE(testing::Message() << "record " << w.recordLength << " timebase " << w.timebase
                                        << " position " << w.position);
        const Trace trace =
            displayData(w.recordLength, w.timebase, w.position, ramp(samplesRead(w)));
        for (uint32_t j = 0; j < trace.size() / 2; ++j) {
            ASSERT_EQ(trace[2 * j], w.start + w.block * j) << "block " << j;
            ASSERT_EQ(trace[2 * j + 1], w.start + w.block * j + w.block - 1) << "block " << j;
        }
    }
}

// Every trigger position and every kind of timebase, on records of exactly
// their size (the sanitizer build catches a read past the end): the window
// stays inside, and at position 100 it ends on the last sample.
TEST(Decimation, WindowNeverLeavesTheRecord) {
    std::vector<Window> kinds{{kShort, 0, 0, 0, 0}};
    for (uint16_t timebase = 0; timebase <= instrument::kFirstSlowTimebase; ++timebase)
        kinds.push_back({kLong, timebase, 0, 0, 0});
    kinds.push_back({kLong, instrument::kLastTimebase, 0, 0, 0});
    for (Window kind : kinds) {
        const uint32_t samples = samplesRead(kind);
        const std::vector<uint16_t> record = ramp(samples);
        for (uint16_t position = 0; position <= 101; ++position) {
            SCOPED_TRACE(testing::Message() << "record " << kind.recordLength << " timebase "
                                            << kind.timebase << " position " << position);
            const Trace trace = displayData(kind.recordLength, kind.timebase, position, record);
            const uint32_t last = *std::max_element(trace.begin(), trace.end());
            ASSERT_LT(last, samples);
            if (position >= 100) {
                ASSERT_EQ(last, samples - 1);
            }
        }
    }
}

// Each block's pair holds its extremes in the order they first occur.
TEST(Decimation, PairKeepsTheOrderOfTheExtremes) {
    struct Block {
        const char *name;
        std::vector<uint16_t> values;  // the rest of the 40 repeats the last value
        uint16_t first;
        uint16_t second;
    };
    const Block blocks[] = {
        {"rising", {10, 20, 30, 40, 50}, 10, 50},
        {"falling", {50, 40, 30, 20, 10}, 50, 10},
        {"maximum at 3, minimum at 7", {100, 100, 100, 200, 100, 100, 100, 0, 100}, 200, 0},
        {"minimum at 3, maximum at 7", {100, 100, 100, 0, 100, 100, 100, 200, 100}, 0, 200},
        {"equal maxima around the minimum", {100, 200, 100, 0, 100, 200, 100}, 200, 0},
        {"equal minima around the maximum", {100, 0, 100, 200, 100, 0, 100}, 0, 200},
        {"constant", {77}, 77, 77},
        {"unsigned comparison", {0x8000, 0x7FFF, 0xFFFF, 0}, 0xFFFF, 0},
    };
    for (const Block &b : blocks) {
        SCOPED_TRACE(b.name);
        std::vector<uint16_t> record(kShortSamples, b.values.back());
        std::copy(b.values.begin(), b.values.end(), record.begin());
        const Trace trace = displayData(kShort, 0, 0, record);
        EXPECT_EQ(trace[0], b.first);
        EXPECT_EQ(trace[1], b.second);
        EXPECT_EQ(trace[2], b.values.back()) << "the next block starts at sample 40";
    }
}

// Each block reduced one sample at a time: the first lowest and the first
// highest value, in the order they come.
Trace reducedOneByOne(const std::vector<uint16_t> &record, const Window &w) {
    Trace trace{};
    for (uint32_t j = 0; j < trace.size() / 2; ++j) {
        const uint16_t *block = record.data() + w.start + j * w.block;
        uint32_t lowAt = 0, highAt = 0;
        for (uint32_t i = 1; i < w.block; ++i) {
            if (block[i] < block[lowAt]) lowAt = i;
            if (block[i] > block[highAt]) highAt = i;
        }
        const bool rising = highAt > lowAt;
        trace[2 * j] = rising ? block[lowAt] : block[highAt];
        trace[2 * j + 1] = rising ? block[highAt] : block[lowAt];
    }
    return trace;
}

TEST(Decimation, EveryWindowEqualsTheOneByOneReduction) {
    std::mt19937 random(5);
    // Full-range values, and few distinct ones so that ties are common.
    const uint16_t spans[] = {0xFFFF, 3, 255};
    for (const Window &w : kWindows)
        for (const uint16_t span : spans) {
            std::uniform_int_distribution<uint32_t> value(0, span);
            std::vector<uint16_t> record(samplesRead(w));
            for (uint16_t &v : record) v = static_cast<uint16_t>(value(random));
            ASSERT_EQ(displayData(w.recordLength, w.timebase, w.position, record),
                      reducedOneByOne(record, w))
                << "record " << w.recordLength << ", timebase " << w.timebase << ", position "
                << w.position << ", span " << span;
        }
}

// A block's last sample belongs to it, the next block's first does not.
TEST(Decimation, BlocksEndOnTheirLastSample) {
    std::vector<uint16_t> record(kShortSamples, 100);
    record[39] = 250;
    record[40] = 5;
    const Trace trace = displayData(kShort, 0, 0, record);
    EXPECT_EQ(trace[0], 100);
    EXPECT_EQ(trace[1], 250);
    EXPECT_EQ(trace[2], 5);
    EXPECT_EQ(trace[3], 100);
}

TEST(Decimation, NullArgumentsWriteNothing) {
    const std::vector<uint16_t> record = ramp(kShortSamples);
    const CaptureSetup setup{0, 0, 0, 50, kShort, 0};
    Trace trace;
    trace.fill(0xABCD);
    EXPECT_EQ(sdGetDisplayData(nullptr, trace.data(), record.data()), 1);
    EXPECT_EQ(sdGetDisplayData(&setup, trace.data(), nullptr), 1);
    EXPECT_EQ(sdGetDisplayData(&setup, nullptr, record.data()), 1);
    EXPECT_TRUE(std::all_of(trace.begin(), trace.end(), [](uint16_t v) { return v == 0xABCD; }));
}

}  // namespace
}  // namespace scope::test
