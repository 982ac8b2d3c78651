/*
 * Sets the range steps, relays, filters and offsets of the input channels and the trigger. Most
 * settings travel as eight-byte packets built by settingPacket, while relays take single bytes
 * through a vendor request. relayStatesByUnit remembers each relay's last state so that
 * updateRelays writes just the changes; initLevelRange marks a unit's entries so that the next
 * update writes them again. Offsets are worked out from the caller's level table and use no stored
 * state.
 */
#include "scopelink/acquisition/front_end.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "common/bytes.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"
#include "scopelink/link/driver_seam.h"

namespace scope::acquisition {
namespace {

using RelayStates = std::array<uint32_t, kRelaySlotCount>;

// The states last written to each unit's relays; all 0 at load.
std::array<RelayStates, kRelayUnitCount> relayStatesByUnit{};

using SettingPacket = std::array<uint8_t, 8>;

// The payload may have at most six bytes, since the loop does not check for the packet's end;
// bytes it does not fill stay 0.
SettingPacket settingPacket(uint8_t code, std::initializer_list<uint8_t> payload) {
    SettingPacket packet{code, 0x0F};
    std::size_t at = 2;
    for (uint8_t byte : payload) packet[at++] = byte;
    return packet;
}

bool isVoltIndex(uint16_t index) { return index < kVoltIndexCount; }

// An index outside the table adds no relay bits, so the other channel's bits and the coupling bits
// still take effect.
uint8_t relayBits(uint16_t voltIndex, uint8_t VoltRange::*channel) {
    return isVoltIndex(voltIndex) ? kVoltRanges[voltIndex].*channel : 0;
}

uint8_t stateOf(uint8_t stateByte, const RelaySlot &relay) {
    return (stateByte & relay.bit) ? 1 : 0;
}

uint32_t bit0(uint32_t flag) { return flag & 1u; }

}  // namespace

uint8_t relayStateByte(const FrontEndSettings &settings) {
    uint8_t states = relayBits(settings.ch1Volt, &VoltRange::ch1Relays) |
                     relayBits(settings.ch2Volt, &VoltRange::ch2Relays);
    if (settings.ch1Coupling != 1) states |= kRelayCh1Coupling;
    if (settings.ch2Coupling != 1) states |= kRelayCh2Coupling;
    if (settings.triggerSource == kTriggerPathSource) states |= kRelayTriggerPath;
    return states;
}

uint16_t setRangeStep(uint16_t unit, uint16_t ch1Volt, uint16_t ch2Volt) {
    if (!isVoltIndex(ch1Volt) || !isVoltIndex(ch2Volt)) return 0;
    // Channel 1's step sits in bits 0 and 1, channel 2's in bits 2 and 3: steps 1 and 2 give 0x30
    // | 8 | 1 = 0x39. A step above 3 would spill into higher bits.
    const uint8_t steps =
        static_cast<uint8_t>(0x30 | (kVoltRanges[ch2Volt].step << 2) | kVoltRanges[ch1Volt].step);
    return link::sendCommand(unit, settingPacket(kCommandRangeStep, {steps})).value_or(0) ? 1 : 0;
}

uint32_t writeRelayByte(uint16_t unit, uint8_t byte) {
    // opened says only that the device could be opened; the result of the request itself is
    // dropped.
    const bool opened = link::withDevice(unit, [&](link::Handle handle) {
                            return link::vendorRequest(handle, link::kRequestRelay, 0,
                                                       link::Direction::HostToDevice, &byte, 1);
                        }).has_value();
    if (!opened) return 0;
    link::pause(kRelaySettleMs);
    return 1;
}

uint16_t updateRelays(uint16_t unit, const FrontEndSettings &settings) {
    if (unit >= kRelayUnitCount) return 1;
    RelayStates &cached = relayStatesByUnit[unit];
    const uint8_t states = relayStateByte(settings);
    bool needsClosingByte = false;
    for (const RelaySlot &relay : kRelaySlots) {
        const uint8_t state = stateOf(states, relay);
        if (cached[relay.slot] == state) continue;
        cached[relay.slot] = state;
        writeRelayByte(unit, state ? relay.byteForOn : relay.byteForOff);
        // Comes on top of the pause inside writeRelayByte, so a relay on an opened unit gets the
        // settling time twice.
        link::pause(kRelaySettleMs);
        // Once set it stays set, so the closing byte goes out a single time, after the last relay.
        needsClosingByte = needsClosingByte || relay.needsClosingByte;
    }
    if (needsClosingByte) writeRelayByte(unit, kRelayClosingByte);
    return 1;
}

uint32_t initLevelRange(uint16_t unit) {
    // stateOf yields just 0 or 1, so kRelayResend has to be neither for each relay to count as
    // changed in the next updateRelays. Nothing is sent here.
    if (unit < kRelayUnitCount) relayStatesByUnit[unit].fill(kRelayResend);
    return kRelayResend;
}

std::optional<RelayStates> relayCache(uint16_t unit) {
    if (unit >= kRelayUnitCount) return std::nullopt;
    return relayStatesByUnit[unit];
}

void resetRelayCacheForTesting() {
    for (RelayStates &states : relayStatesByUnit) states.fill(0);
}

uint16_t setFilters(uint16_t unit, uint32_t ch1Filter, uint32_t ch2Filter, uint32_t triggerFilter) {
    // Only bit 0 of each argument counts: 1, 0, 1 gives 5, and a filter value of 2 counts as off.
    const uint8_t bits =
        static_cast<uint8_t>(bit0(ch1Filter) | bit0(ch2Filter) << 1 | bit0(triggerFilter) << 2);
    return link::sendCommand(unit, settingPacket(kCommandFilters, {bits})) ? 1 : 0;
}

int32_t offsetWord(uint16_t lo, uint16_t hi, uint16_t position) {
    // The product is a 32-bit one: positions beyond the scale wrap rather than
    // overflow.
    const int64_t wide = int64_t{255 - position} * (int32_t{hi} - int32_t{lo});
    // Going through uint32_t keeps the low 32 bits: position 65535 with lo 0 and hi 65535 gives
    // -4278124800, which becomes 16842496.
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(wide));
    // Interpolates from lo at position 255, where the product is 0, towards hi as the position
    // falls. With lo 1000, position 255 gives 1000 * 16 = 16000.
    const double level = static_cast<double>(product) * kPerPositionStep + lo;
    return static_cast<int32_t>(std::trunc(level * 16.0));
}

std::optional<OffsetWords> offsetWords(const ChannelPositions &positions, uint16_t ch1Volt,
                                       uint16_t ch2Volt, uint16_t triggerSource,
                                       const uint16_t *levels) {
    // Checked first because the indexes select where levels is read. The table's length is not
    // known here, so the caller's table must cover the selected pairs.
    if (!isVoltIndex(ch1Volt) || !isVoltIndex(ch2Volt)) return std::nullopt;
    // The level at position 255 and, in the next entry, the level at position 0.
    const auto wordFor = [&](std::size_t loEntry, uint16_t position) {
        return offsetWord(levels[loEntry], levels[loEntry + 1], position);
    };
    // Each volt index owns two neighbouring entries: index 3 reads kCh1OffsetEntry + 6 and + 7.
    const std::size_t ch1Entry = kCh1OffsetEntry + 2u * ch1Volt;
    const std::size_t ch2Entry = kCh2OffsetEntry + 2u * ch2Volt;
    // A trigger source past the table's end uses its last row.
    const TriggerOffsetSource &trigger = kTriggerOffsetSources[std::min<std::size_t>(
        triggerSource, kTriggerOffsetSources.size() - 1)];
    return OffsetWords{
        wordFor(ch1Entry, positions.ch1Position),
        wordFor(ch2Entry, positions.ch2Position),
        wordFor(trigger.loEntry, positions.*trigger.position),
    };
}

uint8_t setOffset(uint16_t unit, const ChannelPositions *positions, uint16_t ch1Volt,
                  uint16_t ch2Volt, uint16_t triggerSource, const uint16_t *levels) {
    // Every path returns 1, so the result does not tell whether offsets were sent.
    if (!positions || !levels) return 1;
    const auto words = offsetWords(*positions, ch1Volt, ch2Volt, triggerSource, levels);
    if (!words) return 1;
    SettingPacket packet = settingPacket(kCommandOffsets, {});
    // The words take bytes 2 to 7, low byte first: 16000 = 0x3E80 is stored as 0x80, 0x3E. A
    // negative word goes out as the low half of its two's complement.
    putLe16(packet, 2, static_cast<uint32_t>(words->ch1));
    putLe16(packet, 4, static_cast<uint32_t>(words->ch2));
    putLe16(packet, 6, static_cast<uint32_t>(words->trigger));
    link::sendCommand(unit, packet);
    return 1;
}

}  // namespace scope::acquisition

using scope::low16;
namespace acq = scope::acquisition;

namespace {

acq::FrontEndSettings frontEndSettings(uint32_t ch1Volt, uint32_t ch2Volt, uint32_t ch1Coupling,
                                       uint32_t ch2Coupling, uint32_t triggerSource) {
    return {low16(ch1Volt), low16(ch2Volt), low16(ch1Coupling), low16(ch2Coupling),
            low16(triggerSource)};
}

}  // namespace

extern "C" {

SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCouplingFirst(uint32_t unit, uint32_t ch1Volt,
                                                            uint32_t ch2Volt, uint32_t, uint32_t) {
    const scope::link::DriverUse driverInUse;
    return acq::setRangeStep(low16(unit), low16(ch1Volt), low16(ch2Volt));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCouplingSecond(uint32_t unit, uint32_t ch1Volt,
                                                             uint32_t ch2Volt, uint32_t ch1Coupling,
                                                             uint32_t ch2Coupling,
                                                             uint32_t triggerSource) {
    const scope::link::DriverUse driverInUse;
    return acq::updateRelays(
        low16(unit), frontEndSettings(ch1Volt, ch2Volt, ch1Coupling, ch2Coupling, triggerSource));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCoupling(uint32_t unit, uint32_t ch1Volt,
                                                       uint32_t ch2Volt, uint32_t ch1Coupling,
                                                       uint32_t ch2Coupling,
                                                       uint32_t triggerSource) {
    const scope::link::DriverUse driverInUse;
    const auto settings =
        frontEndSettings(ch1Volt, ch2Volt, ch1Coupling, ch2Coupling, triggerSource);
    // An out-of-range volt index suppresses this command, but the relays are still updated.
    acq::setRangeStep(low16(unit), settings.ch1Volt, settings.ch2Volt);
    return acq::updateRelays(low16(unit), settings);
}

SCOPE_API uint32_t SCOPE_CALL InitLevelRange(uint32_t unit) {
    return acq::initLevelRange(low16(unit));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetFilt(uint32_t unit, uint32_t ch1Filter, uint32_t ch2Filter,
                                         uint32_t triggerFilter) {
    const scope::link::DriverUse driverInUse;
    return acq::setFilters(low16(unit), ch1Filter, ch2Filter, triggerFilter);
}

SCOPE_API uint8_t SCOPE_CALL dsoSetOffset(uint32_t unit, const ChannelPositions *positions,
                                          uint32_t ch1Volt, uint32_t ch2Volt,
                                          uint32_t triggerSource, const uint16_t *levels) {
    const scope::link::DriverUse driverInUse;
    return acq::setOffset(low16(unit), positions, low16(ch1Volt), low16(ch2Volt),
                          low16(triggerSource), levels);
}
}
