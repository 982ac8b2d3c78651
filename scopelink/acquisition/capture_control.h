#pragma once
// Starting, triggering and polling a capture, and two status values of the
// instrument.

#include <cstdint>
#include <optional>

namespace scope::acquisition {

// Command codes of the two-byte capture commands.
inline constexpr uint8_t kCommandForceTrigger = 2;
inline constexpr uint8_t kCommandCaptureStart = 3;
inline constexpr uint8_t kCommandTriggerEnable = 4;
inline constexpr uint8_t kCommandCaptureState = 6;
inline constexpr uint8_t kCommandLogicData = 8;
inline constexpr uint8_t kCommandCalTrigState = 19;
inline constexpr uint8_t kCommandFpgaVersion = 20;

// 1 when the unit could be opened, whatever the write gave.
uint16_t captureStart(uint16_t unit);
// The write's flag; 0 when the unit cannot be opened.
uint32_t triggerEnable(uint16_t unit);
uint32_t forceTrigger(uint16_t unit);
uint16_t setLogicData(uint16_t unit, uint8_t value);

struct CaptureState {
    uint16_t state;           // 0 no trigger yet, 1 filling, anything else complete
    uint16_t triggerAddress;  // Gray-coded, as the instrument reports it
};
// Empty when the unit cannot be opened; a read that fails or answers fewer
// bytes than the query uses gives zeros.
std::optional<CaptureState> captureState(uint16_t unit);
uint32_t calTrigState(uint16_t unit);  // 0 when the unit cannot be opened
uint32_t fpgaVersion(uint16_t unit);   // byte 1 x 1000 + byte 0, modulo 65536

}  // namespace scope::acquisition
