#pragma once
// The acquisition step an application polls, the calibrated read it shares
// with roll mode and autoset, and the pause after a restart.

#include <cstdint>
#include <optional>

#include "scope/records.h"

namespace scope::sdk {

// Reads the finished capture with dsoGetChannelData, then scales each channel
// that the read filled by its unit's gain about the trace's reference level
// 255 - position, clamps both buffers to 0..255 and copies entry 1 into
// entry 0. When the read fails (status 0) both buffers are left exactly as
// they were. The caller's recordLength is translated for the read and put
// back on every path. Returns the readout's status. Both buffers must hold
// the record.
uint16_t readCalibratedData(uint16_t unit, uint16_t *ch1, uint16_t *ch2, CaptureSetup &setup,
                            const ChannelPositions &positions, uint32_t triggerAddress,
                            uint16_t ch1Cal, uint16_t ch2Cal);

struct CalibrationBytes {
    uint16_t ch1 = 0;
    uint16_t ch2 = 0;
};
// The unit's two calibration bytes; an unwritten byte (255) counts as 0.
CalibrationBytes readCalibrationBytes(uint16_t unit);

// Polls without a trigger after which auto sweep forces one.
uint16_t autoTriggerThreshold(uint16_t timebase, bool shortRecord);

// The pause after a restart in milliseconds; empty for a timebase without one.
// A trigger position above 100 per cent pauses as 100 does.
std::optional<uint32_t> pauseAfterRestart(uint16_t timebase, uint16_t triggerPosition,
                                          bool shortRecord);

struct AcquisitionRequest {
    uint16_t unit;
    uint32_t ch1Volt;
    uint32_t ch2Volt;
    uint16_t *ch1;
    uint16_t *ch2;
    CaptureSetup *setup;
    const TriggerSettings *trigger;
    const ChannelPositions *positions;
    const uint16_t *levels;
    bool singleArmed;
};

// One step of the acquisition cycle. A request with a null record, buffer or
// (in alternate mode) level table does nothing and returns 1.
uint16_t getData(const AcquisitionRequest &request);

// The pause after a restart by the scopelink record-length code (0 = short).
uint16_t getDataSleep(const CaptureSetup *setup);

}  // namespace scope::sdk
