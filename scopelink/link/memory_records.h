#pragma once
// Records in the instrument's non-volatile memory: the channel level table,
// the device address (also called device ID), two calibration bytes, and the
// flash image. All use the memory-record shape: open, vendor requests, close.
// A read request counts as failed unless every byte it asks for arrives.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "scope/records.h"

namespace scope::link {

inline constexpr uint16_t kAddressLevelTable = 8;
inline constexpr uint16_t kAddressDevice = 10;
inline constexpr uint16_t kAddressCalibration = 96;
inline constexpr uint16_t kFlashRequestValue = 0x1E00;

// The level-table operations stage their bytes here: at most this many move in one call.
inline constexpr uint32_t kLevelStagingSize = SCOPE_LEVEL_RECORD_SIZE;
inline constexpr uint32_t kFlashImageSize = SCOPE_FLASH_SIZE;
inline constexpr uint32_t kFlashChunkSize = 64;
inline constexpr uint32_t kFlashChunkCount = kFlashImageSize / kFlashChunkSize;

// Reads count bytes from the level table, one byte per word. 0 (nothing sent,
// nothing written) when the unit cannot be opened, count exceeds the staging
// buffer or words is null; the request's flag otherwise. A failed read leaves
// the words as they were.
uint16_t getChannelLevel(uint16_t unit, uint16_t *words, uint32_t count);
// Writes the low byte of each of count words; results as getChannelLevel.
uint16_t setChannelLevel(uint16_t unit, const uint16_t *words, uint32_t count);

struct CalibrationBytes {
    uint8_t first;
    uint8_t second;
};
std::optional<CalibrationBytes> readCalibration(uint16_t unit);  // empty on any failure
uint16_t writeCalibration(uint16_t unit, CalibrationBytes bytes);

std::optional<uint8_t> readDeviceAddress(uint16_t unit);  // empty on any failure
// The request's flag; 0 when the unit cannot be opened.
uint32_t writeDeviceAddress(uint16_t unit, uint8_t address);

// The flag of the last of the 8192 chunk requests; 0 when the unit cannot be opened.
uint32_t writeFlash(uint16_t unit, const uint8_t *image);
// 1 when the unit could be opened, whatever the chunk requests gave. A chunk
// that fails or arrives short leaves its 64 bytes of the buffer untouched.
uint32_t readFlash(uint16_t unit, uint8_t *buffer);

}  // namespace scope::link
