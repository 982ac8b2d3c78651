#pragma once
// The analog front end as the wire programs it: range steps, relays, offset
// words, filters; and the converter that turns volts into raw samples.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace scope::sim {

inline constexpr int kChannels = 2;
inline constexpr uint8_t kRangeStepBase = 0x30;

// The simulator's own copy of the front end's facts, kept apart from
// common/instrument.h and scopelink on purpose (see unit.cpp).

// Volts per division for the volt/div indexes 0 to 8.
inline constexpr std::array<double, 9> kVoltsPerDivision{0.01, 0.02, 0.05, 0.1, 0.2,
                                                         0.5,  1.0,  2.0,  5.0};

// Relay slots, one bit each in a relay byte.
enum RelaySlot : uint8_t {
    kCh1Below6 = 0,
    kCh2Below6 = 1,
    kTriggerPath = 2,
    kCh1Ac = 3,
    kUnused = 4,
    kCh2Below3 = 5,
    kCh1Below3 = 6,
    kCh2Ac = 7,
};

struct RelayWrite {
    enum class Kind { Slot, Closing } kind;
    uint8_t slot = 0;
    uint8_t state = 0;
};

// A byte with only the slot's bit set switches it off, 0xFF with only that
// bit cleared switches it on, 0 closes a sequence; anything else is not a
// relay byte.
std::optional<RelayWrite> decodeRelayByte(uint8_t byte);

// Level table entries (indexes into the 44) that position a channel or the
// trigger: the level at position 255 and the level at position 0.
struct LevelPair {
    std::size_t atBottom;
    std::size_t atTop;
};
LevelPair channelLevelPair(int channel, int voltIndex);
LevelPair triggerLevelPair(int source);  // source as read from the wire: 0, 1, 3 or 4

// The position that an offset word stands for, with the pair's levels from
// the table (falling back to the factory pair when the two are equal).
double positionFromWord(uint16_t word, std::span<const uint16_t> table,
                        std::span<const uint16_t> factory, LevelPair pair);

// `value` held to the converter's 0..255 in double (NaN at 0), so that no
// value from a signal or the wire, however far out, reaches an integer
// conversion unclipped.
double clampToConverter(double value);

// The raw converter sample whose expansion about `expansionCentre` (x64/60)
// comes closest to the displayed value `display`, clipped to 0..255.
uint8_t rawSample(double display, int expansionCentre);

struct FrontEnd {
    std::array<uint8_t, 8> relays{};
    uint8_t rangeSteps = kRangeStepBase;  // byte 2 of the range-step command
    uint8_t filterBits = 0;
    std::optional<std::array<uint16_t, 3>> offsetWords;  // CH1, CH2, trigger

    int voltIndex(int channel) const;
    bool acCoupled(int channel) const;
    bool triggerPathRelay() const { return relays[kTriggerPath] != 0; }
};

}  // namespace scope::sim
