#pragma once
// Timebase, trigger, channel and record-length programming: the five
// single-setting commands and the combined trigger-and-sample-rate command.

#include <array>
#include <cstdint>
#include <optional>

#include "scope/records.h"

namespace scope::acquisition {

inline constexpr uint8_t kCommandCombinedTrigger = 0x01;
inline constexpr uint8_t kCommandChannelInput = 0x0B;
inline constexpr uint8_t kCommandTriggerInput = 0x0C;
inline constexpr uint8_t kCommandRamLength = 0x0D;
inline constexpr uint8_t kCommandSampleRate = 0x0E;
inline constexpr uint8_t kCommandTriggerLength = 0x0F;

using TriggerInputPacket = std::array<uint8_t, 8>;
using ChannelInputPacket = std::array<uint8_t, 4>;
using RamLengthPacket = std::array<uint8_t, 4>;
using SampleRatePacket = std::array<uint8_t, 10>;
using TriggerLengthPacket = std::array<uint8_t, 12>;
using CombinedPacket = std::array<uint8_t, 12>;

// The trailing arguments of the trigger-input command, passed through unchanged
// by the split trigger-and-sample-rate setting.
struct TriggerInputExtras {
    uint32_t flag7 = 0;   // bit 7 of byte 2; stands in for the source code above source 4
    uint32_t flag4 = 0;   // bit 4 of byte 2
    uint32_t bits56 = 0;  // bits 5 and 6 of byte 2
    uint32_t word = 0;    // bytes 4 to 7
};

// The arguments of the trigger-input command as they arrive; the packet takes
// the bits it needs.
struct TriggerInput {
    uint16_t source = 0;
    uint32_t filter = 0;
    uint32_t slope = 0;
    TriggerInputExtras extras;
};

// Pre- and post-trigger counts before they are cut to 19 bits.
struct TriggerLengthFields {
    int32_t pre = 0;
    int32_t post = 0;
};

// Trigger-source codes of the two trigger paths.
uint8_t triggerInputSourceCode(uint16_t source, uint32_t flag7);
std::optional<uint8_t> combinedSourceCode(uint16_t source);  // empty above source 4

TriggerInputPacket triggerInputPacket(const TriggerInput &input);
ChannelInputPacket channelInputPacket(uint16_t channelMode);
RamLengthPacket ramLengthPacket(uint16_t recordLength);
// Empty for a timebase above 37.
std::optional<SampleRatePacket> sampleRatePacket(const CaptureSetup &setup);
// Empty for a trigger position above 100.
std::optional<TriggerLengthFields> triggerLengthFields(uint16_t recordLength,
                                                       uint16_t triggerPosition);
// Empty for a timebase above 37 or a trigger position above 100.
std::optional<TriggerLengthPacket> triggerLengthPacket(uint16_t recordLength,
                                                       uint16_t triggerPosition, uint16_t timebase);
// The 19-bit trigger address of the combined packet; empty for a trigger
// position above 100 at a timebase up to 24.
std::optional<uint32_t> combinedTriggerAddress(uint32_t slope, const CaptureSetup &setup);
// Empty for a timebase above 37, a trigger source above 4, or a trigger
// position above 100 at a timebase up to 24.
std::optional<CombinedPacket> combinedPacket(uint32_t slope, const CaptureSetup &setup);

// The five packets of the split trigger-and-sample-rate setting, in the order
// they go out.
struct SplitSettingPackets {
    TriggerInputPacket triggerInput;
    ChannelInputPacket channelInput;
    RamLengthPacket ramLength;
    SampleRatePacket sampleRate;
    TriggerLengthPacket triggerLength;
};
// Empty when one of the five would refuse its settings: a timebase above 37
// or a trigger position above 100.
std::optional<SplitSettingPackets> splitSettingPackets(uint32_t slope, const CaptureSetup &setup,
                                                       uint32_t filter,
                                                       const TriggerInputExtras &extras);

// Each sends its packet in the command shape: 1 when the unit could be opened,
// whatever the write gave; 0 when it could not or the settings are out of range
// (nothing is sent then).
uint16_t setTriggerInput(uint16_t unit, const TriggerInput &input);
uint16_t setChannelInput(uint16_t unit, uint16_t channelMode);
uint16_t setRamLength(uint16_t unit, uint16_t recordLength);
uint16_t setSampleRate(uint16_t unit, const CaptureSetup &setup);
uint16_t setTriggerLength(uint16_t unit, uint16_t recordLength, uint16_t triggerPosition,
                          uint16_t timebase);
uint16_t setTriggerAndSampleRate(uint16_t unit, uint32_t slope, const CaptureSetup &setup);
// The five single-setting commands in order, none skipped when a unit cannot
// be opened or a write fails: then 1 whatever they gave. All five packets are
// built first, so settings that one of them refuses send nothing at all (no
// link-mode select either) and give 0.
uint16_t setTriggerAndSampleRateSplit(uint16_t unit, uint32_t slope, const CaptureSetup &setup,
                                      uint32_t filter, const TriggerInputExtras &extras);

}  // namespace scope::acquisition
