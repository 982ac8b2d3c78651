#pragma once
// A unit behind the recording driver, with the scripting the SDK tests share.

#include <cstdint>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "tests/kit/recording_driver.h"

namespace scope::test {

inline constexpr uint32_t kShortSamples = instrument::kShortRecordSamples;
inline constexpr uint32_t kLongSamples = instrument::kLongRecordSamples;
inline constexpr uint32_t kBufferSamples = instrument::kGroundLineEntries;
// The SDK's record-length codes.
inline constexpr uint16_t kShortRecord = 10;
inline constexpr uint16_t kLongRecord = 7;

struct SdkScope {
    RecordingDriver driver;

    SdkScope() { driver.setHighSpeed(true); }

    // The answer of the next capture-state poll.
    void queueState(uint8_t state, uint16_t triggerAddress = 0);
    void queueCalibration(uint8_t ch1, uint8_t ch2);

    // A two-channel record: pair n carries CH2 in its even byte, CH1 in its odd one.
    void streamPairs(const std::vector<uint8_t> &ch1, const std::vector<uint8_t> &ch2,
                     uint32_t pairs, uint8_t fill);

    // Loads a unit's gains (in units of 0.0001) through sdGetChannelLevel.
    void loadGains(uint32_t unit, uint16_t ch1, uint16_t ch2);

    // The transfers without link-mode selects and transfer-size queries,
    // runs of equal reads folded into "read 512 x40".
    std::vector<std::string> steps() const;

    // One sdGetData call that finds a completed capture (state 2) with the
    // given calibration bytes; the record comes from the stream.
    uint16_t readCompleted(uint32_t unit, CaptureSetup &setup, const ChannelPositions &positions,
                           std::vector<uint16_t> &ch1, std::vector<uint16_t> &ch2,
                           const TriggerSettings &trigger = TriggerSettings{},
                           const uint16_t *levels = nullptr, uint8_t cal1 = 0, uint8_t cal2 = 0);

    // Every packet written, in hex.
    std::vector<std::string> writes() const;
};

// Puts back what the libraries keep for the whole process as it is when they
// are loaded, through their exports on a recording driver of its own: every
// unit's relays cached open, its gains 1.0, no polls counted towards an auto
// trigger and the alternate trigger on CH1 next.
void restoreLoadState();

}  // namespace scope::test
