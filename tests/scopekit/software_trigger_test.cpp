// The software trigger: search ranges, the acceptance window, both slopes,
// the window rewrite, the shift of the other channel, and the ground line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"

namespace scope::test {
namespace {

constexpr uint32_t kRecord = instrument::kLongRecordSamples;
constexpr uint32_t kWindow = instrument::kShortRecordSamples;
constexpr uint32_t kGroundEntries = instrument::kGroundLineEntries;
constexpr uint32_t kLevel = 127;  // sample value 128
constexpr uint16_t kAtLevel = 128;
constexpr uint32_t kRising = 0;
constexpr uint32_t kFalling = 1;

using Record = std::vector<uint16_t>;

// Samples that stay clear of the level: below it they run through 0..108,
// above it through 148..255, so that no two neighbouring entries are alike
// and a window taken from the wrong place shows.
uint16_t low(uint32_t i) { return static_cast<uint16_t>(i % 109); }
uint16_t high(uint32_t i) { return static_cast<uint16_t>(148 + i % 108); }

// One crossing of the level at `at`, below it before and above it after
// (rising) or the other way round (falling).
Record step(uint32_t at, bool rising) {
    Record record(kRecord);
    for (uint32_t i = 0; i < kRecord; ++i) {
        const bool before = i < at;
        record[i] = i == at ? kAtLevel : (before == rising ? low(i) : high(i));
    }
    return record;
}

// The record after a rewrite whose window starts at `start`.
Record shifted(const Record &old, uint32_t start) {
    Record expected = old;
    std::copy_n(old.begin() + start, kWindow, expected.begin());
    return expected;
}

std::string firstDifference(const Record &actual, const Record &expected) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (actual.at(i) != expected[i])
            return "entry " + std::to_string(i) + " is " + std::to_string(actual[i]) +
                   ", expected " + std::to_string(expected[i]);
    return "";
}

uint16_t search(uint32_t position, Record &record, uint32_t slope = kRising,
                uint32_t level = kLevel) {
    return sdSoftFindTriggerPoint(position, 0, level, slope, record.data());
}

struct SearchRange {
    const char *name;
    uint32_t position;
    uint32_t index;  // t
    uint32_t first;  // the first index searched
    uint32_t end;    // the first index not searched
};

constexpr SearchRange kRanges[] = {
    {"position 0 searches from 40", 0, 0, 40, 22528},
    {"position 50", 50, 5120, 5120, 27648},
    {"position 99", 99, 10137, 10137, 32665},
    {"position 100 stops early: t is above 10200", 100, 10239, 10239, 32727},
    {"a position above 100 is taken as 100", 65535, 10239, 10239, 32727},
};

TEST(SoftwareTrigger, SearchesExactlyItsRange) {
    for (const SearchRange &range : kRanges) {
        SCOPED_TRACE(range.name);
        for (const uint32_t at : {range.first, range.end - 1}) {
            Record record = step(at, true);
            const Record old = record;
            EXPECT_EQ(search(range.position, record), at);
            EXPECT_EQ(firstDifference(record, shifted(old, at - range.index)), "");
            EXPECT_EQ(record[range.index], kAtLevel);
        }
        std::vector<uint32_t> outside{range.end};
        if (range.first > 40) outside.push_back(range.first - 1);
        for (const uint32_t at : outside) {
            Record record = step(at, true);
            const Record old = record;
            EXPECT_EQ(search(range.position, record), range.index) << "crossing at " << at;
            EXPECT_EQ(firstDifference(record, old), "");
        }
    }
}

TEST(SoftwareTrigger, CrossingAtHundredLandsAtIndexZeroForPositionZero) {
    Record record = step(100, true);
    const Record old = record;
    EXPECT_EQ(search(0, record), 100);
    EXPECT_EQ(firstDifference(record, shifted(old, 100)), "");
}

// Entries c - 40, c and c + 40 carry the case; the rest is a step the other
// way round, so that neither neighbour can be a crossing itself.
struct Neighbourhood {
    uint16_t before;
    uint16_t at;
    uint16_t after;
    uint32_t slope;
    bool found;
};

constexpr Neighbourhood kNeighbourhoods[] = {
    // rising about 128: 119 to 137 at the point, strictly below before, above after
    {127, 119, 129, kRising, true},
    {127, 137, 129, kRising, true},
    {0, 128, 255, kRising, true},
    {127, 118, 129, kRising, false},
    {127, 138, 129, kRising, false},
    {128, 128, 129, kRising, false},
    {127, 128, 128, kRising, false},
    {129, 128, 127, kRising, false},
    // falling: the mirror image; any slope other than 0 is falling
    {129, 119, 127, kFalling, true},
    {129, 137, 127, 7, true},
    {129, 118, 127, kFalling, false},
    {129, 138, 127, kFalling, false},
    {128, 128, 127, kFalling, false},
    {129, 128, 128, kFalling, false},
    {127, 128, 129, kFalling, false},
};

TEST(SoftwareTrigger, AcceptsOnlyStrictCrossingsWithinNineOfTheLevel) {
    // Inside the range and at its last index (position 0).
    for (const uint32_t c : {5000u, 22527u}) {
        for (const Neighbourhood &n : kNeighbourhoods) {
            SCOPED_TRACE(testing::Message() << "at " << c << ": " << n.before << " " << n.at << " "
                                            << n.after << " slope " << n.slope);
            Record record(kRecord);
            for (uint32_t i = 0; i < kRecord; ++i)
                record[i] = (i < c) == (n.slope == kRising) ? high(i) : low(i);
            record[c - 40] = n.before;
            record[c] = n.at;
            record[c + 40] = n.after;
            EXPECT_EQ(search(0, record, n.slope), n.found ? c : 0);
        }
    }
}

TEST(SoftwareTrigger, FirstCrossingOfTheWantedSlopeEndsTheSearch) {
    // Rising at 3000, falling at 6000, rising again at 9000.
    Record record(kRecord);
    for (uint32_t i = 0; i < kRecord; ++i)
        record[i] = (i < 3000 || (i > 6000 && i < 9000)) ? low(i) : high(i);
    for (const uint32_t at : {3000u, 6000u, 9000u}) record[at] = kAtLevel;
    Record rising = record;
    Record falling = record;
    EXPECT_EQ(search(0, rising, kRising), 3000);
    EXPECT_EQ(search(0, falling, kFalling), 6000);
    EXPECT_EQ(firstDifference(falling, shifted(record, 6000)), "");
}

TEST(SoftwareTrigger, LevelAboveTheScaleWrapsAboveEverySample) {
    // 255 - level kept to 16 bits: 256 gives 65535 and 300 gives 65491, which
    // no sample reaches.
    for (const uint32_t level : {256u, 264u, 300u}) {
        for (const uint32_t slope : {kRising, kFalling}) {
            Record record(kRecord);  // crosses 128 both ways every 256 entries
            for (uint32_t i = 0; i < kRecord; ++i)
                record[i] = static_cast<uint16_t>(i / 256 % 2 ? 255 - i % 256 : i % 256);
            const Record old = record;
            EXPECT_EQ(search(50, record, slope, level), 5120);
            EXPECT_EQ(firstDifference(record, old), "");
        }
    }
}

TEST(SoftwareTrigger, NullRecordGivesTheTriggerIndex) {
    EXPECT_EQ(sdSoftFindTriggerPoint(50, 0, kLevel, kRising, nullptr), 5120);
    EXPECT_EQ(sdSoftFindTriggerPoint(100, 0, kLevel, kFalling, nullptr), 10239);
}

TEST(SoftwareTriggerCopy, PairOfCallsAlignsBothChannels) {
    for (const uint32_t position : {0u, 30u, 100u}) {
        SCOPED_TRACE(position);
        const uint32_t crossing = 15000;
        Record ch1 = step(crossing, false);
        Record ch2(kRecord);
        for (uint32_t i = 0; i < kRecord; ++i) ch2[i] = static_cast<uint16_t>(i * 7 % 65521);
        const Record oldCh2 = ch2;
        const uint16_t found = search(position, ch1, kFalling);
        ASSERT_EQ(found, crossing);
        EXPECT_EQ(sdSoftFindTriggerPointCopy(position, found, ch2.data()), 1);
        const uint32_t t = std::min(position * 1024 / 10, kWindow - 1);
        EXPECT_EQ(ch1[t], kAtLevel);
        EXPECT_EQ(ch2[t], oldCh2[crossing]);
        EXPECT_EQ(firstDifference(ch2, shifted(oldCh2, crossing - t)), "");
    }
}

TEST(SoftwareTriggerCopy, RefusesAShiftThatLeavesTheRecord) {
    struct Case {
        const char *name;
        uint32_t position;
        uint32_t found;
        uint16_t result;
        uint32_t start;  // of the window, when moved
    };
    const Case cases[] = {
        {"found at t", 50, 5120, 1, 0},
        {"the largest shift the search gives", 50, 5120 + 22527, 1, 22527},
        {"found before t", 50, 5119, 0, 0},
        {"one past the largest shift", 50, 5120 + 22528, 0, 0},
        {"found beyond 16 bits", 0, 0x10005, 0, 0},
        // The position is signed: 0xFFFF is -1, so t = trunc(-102.4) = -102.
        {"negative position, window inside", 0xFFFF, 0, 1, 102},
        {"negative position, window beyond the end", 0xFFFF, 22526, 0, 0},
        {"most negative position", 0x8000, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record record(kRecord);
        for (uint32_t i = 0; i < kRecord; ++i) record[i] = static_cast<uint16_t>(i);
        const Record old = record;
        EXPECT_EQ(sdSoftFindTriggerPointCopy(c.position, c.found, record.data()), c.result);
        EXPECT_EQ(firstDifference(record, c.result ? shifted(old, c.start) : old), "");
    }
    EXPECT_EQ(sdSoftFindTriggerPointCopy(50, 5120, nullptr), 0);
}

TEST(ChannelInGround, FillsAllEntriesWithTheGroundLine) {
    struct Case {
        uint32_t level;
        uint16_t value;
    };
    for (const Case c :
         {Case{0, 255}, Case{127, 128}, Case{255, 0}, Case{300, 65491}, Case{0x10000 + 127, 128}}) {
        Record buffer(kGroundEntries, 7);  // exactly the entries written
        EXPECT_EQ(sdChannelInGND(c.level, buffer.data()), 1);
        EXPECT_EQ(firstDifference(buffer, Record(kGroundEntries, c.value)), "")
            << "level " << c.level;
    }
    EXPECT_EQ(sdChannelInGND(0, nullptr), 1);
}

}  // namespace
}  // namespace scope::test
