#pragma once
// The instrument's physical facts, in one place for both libraries and the
// display code: units, record lengths, the sample scale, timebase thresholds
// and sample rates, input ranges and the layout of the channel level table.
// The facts a caller of the libraries needs are the public constants of
// scope/records.h; this header gives them their C++ types and adds what only
// the libraries use. Wire encodings (packets, clock values) stay with the
// code that builds them. The simulator deliberately keeps its own model of
// these facts, so that a wrong table here or in scopelink shows up as a
// failing test.

#include <array>
#include <cstdint>
#include <optional>

#include "scope/records.h"

namespace scope::instrument {

// ---------------------------------------------------------------- units

inline constexpr uint16_t kUnitCount = SCOPE_UNIT_COUNT;  // unit indexes 0 to 3
inline constexpr uint32_t kChannelCount = SCOPE_CHANNEL_COUNT;

// ---------------------------------------------------------------- records

inline constexpr uint32_t kShortRecordSamples = SCOPE_SHORT_RECORD_SAMPLES;
inline constexpr uint32_t kLongRecordSamples = SCOPE_LONG_RECORD_SAMPLES;
// The slow timebases read this many samples per channel, whatever the record.
inline constexpr uint32_t kSlowReadoutSamples = SCOPE_SLOW_READOUT_SAMPLES;
// A buffer that the ground line fills: a long record and a margin.
inline constexpr uint32_t kGroundLineEntries = SCOPE_GROUND_LINE_ENTRIES;
inline constexpr uint32_t kTraceValues = SCOPE_TRACE_VALUES;  // one screen width of trace
inline constexpr uint32_t kRollValues = SCOPE_ROLL_VALUES;    // a roll buffer

// ---------------------------------------------------------------- sample scale

// Samples are 0 to 255 with 255 at the top of the screen. The screen has 10
// divisions across and 8 down; after the readout's vertical expansion a
// division is 32 sample counts.
inline constexpr int kSampleMin = SCOPE_SAMPLE_MIN;
inline constexpr int kSampleMax = SCOPE_SAMPLE_MAX;
inline constexpr uint32_t kDivisionsAcross = SCOPE_DIVISIONS_ACROSS;
inline constexpr uint32_t kDivisionsDown = SCOPE_DIVISIONS_DOWN;
inline constexpr double kCountsPerDivision = SCOPE_COUNTS_PER_DIVISION;

// ---------------------------------------------------------------- timebases

inline constexpr uint16_t kTimebaseCount = SCOPE_TIMEBASE_COUNT;  // indexes 0 to 37, 0 the fastest
inline constexpr uint16_t kLastTimebase = kTimebaseCount - 1;
// 0 to 9 share one sampling clock; the display zooms into the record.
inline constexpr uint16_t kLastZoomTimebase = SCOPE_LAST_ZOOM_TIMEBASE;
// Up to here one channel alone is digitised by both converters in turn.
inline constexpr uint16_t kLastInterleavedTimebase = 10;
// Up to here a whole record is read; above are the slow timebases.
inline constexpr uint16_t kFirstSlowTimebase = SCOPE_FIRST_SLOW_TIMEBASE;
inline constexpr uint16_t kLastFullRecordTimebase = kFirstSlowTimebase - 1;

inline constexpr uint16_t kLastTriggerPosition = SCOPE_LAST_TRIGGER_POSITION;  // per cent

// Samples per second per channel, by timebase 0 to 24: with both channels
// digitised, and with one channel alone (interleaved where it differs). The
// host is not told the rate of the slow timebases.
struct SampleRate {
    double bothChannels;
    double oneChannel;
    friend constexpr bool operator==(const SampleRate &, const SampleRate &) = default;
};
inline constexpr std::array<SampleRate, kLastFullRecordTimebase + 1> kSampleRates{
    SCOPE_SAMPLE_RATES};

// Empty for the slow timebases and for indexes above 37.
inline std::optional<double> sampleRate(uint16_t timebase, bool bothChannels) {
    if (timebase >= kSampleRates.size()) return std::nullopt;
    const SampleRate &rate = kSampleRates[timebase];
    return bothChannels ? rate.bothChannels : rate.oneChannel;
}

// ---------------------------------------------------------------- input ranges

inline constexpr uint16_t kVoltIndexCount = SCOPE_VOLT_INDEX_COUNT;  // 0 the most sensitive
inline constexpr std::array<double, kVoltIndexCount> kVoltsPerDivision SCOPE_VOLTS_PER_DIVISION;

// ---------------------------------------------------------------- level table

// 16-bit entries, stored high byte first in the instrument's memory.
inline constexpr uint32_t kLevelEntries = SCOPE_LEVEL_ENTRIES;
// Offset levels: entry first + 2k at position 255 and first + 2k + 1 at
// position 0, for volt/div index k.
inline constexpr uint32_t kCh1OffsetEntry = 0;
inline constexpr uint32_t kCh2OffsetEntry = 18;
// Trigger level offset pairs by trigger source: 0, 1, any other.
inline constexpr uint32_t kCh1TriggerOffsetEntry = 36;
inline constexpr uint32_t kCh2TriggerOffsetEntry = 38;
inline constexpr uint32_t kAuxTriggerOffsetEntry = 42;
// Channel gains in units of 0.0001 (10000 = gain 1.0).
inline constexpr uint32_t kCh1GainEntry = SCOPE_CH1_GAIN_ENTRY;
inline constexpr uint32_t kCh2GainEntry = SCOPE_CH2_GAIN_ENTRY;
inline constexpr double kGainUnit = SCOPE_GAIN_UNIT;

}  // namespace scope::instrument
