#pragma once
// The analog front end: input range steps, the relays behind them (remembered
// per unit so that a relay only switches when its state changes), the filter
// switches and the vertical offsets of both channels and the trigger level.

#include <array>
#include <cstdint>
#include <optional>

#include "common/instrument.h"
#include "scope/records.h"

namespace scope::acquisition {

// Command codes of the front-end packets.
inline constexpr uint8_t kCommandFilters = 0;
inline constexpr uint8_t kCommandRangeStep = 7;
inline constexpr uint8_t kCommandOffsets = 18;

inline constexpr uint16_t kVoltIndexCount = instrument::kVoltIndexCount;
inline constexpr uint16_t kRelayUnitCount = instrument::kUnitCount;  // each unit has relay states
inline constexpr std::size_t kRelaySlotCount = 8;  // slot 4 exists but is never used
inline constexpr uint32_t kRelayResend = 0xFFFFFFFF;
inline constexpr uint32_t kRelaySettleMs = 50;
inline constexpr uint8_t kRelayClosingByte = 0;

// One row per volt/div index: the range step sent with the range command and
// the relay bits the index sets for each channel (below 3: 0x41 / 0x22, 3 to 5:
// 0x01 / 0x02, 6 to 8: none).
struct VoltRange {
    uint8_t step;
    uint8_t ch1Relays;
    uint8_t ch2Relays;
};
inline constexpr std::array<VoltRange, kVoltIndexCount> kVoltRanges{{
    {0, 0x41, 0x22},
    {1, 0x41, 0x22},
    {2, 0x41, 0x22},
    {0, 0x01, 0x02},
    {1, 0x01, 0x02},
    {2, 0x01, 0x02},
    {0, 0x00, 0x00},
    {1, 0x00, 0x00},
    {2, 0x00, 0x00},
}};

inline constexpr uint8_t kRelayCh1Coupling = 0x08;  // CH1 coupling code not 1
inline constexpr uint8_t kRelayCh2Coupling = 0x80;  // CH2 coupling code not 1
inline constexpr uint8_t kRelayTriggerPath = 0x04;  // trigger source 3
inline constexpr uint16_t kTriggerPathSource = 3;

// The relays in the order they are written. Slot 4 has no relay. A change of
// the trigger-path relay alone needs no closing byte.
struct RelaySlot {
    uint8_t slot;
    uint8_t bit;
    uint8_t byteForOn;
    uint8_t byteForOff;
    bool needsClosingByte;
};
inline constexpr std::array<RelaySlot, 7> kRelaySlots{{
    {0, 0x01, 0xFE, 0x01, true},
    {1, 0x02, 0xFD, 0x02, true},
    {2, 0x04, 0xFB, 0x04, false},
    {3, 0x08, 0xF7, 0x08, true},
    {5, 0x20, 0xDF, 0x20, true},
    {6, 0x40, 0xBF, 0x40, true},
    {7, 0x80, 0x7F, 0x80, true},
}};

struct FrontEndSettings {
    uint16_t ch1Volt;
    uint16_t ch2Volt;
    uint16_t ch1Coupling;
    uint16_t ch2Coupling;
    uint16_t triggerSource;
};

// The eight relay states of one setting, one per bit. A volt/div index above 8
// sets no relay of its channel.
uint8_t relayStateByte(const FrontEndSettings &settings);

// Range-step command. The write's flag as 0 or 1; 0 when the unit cannot be
// opened or either index is above 8 (nothing is sent then).
uint16_t setRangeStep(uint16_t unit, uint16_t ch1Volt, uint16_t ch2Volt);

// One relay byte on its own handle, then the relay's settling pause. 1 when
// the unit could be opened, whatever the request gave; 0 without a pause
// otherwise.
uint32_t writeRelayByte(uint16_t unit, uint8_t byte);

// Writes the relays whose state differs from the unit's cache, storing each
// new state before its write. Always 1; a unit above 3 has no cache and gets
// nothing.
uint16_t updateRelays(uint16_t unit, const FrontEndSettings &settings);

// Marks every relay state of the unit to be sent again. Always 0xFFFFFFFF.
uint32_t initLevelRange(uint16_t unit);

// The cached relay states of a unit; empty for a unit above 3.
std::optional<std::array<uint32_t, kRelaySlotCount>> relayCache(uint16_t unit);

// Test-only: puts every unit's relay states back to their load-time value 0.
void resetRelayCacheForTesting();

// Filter command from bit 0 of each flag. 1 when the unit could be opened.
uint16_t setFilters(uint16_t unit, uint32_t ch1Filter, uint32_t ch2Filter, uint32_t triggerFilter);

// Where the level table keeps the offset pair of the trigger level, and which
// position field goes with it, by trigger source.
// The pair is loEntry (position 255) and the entry after it (position 0).
struct TriggerOffsetSource {
    uint32_t loEntry;
    uint16_t ChannelPositions::*position;
};
inline constexpr std::array<TriggerOffsetSource, 3> kTriggerOffsetSources{{
    {instrument::kCh1TriggerOffsetEntry, &ChannelPositions::ch1TriggerLevel},  // source 0
    {instrument::kCh2TriggerOffsetEntry, &ChannelPositions::ch2TriggerLevel},  // source 1
    {instrument::kAuxTriggerOffsetEntry, &ChannelPositions::auxTriggerLevel},  // any other
}};
// Entry first + 2k and first + 2k + 1 for volt/div index k.
inline constexpr uint32_t kCh1OffsetEntry = instrument::kCh1OffsetEntry;
inline constexpr uint32_t kCh2OffsetEntry = instrument::kCh2OffsetEntry;
inline constexpr double kPerPositionStep = 0.00392156862745098;

// The offset word for a pair of levels (lo at position 255, hi at position 0)
// and a position, truncated toward zero.
int32_t offsetWord(uint16_t lo, uint16_t hi, uint16_t position);

struct OffsetWords {
    int32_t ch1;
    int32_t ch2;
    int32_t trigger;
};
// Empty when either volt/div index is above 8: no level pair is defined then.
std::optional<OffsetWords> offsetWords(const ChannelPositions &positions, uint16_t ch1Volt,
                                       uint16_t ch2Volt, uint16_t triggerSource,
                                       const uint16_t *levels);

// Computes and sends the offsets; nothing is sent without positions, levels or
// a defined level pair. Always 1.
uint8_t setOffset(uint16_t unit, const ChannelPositions *positions, uint16_t ch1Volt,
                  uint16_t ch2Volt, uint16_t triggerSource, const uint16_t *levels);

}  // namespace scope::acquisition
