/*
 * Sends the instrument's capture commands and decodes its status answers. Plain commands go
 * through sendShortCommand and queries through shortQuery, both as a code byte followed by 0,
 * while setLogicData builds an eight-byte packet. The exports that reach the device hold a
 * DriverUse until they return. An absent result, meaning that the unit could not be opened, ends
 * up as a plain 0 at the C interface.
 */
#include "scopelink/acquisition/capture_control.h"

#include <array>

#include "common/bytes.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"

namespace scope::acquisition {
namespace {

std::optional<uint32_t> sendShortCommand(uint16_t unit, uint8_t code) {
    const std::array<uint8_t, 2> packet{code, 0};
    return link::sendCommand(unit, packet);
}

// The answer bytes each query uses: a shorter answer is a failed read.
constexpr uint32_t kCaptureStateBytes = 4;  // state, (ignored), trigger-address word
constexpr uint32_t kCalTrigStateBytes = 1;
constexpr uint32_t kFpgaVersionBytes = 2;

std::optional<link::QueryAnswer> shortQuery(uint16_t unit, uint8_t code, uint32_t usedBytes) {
    const std::array<uint8_t, 2> request{code, 0};
    return link::queryDevice(unit, request, usedBytes);
}

}  // namespace

uint16_t captureStart(uint16_t unit) {
    // Tests that the optional holds a value, not the value itself: a write flag of 0 still gives
    // 1, while triggerEnable and forceTrigger pass that flag on.
    return sendShortCommand(unit, kCommandCaptureStart) ? 1 : 0;
}

uint32_t triggerEnable(uint16_t unit) {
    return sendShortCommand(unit, kCommandTriggerEnable).value_or(0);
}

uint32_t forceTrigger(uint16_t unit) {
    return sendShortCommand(unit, kCommandForceTrigger).value_or(0);
}

uint16_t setLogicData(uint16_t unit, uint8_t value) {
    const std::array<uint8_t, 8> packet{kCommandLogicData, 0x0F, value, 0, 0, 0, 0, 0};
    // Unlike in captureStart, a write flag of 0 also gives 0.
    return link::sendCommand(unit, packet).value_or(0) ? 1 : 0;
}

std::optional<CaptureState> captureState(uint16_t unit) {
    const auto answer = shortQuery(unit, kCommandCaptureState, kCaptureStateBytes);
    if (!answer) return std::nullopt;
    // Bytes 2 and 3 hold the address low byte first: 0x34, 0x12 gives 0x1234.
    return CaptureState{answer->bytes[0], getLe16(answer->bytes, 2)};
}

uint32_t calTrigState(uint16_t unit) {
    const auto answer = shortQuery(unit, kCommandCalTrigState, kCalTrigStateBytes);
    return answer ? answer->bytes[0] : 0;
}

uint32_t fpgaVersion(uint16_t unit) {
    const auto answer = shortQuery(unit, kCommandFpgaVersion, kFpgaVersionBytes);
    if (!answer) return 0;
    // Byte 0 = 15 and byte 1 = 2 give 2015; the modulo matters from byte 1 = 66 on, where 66000
    // becomes 464.
    return (answer->bytes[1] * 1000u + answer->bytes[0]) % 65536u;
}

}  // namespace scope::acquisition

using scope::low16;
namespace acq = scope::acquisition;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL dsoCaptureStart(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return acq::captureStart(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL dsoTriggerEnabled(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return acq::triggerEnable(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL dsoForceTrigger(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return acq::forceTrigger(low16(unit));
}

SCOPE_API uint16_t SCOPE_CALL dsoGetCaptureState(uint32_t unit, uint32_t *address) {
    const scope::link::DriverUse driverInUse;
    const auto state = acq::captureState(low16(unit));
    // The caller's address is left untouched when the unit cannot be opened, and the 0 returned
    // then equals the state for no trigger yet.
    if (!state) return 0;
    if (address) *address = state->triggerAddress;
    return state->state;
}

// A fixed answer: scopekit chooses the split trigger commands on it.
SCOPE_API uint16_t SCOPE_CALL dsoGetLogicData(uint32_t) { return 1; }

SCOPE_API uint16_t SCOPE_CALL dsoSetLogicData(uint32_t unit, uint32_t value) {
    const scope::link::DriverUse driverInUse;
    // Only the low byte is sent: 256 goes out as 0.
    return acq::setLogicData(low16(unit), static_cast<uint8_t>(value));
}

SCOPE_API uint32_t SCOPE_CALL dsoGetCalTrigState(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return acq::calTrigState(low16(unit));
}

SCOPE_API uint32_t SCOPE_CALL dsoGetFPGAVersion(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return acq::fpgaVersion(low16(unit));
}
}
