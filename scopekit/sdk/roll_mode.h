#pragma once
// Roll mode: one calibrated sample per channel appended to a scrolling
// buffer each time a step time has passed.

#include <cstdint>

#include "common/instrument.h"
#include "scope/records.h"

namespace scope::sdk {

inline constexpr uint32_t kRollBufferLength = instrument::kRollValues;
inline constexpr double kStepPerInterval = 0.02;  // a step is due every fiftieth of an interval

struct RollRequest {
    uint16_t unit;
    CaptureSetup *setup;
    const ChannelPositions *positions;
    RollTiming *timing;
    uint16_t *ch1;
    uint16_t *ch2;
    uint16_t *ch1Roll;
    uint16_t *ch2Roll;
    bool ch1Grounded;
    bool ch2Grounded;
};

// Always 1. A request with a null record or buffer does nothing.
uint16_t getScrollData(const RollRequest &request);

}  // namespace scope::sdk
