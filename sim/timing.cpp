/*
 * Decodes timebase and trigger packets back into a timebase and a position in percent, and turns
 * those into the time grid of a record. There are two ways in: the separate sample-rate and
 * trigger-length packets, each with its own function, and the combined packet, which carries both.
 * Decoding searches constant tables from the top and takes the first row whose fields all match.
 * resolveTiming then looks up the rate and works out length, period and trigger index. The
 * functions keep no state, so their results depend only on the arguments.
 */
#include "sim/timing.h"

#include <array>
#include <cmath>

namespace scope::sim {
namespace {

// The simulator's own rows for the timebase packets and sample rates, kept
// apart from scopelink's tables and common/instrument.h on purpose so that a
// wrong row there shows up in the end-to-end tests (see unit.cpp).

enum class Record : uint8_t { Either, Short, Long };

// A row marked Either fits both record lengths; a Short or Long row fits just its own.
bool recordMatches(Record record, bool longRecord) {
    return record == Record::Either || (record == Record::Long) == longRecord;
}

// The sample-rate packet by timebase and record.
struct SampleRateRow {
    uint8_t firstTimebase;
    uint8_t lastTimebase;
    Record record;
    uint8_t flags;
    int16_t p;
    int16_t q;
};

// Timebase 10 takes its own row only with both channels and a source other
// than 2; otherwise it shares the row of 11.
constexpr std::array<SampleRateRow, 30> kSampleRateRows{{
    {0, 9, Record::Either, 0x05, 0, 0},           {10, 10, Record::Either, 0x07, 0, 0},
    {10, 11, Record::Either, 0x06, -1, 1},        {12, 12, Record::Short, 0x02, -3, -1},
    {12, 12, Record::Long, 0x07, -1, -1},         {13, 13, Record::Short, 0x02, -9, -4},
    {13, 13, Record::Long, 0x02, -3, -1},         {14, 14, Record::Short, 0x06, -19, -9},
    {14, 14, Record::Long, 0x06, -9, -4},         {15, 15, Record::Short, 0x02, -39, -19},
    {15, 15, Record::Long, 0x02, -19, -9},        {16, 16, Record::Short, 0x02, -99, -49},
    {16, 16, Record::Long, 0x02, -39, -19},       {17, 17, Record::Short, 0x02, -199, -99},
    {17, 17, Record::Long, 0x02, -99, -49},       {18, 18, Record::Short, 0x02, -399, -199},
    {18, 18, Record::Long, 0x02, -199, -99},      {19, 19, Record::Short, 0x02, -999, -499},
    {19, 19, Record::Long, 0x02, -399, -199},     {20, 20, Record::Short, 0x02, -1986, -999},
    {20, 20, Record::Long, 0x02, -998, -499},     {21, 21, Record::Short, 0x02, -3986, -1986},
    {21, 21, Record::Long, 0x02, -1986, -998},    {22, 22, Record::Short, 0x02, -10036, -4998},
    {22, 22, Record::Long, 0x02, -3986, -1986},   {23, 23, Record::Short, 0x02, -20536, -10036},
    {23, 23, Record::Long, 0x02, -10036, -10036}, {24, 24, Record::Short, 0x02, 32000, -10036},
    {24, 24, Record::Long, 0x02, -20536, -10036}, {25, 25, Record::Either, 0x02, -20536, -10036},
}};
// Differs from the table's rows in P alone and, starting at timebase 26, matches only fields that
// carry the slow mark.
constexpr SampleRateRow kSlowestRow{26, 37, Record::Either, 0x02, -19, -10036};

// The combined packet by timebase and record; g of -1 matches either value.
struct CombinedRow {
    uint8_t firstTimebase;
    uint8_t lastTimebase;
    Record record;
    uint8_t f6;
    uint8_t f5;
    int8_t g;
    int16_t divider;
};

constexpr std::array<CombinedRow, 27> kCombinedRows{{
    {0, 9, Record::Either, 0, 1, -1, 0},   {10, 10, Record::Either, 0, 0, 1, 0},
    {11, 11, Record::Either, 1, 0, 1, -1}, {12, 12, Record::Either, 1, 0, 1, -3},
    {13, 13, Record::Either, 1, 0, 1, -9}, {14, 14, Record::Short, 1, 0, 1, -19},
    {14, 14, Record::Long, 0, 1, 0, 0},    {15, 15, Record::Short, 1, 0, 1, -39},
    {15, 15, Record::Long, 0, 1, 1, 0},    {16, 16, Record::Short, 1, 0, 1, -99},
    {16, 16, Record::Long, 1, 0, 1, -1},   {17, 17, Record::Short, 1, 0, 1, -199},
    {17, 17, Record::Long, 1, 0, 1, -3},   {18, 18, Record::Short, 1, 0, 1, -399},
    {18, 18, Record::Long, 1, 0, 1, -7},   {19, 19, Record::Short, 1, 0, 1, -998},
    {19, 19, Record::Long, 1, 0, 1, -19},  {20, 20, Record::Short, 1, 0, 1, -1986},
    {20, 20, Record::Long, 1, 0, 1, -39},  {21, 21, Record::Short, 1, 0, 1, -3986},
    {21, 21, Record::Long, 1, 0, 1, -79},  {22, 22, Record::Short, 1, 0, 1, -10036},
    {22, 22, Record::Long, 1, 0, 1, -199}, {23, 23, Record::Short, 1, 0, 1, -20536},
    {23, 23, Record::Long, 1, 0, 1, -399}, {24, 24, Record::Short, 1, 0, 1, 32000},
    {24, 24, Record::Long, 1, 0, 1, -899},
}};
// These fields equal those of timebase 14 with a short record and 19 with a long one. The row is
// therefore kept out of the table, and decodeCombined tries it only when byte 2 marks the packet
// as slow.
constexpr CombinedRow kCombinedSlow{25, 37, Record::Either, 1, 0, 1, -19};

// Sample rates in MS/s: both channels together, and one channel on both
// converters where the timebase interleaves (0 where it does not).
struct RateRow {
    uint8_t firstTimebase;
    uint8_t lastTimebase;
    double bothChannels;
    double oneChannel;
};

constexpr std::array<RateRow, 18> kRates{{
    {0, 9, 125, 250},
    {10, 10, 100, 100},
    {11, 11, 50, 0},
    {12, 12, 25, 0},
    {13, 13, 10, 0},
    {14, 14, 5, 0},
    {15, 15, 2.5, 0},
    {16, 16, 1, 0},
    {17, 17, 0.5, 0},
    {18, 18, 0.25, 0},
    {19, 19, 0.1, 0},
    {20, 20, 0.05, 0},
    {21, 21, 0.025, 0},
    {22, 22, 0.01, 0},
    {23, 23, 0.005, 0},
    {24, 24, 0.0025, 0},
    {25, 25, 0.001, 0},
    {26, 37, 0.0001, 0},
}};

const RateRow &rateRow(uint8_t timebase) {
    for (const RateRow &row : kRates) {
        if (timebase >= row.firstTimebase && timebase <= row.lastTimebase) return row;
    }
    // Reached only for a timebase above 37, which is treated like the slowest row.
    return kRates.back();
}

Nanoseconds periodOf(double megasamples) {
    // 1000 divided by MS/s gives nanoseconds: 125 becomes 8 and 0.0001 becomes 10,000,000.
    // Rounding keeps a quotient just below a whole number from losing a nanosecond.
    return static_cast<Nanoseconds>(std::llround(1000.0 / megasamples));
}

// The trigger sample's index in a grid of `length` samples at p percent; the
// last sample at 100.
uint32_t triggerIndexAt(uint32_t position, uint32_t length) {
    if (position >= 100) return length - 1;
    // Rounds down, so the index stays inside the grid: 50 percent of 10240 samples is 5120, and 99
    // percent of 256 is 253.
    return static_cast<uint32_t>(position * (length / 100.0));
}

bool sampleRateMatches(const SampleRateRow &row, const SampleRateFields &fields, bool longRecord) {
    // The slow mark must agree with the row's timebase, since timebase 25 has the same numbers as
    // 24 with a long record.
    return recordMatches(row.record, longRecord) && row.flags == fields.flags &&
           row.p == fields.p && row.q == fields.q &&
           (row.firstTimebase >= kFirstSlowTimebase) == fields.slow;
}

bool combinedMatches(const CombinedRow &row, Record record, uint8_t f6, uint8_t f5, uint8_t g,
                     int16_t divider) {
    const bool recordOk = row.record == Record::Either || row.record == record;
    return recordOk && row.f6 == f6 && row.f5 == f5 && (row.g < 0 || row.g == g) &&
           row.divider == divider;
}

uint32_t clampPercent(double percent) {
    // Written as a negated comparison so that a NaN gives 0 as well, just like a negative value.
    if (!(percent > 0.0)) return 0;
    if (percent >= 100.0) return 100;
    return static_cast<uint32_t>(std::lround(percent));
}

}  // namespace

std::optional<uint8_t> timebaseFromSampleRate(const SampleRateFields &fields, bool longRecord,
                                              ChannelInput input) {
    auto pick = [&](const SampleRateRow &row) -> uint8_t {
        // Timebases 10 and 11 share this row, so the channel input decides: both channels mean 11,
        // a single one means 10.
        if (row.firstTimebase == 10 && row.lastTimebase == 11) {
            return input == ChannelInput::Both ? 11 : 10;
        }
        return row.firstTimebase;
    };
    for (const SampleRateRow &row : kSampleRateRows) {
        if (sampleRateMatches(row, fields, longRecord)) return pick(row);
    }
    if (sampleRateMatches(kSlowestRow, fields, longRecord)) return pick(kSlowestRow);
    return std::nullopt;
}

uint32_t positionFromTriggerLength(const TriggerLengthFields &fields, bool longRecord) {
    constexpr double kShortStep = 102.4;
    constexpr double kLongStep = 327.67;
    constexpr uint32_t kFull = 32766;
    // A pre-trigger count of 32766 would otherwise decode to 0 percent; a long record with no
    // post-trigger samples is what marks 100.
    if (longRecord && fields.preTrigger == kFull && fields.postTrigger == 0) return 100;
    // Subtracted as doubles because the 19-bit field can exceed 32766; the negative result is then
    // clamped to 0. For a short record, 27646 leaves 5120, and 5120 / 102.4 is 50 percent.
    const double before = static_cast<double>(kFull) - static_cast<double>(fields.preTrigger);
    const uint32_t percent = clampPercent(before / (longRecord ? kLongStep : kShortStep));
    // Rounding can reach 100, but that value is reserved for the special pair above.
    return percent > 99 ? 99 : percent;
}

std::optional<CombinedSettings> decodeCombined(uint8_t byte2, uint8_t byte3, int16_t divider,
                                               uint32_t triggerAddress) {
    const uint8_t recordMode = (byte2 >> 2) & 7;
    const bool fast = (byte2 & 0x80) != 0;
    const uint8_t f6 = (byte2 >> 6) & 1;
    const uint8_t f5 = (byte2 >> 5) & 1;
    const uint8_t g = (byte3 >> 2) & 1;
    // A clear top bit or record mode 0 means a slow timebase. Just one row is possible then, and
    // the trigger address is ignored.
    if (!fast || recordMode == 0) {
        if (!combinedMatches(kCombinedSlow, Record::Either, f6, f5, g, divider))
            return std::nullopt;
        // The empty record length tells the caller to keep the one it has.
        return CombinedSettings{kCombinedSlow.firstTimebase, std::nullopt, 0};
    }
    if (recordMode != 1 && recordMode != 2) return std::nullopt;
    const bool longRecord = recordMode == 2;
    const Record record = longRecord ? Record::Long : Record::Short;
    constexpr uint32_t kTop = 524287;
    constexpr uint32_t kAtHundred = 0x7FFFE;
    uint32_t position = 100;
    if (triggerAddress != kAtHundred) {
        const double step = longRecord ? 5242.88 : 102.4;
        // The address counts back from the top of the 19-bit range. For a short record, 519167 is
        // 5120 below it, and 5120 / 102.4 gives 50 percent. Addresses further down than the record
        // reaches go negative and clamp to 0.
        position = clampPercent(100.0 - (static_cast<double>(kTop) - triggerAddress) / step);
    }
    for (const CombinedRow &row : kCombinedRows) {
        if (combinedMatches(row, record, f6, f5, g, divider)) {
            return CombinedSettings{row.firstTimebase, longRecord, position};
        }
    }
    return std::nullopt;
}

Timing resolveTiming(uint8_t timebase, ChannelInput input, bool longRecord, uint32_t position) {
    const RateRow &rate = rateRow(timebase);
    Timing timing;
    timing.timebase = timebase;
    timing.position = position;
    timing.slow = timebase >= kFirstSlowTimebase;
    // Interleaving needs a fast timebase, a one-channel rate in the table and a single active
    // channel.
    timing.interleaved = !timing.slow && rate.oneChannel > 0 && input != ChannelInput::Both;
    timing.digitised = input == ChannelInput::Ch2 ? Input::Ch2 : Input::Ch1;
    if (timing.slow) {
        // The slow timebases ignore the record length and have 256 pairs either way.
        timing.pairs = kSlowPairs;
        timing.length = kSlowPairs;
        timing.period = periodOf(rate.bothChannels);
    } else if (timing.interleaved) {
        timing.pairs = longRecord ? kLongPairs : kShortPairs;
        // Each pair gives two samples of the one channel. Timebase 5 with CH1 and a long record
        // streams 32768 pairs, which make 65536 samples 4 ns apart.
        timing.length = 2 * timing.pairs;
        timing.period = periodOf(rate.oneChannel);
    } else {
        timing.pairs = longRecord ? kLongPairs : kShortPairs;
        timing.length = timing.pairs;
        timing.period = periodOf(rate.bothChannels);
    }
    // Has to follow the branches, since the index is a share of the length they set.
    timing.triggerIndex = triggerIndexAt(position, timing.length);
    return timing;
}

}  // namespace scope::sim
