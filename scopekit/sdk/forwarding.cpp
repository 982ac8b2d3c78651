/*
 * Backs the sd exports: calls that need work before or after the device call go through the
 * functions here, the others straight to the binding. Reading a level table also refreshes the
 * unit's gains in channelGain, which unitGain hands out, so a unit's gains stay 1.0 until its
 * table has been read once. The trigger setup lends scopelink a translated record length just for
 * the duration of the call. Each export narrows its unit with low16 first.
 */
#include "scopekit/sdk/forwarding.h"

#include <array>
#include <span>

#include "common/bytes.h"
#include "scope/scopekit.h"
#include "scopekit/sdk/binding.h"

namespace scope::sdk {
namespace {

ChannelGainTable channelGain;

// Level-table entries are stored high byte first, one byte per word.
uint16_t levelEntry(std::span<const uint16_t> bytes, uint32_t i) {
    // Entry i sits in words 2i and 2i + 1: words 1 and 44 give 1 * 256 + 44 = 300.
    return static_cast<uint16_t>(bytes[2 * i] * 256u + bytes[2 * i + 1]);
}

float gainFromLevel(uint16_t level) { return static_cast<float>(level * instrument::kGainUnit); }

}  // namespace

float unitGain(uint16_t unit, Channel channel) {
    if (unit >= instrument::kUnitCount) return 1.0f;
    return channel == Channel::Ch1 ? channelGain.ch1[unit] : channelGain.ch2[unit];
}

uint16_t getChannelLevel(uint16_t unit, uint16_t *levels, uint32_t count) {
    // The lower bound keeps both gain entries inside the part that was read, and the upper one
    // keeps 2 * count within the local array. The unit is checked here because it indexes
    // channelGain below.
    if (unit >= instrument::kUnitCount || !levels || count < kMinLevelCount ||
        count > kMaxLevelCount)
        return 0;
    std::array<uint16_t, 2 * kMaxLevelCount> bytes{};
    // Two words are requested per entry. Reading into the local array leaves the caller's levels
    // and the stored gains as they were when the read fails.
    if (!device::channelLevel(unit, bytes.data(), 2 * count)) return 0;
    for (uint32_t i = 0; i < count; ++i) levels[i] = levelEntry(bytes, i);
    channelGain.ch1[unit] = gainFromLevel(levels[instrument::kCh1GainEntry]);
    channelGain.ch2[unit] = gainFromLevel(levels[instrument::kCh2GainEntry]);
    return 1;
}

uint16_t setTriggerAndSampleRate(uint16_t unit, uint32_t slope, CaptureSetup *setup,
                                 uint32_t triggerFilter) {
    if (!setup) return 0;
    // Must stay a named object: it holds the translated code until the function returns, and both
    // return statements finish their device call before the destructor restores the caller's
    // value.
    const DeviceRecordLength deviceCode(*setup);
    // Only a logic-data answer of exactly 1 selects the split commands.
    if (device::logicData(unit) == 1)
        return device::setTriggerAndSampleRateNew(unit, slope, setup, triggerFilter, 0, 0, 0, 2);
    return device::setTriggerAndSampleRate(unit, slope, setup);
}

uint16_t setFilt(uint16_t unit, const TriggerSettings *settings) {
    if (!settings) return 0;
    return device::setFilt(unit, settings->ch1Filter, settings->ch2Filter, settings->triggerFilter);
}

}  // namespace scope::sdk

using scope::low16;
namespace sdk = scope::sdk;
namespace device = scope::sdk::device;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdSearchDevice(uint32_t unit) {
    return device::searchDevice(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL sdInitLevelRange(uint32_t unit) {
    return device::initLevelRange(low16(unit));
}

SCOPE_API uint16_t SCOPE_CALL sdGetChannelLevel(uint32_t unit, uint16_t *levels, uint32_t count) {
    // The count is narrowed before getChannelLevel tests its range, so the test sees the narrowed
    // value.
    return sdk::getChannelLevel(low16(unit), levels, low16(count));
}

SCOPE_API uint16_t SCOPE_CALL sdSetTriggerAndSampleRate(uint32_t unit, uint32_t slope,
                                                        CaptureSetup *setup,
                                                        uint32_t triggerFilter) {
    return sdk::setTriggerAndSampleRate(low16(unit), slope, setup, triggerFilter);
}

SCOPE_API uint16_t SCOPE_CALL sdSetVoltageAndCoupling(uint32_t unit, uint32_t ch1Volt,
                                                      uint32_t ch2Volt, uint32_t ch1Coupling,
                                                      uint32_t ch2Coupling,
                                                      uint32_t triggerSource) {
    return device::setVoltageAndCoupling(low16(unit), ch1Volt, ch2Volt, ch1Coupling, ch2Coupling,
                                         triggerSource);
}

SCOPE_API uint16_t SCOPE_CALL sdSetFilt(uint32_t unit, const TriggerSettings *settings) {
    return sdk::setFilt(low16(unit), settings);
}

SCOPE_API uint16_t SCOPE_CALL sdSetOffset(uint32_t unit, const ChannelPositions *positions,
                                          uint32_t ch1Volt, uint32_t ch2Volt,
                                          uint32_t triggerSource, const uint16_t *levels) {
    return device::setOffset(low16(unit), positions, ch1Volt, ch2Volt, triggerSource, levels);
}

SCOPE_API uint16_t SCOPE_CALL sdCaptureStart(uint32_t unit) {
    return device::captureStart(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL sdForceTrigger(uint32_t unit) {
    return device::forceTrigger(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL sdTriggerEnabled(uint32_t unit) {
    return device::triggerEnabled(low16(unit));
}
}
