#pragma once
// The SDK calls that do more than pass a request on to their scopelink
// function: the level table's read with the per-unit channel gains, the
// record-length translation between the application's code and scopelink's,
// and the filters unpacked from their record. A request that needs nothing
// more goes to sdk/binding.h directly, from the exports and from the cycle.

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/instrument.h"
#include "scope/records.h"
#include "scopekit/record_length.h"

namespace scope::sdk {

// Hands scopelink its record-length code for the lifetime of the object and
// puts the caller's value back when it ends, on every path.
class DeviceRecordLength {
public:
    explicit DeviceRecordLength(CaptureSetup &setup) : setup_(setup), saved_(setup.recordLength) {
        setup_.recordLength = saved_ == record_length::kShortRecordCode
                                  ? record_length::kDeviceShortRecord
                                  : record_length::kDeviceLongRecord;
    }
    ~DeviceRecordLength() { setup_.recordLength = saved_; }
    DeviceRecordLength(const DeviceRecordLength &) = delete;
    DeviceRecordLength &operator=(const DeviceRecordLength &) = delete;

    uint32_t samples() const {
        return saved_ == record_length::kShortRecordCode ? instrument::kShortRecordSamples
                                                         : instrument::kLongRecordSamples;
    }

private:
    CaptureSetup &setup_;
    uint16_t saved_;
};

using UnitGains = std::array<float, instrument::kUnitCount>;

constexpr UnitGains unitGainsOfOne() {
    UnitGains gains{};
    gains.fill(1.0f);
    return gains;
}

// Gain factors per unit and channel, 1.0 until sdGetChannelLevel loads a unit.
struct ChannelGainTable {
    UnitGains ch1 = unitGainsOfOne();
    UnitGains ch2 = unitGainsOfOne();
};

enum class Channel { Ch1, Ch2 };

// The gain the calibrated read applies; 1.0 for a unit outside the table.
float unitGain(uint16_t unit, Channel channel);

// The shortest level table that holds both gain entries.
inline constexpr uint32_t kMinLevelCount =
    std::max(instrument::kCh1GainEntry, instrument::kCh2GainEntry) + 1;
inline constexpr uint32_t kMaxLevelCount = SCOPE_LEVEL_RECORD_SIZE / 2;  // in one transfer

// 1 when the table was read; 0, with nothing sent or written, for a unit
// above 3, a count outside 42..4096 or a null array, and 0 when the read fails.
uint16_t getChannelLevel(uint16_t unit, uint16_t *levels, uint32_t count);
// 0 and nothing sent for a null setup.
uint16_t setTriggerAndSampleRate(uint16_t unit, uint32_t slope, CaptureSetup *setup,
                                 uint32_t triggerFilter);
// 0 and nothing sent for null settings.
uint16_t setFilt(uint16_t unit, const TriggerSettings *settings);

}  // namespace scope::sdk
