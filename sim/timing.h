#pragma once
// What the timebase and trigger packets tell the instrument about the record:
// sample rate, record length, channel input and trigger position.

#include <cstdint>
#include <optional>

#include "sim/signal.h"

namespace scope::sim {

inline constexpr uint32_t kShortPairs = 10240;
inline constexpr uint32_t kLongPairs = 32768;
inline constexpr uint32_t kSlowPairs = 256;
inline constexpr uint8_t kFirstSlowTimebase = 25;

enum class ChannelInput : uint8_t { Ch1 = 0, Ch2 = 1, Both = 2 };

// The fields of a sample-rate packet (command 0x0E) and whether link mode 4
// followed it, as the slow timebases do.
struct SampleRateFields {
    uint8_t flags = 0x05;
    int16_t p = 0;
    int16_t q = 0;
    bool slow = false;
};

// The trigger-length packet's fields (command 0x0F).
struct TriggerLengthFields {
    uint32_t preTrigger = 32766;
    uint32_t postTrigger = 22526;
};

// The timebase a sample-rate packet stands for (0 for 0 to 9, 26 for 26 to
// 37); empty when no row matches.
std::optional<uint8_t> timebaseFromSampleRate(const SampleRateFields &fields, bool longRecord,
                                              ChannelInput input);

// Trigger position in percent from the trigger-length fields.
uint32_t positionFromTriggerLength(const TriggerLengthFields &fields, bool longRecord);

// The combined packet (command 0x01) decoded.
struct CombinedSettings {
    uint8_t timebase;
    std::optional<bool> longRecord;  // empty for the slow rows
    uint32_t position;
};
std::optional<CombinedSettings> decodeCombined(uint8_t byte2, uint8_t byte3, int16_t divider,
                                               uint32_t triggerAddress);

// The record's time grid: `length` samples `period` apart, the trigger
// sample at `triggerIndex`.
struct Timing {
    uint8_t timebase = 0;
    bool interleaved = false;  // one channel on both converters
    bool slow = false;
    Input digitised = Input::Ch1;   // the interleaved channel
    uint32_t pairs = kShortPairs;   // pairs streamed after command 5
    uint32_t length = kShortPairs;  // samples of the grid
    Nanoseconds period = 8;
    uint32_t triggerIndex = 0;
    uint32_t position = 0;

    Nanoseconds before() const { return static_cast<Nanoseconds>(triggerIndex) * period; }
    Nanoseconds after() const {
        return static_cast<Nanoseconds>(length - 1 - triggerIndex) * period;
    }
    double sampleRate() const { return 1e9 / static_cast<double>(period); }
};

Timing resolveTiming(uint8_t timebase, ChannelInput input, bool longRecord, uint32_t position);

}  // namespace scope::sim
