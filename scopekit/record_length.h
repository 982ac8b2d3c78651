#pragma once
// CaptureSetup.recordLength on the two sides of scopekit: the application's
// code, which the display reads, and scopelink's, which the SDK hands on.
// Both display/ and sdk/ include this; it includes only what is below them.

#include <cstdint>

#include "scope/records.h"

namespace scope::record_length {

// The application's code for the short record; every other value is long.
inline constexpr uint16_t kShortRecordCode = SCOPE_RECORD_SHORT;
// scopelink's codes for the two records.
inline constexpr uint16_t kDeviceShortRecord = SCOPE_LINK_RECORD_SHORT;
inline constexpr uint16_t kDeviceLongRecord = SCOPE_RECORD_LONG;

// Whether the application's setup asks for the short record.
inline bool isShortRecord(const CaptureSetup &setup) {
    return setup.recordLength == kShortRecordCode;
}

}  // namespace scope::record_length
