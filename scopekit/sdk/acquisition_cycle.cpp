#include "scopekit/sdk/acquisition_cycle.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "common/instrument.h"
#include "common/table_lookup_dispatch.h"
#include "scope/scopekit.h"
#include "scopekit/record_length.h"
#include "scopekit/sdk/binding.h"
#include "scopekit/sdk/forwarding.h"

namespace scope::sdk {
namespace {

// Capture states as dsoGetCaptureState reports them; any other is complete.
constexpr uint16_t kNoTriggerYet = 0;
constexpr uint16_t kFilling = 1;

enum SweepMode : uint16_t { kAutoSweep = 0, kNormalSweep = 1, kSingleSweep = 2 };

using instrument::kSampleMax;
using instrument::kSampleMin;
using record_length::isShortRecord;
using record_length::kDeviceShortRecord;

constexpr uint16_t kUnwrittenCalibration = 255;
// channelMode values the alternate step writes.
constexpr uint16_t kCh1Alone = 0, kBothChannels = 2, kCh2Alternate = 3;

struct AutoTriggerRow {
    uint16_t timebase;
    uint16_t shortRecords;
    uint16_t longRecords;
};

constexpr AutoTriggerRow kAutoTriggerThresholds[] = {
    // timebase, short records, long records
    {19, 10, 20}, {20, 20, 30}, {21, 40, 50}, {22, 80, 80}, {23, 120, 150}, {24, 150, 250},
};
constexpr AutoTriggerRow kAutoTriggerOtherTimebases{0, 5, 10};

struct PauseRow {
    uint16_t firstTimebase;
    uint16_t lastTimebase;
    double shortRecords;  // milliseconds per percent of trigger position
    double longRecords;
};

constexpr PauseRow kPauseAfterRestart[] = {
    // timebases, short records, long records
    {11, 11, 0.000005, 0.000005},
    {12, 12, 0.00001, 0.00001},
    {13, 13, 0.03, 0.03},
    {14, 15, 0.1, 0.1},
    {16, 16, 0.4, 0.4},
    {17, 17, 0.5, 0.5},
    {18, 19, 1, 3.5},
    {20, 20, 2, 6},
    {21, 21, 4, 12},
    {22, 22, 10, 30},
    {23, 23, 20, 60},
    {24, 24, 40, 120},
};

// Library-wide cycle state, shared by all units.
uint16_t autoTriggerCount = 0;
uint16_t alternateToggle = 0;

uint16_t clampToSample(int value) {
    return static_cast<uint16_t>(std::clamp(value, kSampleMin, kSampleMax));
}

// (s + p - 255) x gain + (255 - p), truncated toward zero and clamped. Values
// beyond 0..255 saturate directly, so no conversion can overflow.
uint16_t scaledSample(int16_t sample, uint16_t position, float gain) {
    const double reference = kSampleMax - position;
    const double scaled = (sample + position - kSampleMax) * static_cast<double>(gain) + reference;
    if (scaled >= kSampleMax) return kSampleMax;
    if (scaled < 1.0) return kSampleMin;  // truncates to 0 or below
    return static_cast<uint16_t>(scaled);
}

struct ChannelScaling {
    bool scale;
    uint16_t position;
    float gain;
};

// The words a readout stores: its expansion takes samples 0..255 about a
// position of 0 to 255 to -17..272. Each of them has its scaled value in a
// table built once per read; any other word (a position beyond 255, a
// caller's value the read left in place) takes the formula.
constexpr int kLowestReadoutWord = -17;
constexpr int kHighestReadoutWord = 272;
constexpr int kReadoutWords = kHighestReadoutWord - kLowestReadoutWord + 1;
static_assert(kReadoutWords <= static_cast<int>(lookup::ByteTable::kCapacity));

class ScaledValues {
public:
    explicit ScaledValues(const ChannelScaling &how) : how_(how) {
        table_.first = kLowestReadoutWord;
        table_.entries = kReadoutWords;
        for (int at = 0; at < kReadoutWords; ++at)
            table_.values[static_cast<std::size_t>(at)] =
                static_cast<uint8_t>(compute(static_cast<int16_t>(kLowestReadoutWord + at)));
    }
    // Replaces each word, taken as signed, by its scaled value.
    void scale(uint16_t *words, std::size_t count) const {
        static const lookup::LookupKernel kernel = lookup::fastestLookupKernel();
        lookup::lookupSignedWords(kernel, words, count, table_, outside, this);
    }

private:
    // Every scaled value is 0..255, a byte.
    uint16_t compute(int16_t sample) const {
        return how_.scale ? scaledSample(sample, how_.position, how_.gain) : clampToSample(sample);
    }
    static uint16_t outside(uint16_t word, const void *self) {
        return static_cast<const ScaledValues *>(self)->compute(static_cast<int16_t>(word));
    }

    ChannelScaling how_;
    lookup::ByteTable table_;
};

void calibrateBuffer(uint16_t *buffer, uint32_t samples, const ChannelScaling &how) {
    ScaledValues(how).scale(buffer + 1, samples - 1);
    buffer[0] = buffer[1];
}

// In alternate mode the read filled only the channel that is not the trigger
// source: source 1 means CH1, source 0 CH2, any other neither.
bool readFills(const CaptureSetup &setup, Channel channel) {
    if (setup.alternateTrigger == 0) return true;
    return setup.triggerSource == (channel == Channel::Ch1 ? 1 : 0);
}

bool alternating(const CaptureSetup &setup) { return setup.alternateTrigger == 1; }

// Switches the trigger to the other channel for the next capture and
// re-programs trigger, filters and offsets for it.
void alternateStep(const AcquisitionRequest &r) {
    CaptureSetup &setup = *r.setup;
    const bool interleaved = setup.timebase <= instrument::kLastInterleavedTimebase;
    if (alternateToggle == 0) {
        setup.triggerSource = 0;
        setup.channelMode = interleaved ? kCh1Alone : kBothChannels;
        alternateToggle = 1;
    } else {
        setup.triggerSource = 1;
        setup.channelMode = interleaved ? kCh2Alternate : kBothChannels;
        alternateToggle = 0;
    }
    setTriggerAndSampleRate(r.unit, r.trigger->triggerSlope, r.setup, r.trigger->triggerFilter);
    setFilt(r.unit, r.trigger);
    device::setOffset(r.unit, r.positions, r.ch1Volt, r.ch2Volt, setup.triggerSource, r.levels);
}

void pauseAfterRestartFor(const CaptureSetup &setup, bool shortRecord) {
    if (const auto ms = pauseAfterRestart(setup.timebase, setup.triggerPosition, shortRecord))
        device::sleep(*ms);
}

uint16_t pollAutoSweep(const AcquisitionRequest &r) {
    const uint16_t threshold = autoTriggerThreshold(r.setup->timebase, isShortRecord(*r.setup));
    ++autoTriggerCount;
    if (autoTriggerCount > threshold) {
        autoTriggerCount = static_cast<uint16_t>(threshold + 1);
        device::forceTrigger(r.unit);
    } else {
        device::triggerEnabled(r.unit);
    }
    return 1;
}

uint16_t restartNormalSweep(const AcquisitionRequest &r) {
    device::captureStart(r.unit);
    if (alternating(*r.setup)) alternateStep(r);
    device::captureStart(r.unit);
    device::triggerEnabled(r.unit);
    return 1;
}

uint16_t readCompletedCapture(const AcquisitionRequest &r, uint32_t triggerAddress) {
    if (alternating(*r.setup)) alternateStep(r);
    const CalibrationBytes cal = readCalibrationBytes(r.unit);
    readCalibratedData(r.unit, r.ch1, r.ch2, *r.setup, *r.positions, triggerAddress, cal.ch1,
                       cal.ch2);
    device::captureStart(r.unit);
    if (device::logicData(r.unit) == 0) pauseAfterRestartFor(*r.setup, isShortRecord(*r.setup));
    autoTriggerCount = 0;
    device::triggerEnabled(r.unit);
    return alternateToggle;
}

bool complete(const AcquisitionRequest &r) {
    return r.setup && r.trigger && r.positions && r.ch1 && r.ch2 &&
           (r.levels || !alternating(*r.setup));
}

}  // namespace

uint16_t readCalibratedData(uint16_t unit, uint16_t *ch1, uint16_t *ch2, CaptureSetup &setup,
                            const ChannelPositions &positions, uint32_t triggerAddress,
                            uint16_t ch1Cal, uint16_t ch2Cal) {
    uint16_t status = 0;
    uint32_t samples = 0;
    {
        const DeviceRecordLength deviceCode(setup);
        samples = deviceCode.samples();
        status =
            device::channelData(unit, ch1, ch2, &setup, &positions, triggerAddress, ch1Cal, ch2Cal);
    }
    // A failed read wrote nothing: the buffers still hold the last record,
    // calibrated already, and scaling it again would compound the gain.
    if (status == 0) return status;
    calibrateBuffer(
        ch1, samples,
        {readFills(setup, Channel::Ch1), positions.ch1Position, unitGain(unit, Channel::Ch1)});
    calibrateBuffer(
        ch2, samples,
        {readFills(setup, Channel::Ch2), positions.ch2Position, unitGain(unit, Channel::Ch2)});
    return status;
}

CalibrationBytes readCalibrationBytes(uint16_t unit) {
    CalibrationBytes cal;
    device::calData(unit, &cal.ch1, &cal.ch2);
    if (cal.ch1 == kUnwrittenCalibration) cal.ch1 = 0;
    if (cal.ch2 == kUnwrittenCalibration) cal.ch2 = 0;
    return cal;
}

uint16_t autoTriggerThreshold(uint16_t timebase, bool shortRecord) {
    AutoTriggerRow row = kAutoTriggerOtherTimebases;
    for (const auto &candidate : kAutoTriggerThresholds)
        if (candidate.timebase == timebase) row = candidate;
    return shortRecord ? row.shortRecords : row.longRecords;
}

std::optional<uint32_t> pauseAfterRestart(uint16_t timebase, uint16_t triggerPosition,
                                          bool shortRecord) {
    // The position is a percentage; a larger value would ask for hours.
    const uint16_t percent = std::min(triggerPosition, instrument::kLastTriggerPosition);
    for (const auto &row : kPauseAfterRestart) {
        if (timebase < row.firstTimebase || timebase > row.lastTimebase) continue;
        const double factor = shortRecord ? row.shortRecords : row.longRecords;
        return static_cast<uint32_t>(percent * factor);
    }
    return std::nullopt;
}

uint16_t getData(const AcquisitionRequest &r) {
    if (!complete(r)) return 1;
    uint32_t triggerAddress = 0;
    const uint16_t state = device::captureState(r.unit, &triggerAddress);
    if (state == kFilling) return 1;
    if (state == kNoTriggerYet) {
        switch (r.trigger->sweepMode) {
        case kAutoSweep: return pollAutoSweep(r);
        case kNormalSweep: return restartNormalSweep(r);
        case kSingleSweep:
            if (r.singleArmed) device::triggerEnabled(r.unit);
            return 1;
        default: break;  // any other mode reads at once
        }
    }
    return readCompletedCapture(r, triggerAddress);
}

uint16_t getDataSleep(const CaptureSetup *setup) {
    if (setup) pauseAfterRestartFor(*setup, setup->recordLength == kDeviceShortRecord);
    return 1;
}

}  // namespace scope::sdk

using scope::low16;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdGetData(uint32_t unit, uint32_t ch1Volt, uint32_t ch2Volt,
                                        uint16_t *ch1, uint16_t *ch2, CaptureSetup *setup,
                                        const TriggerSettings *trigger,
                                        const ChannelPositions *positions, const uint16_t *levels,
                                        uint32_t singleArm) {
    return scope::sdk::getData({low16(unit), ch1Volt, ch2Volt, ch1, ch2, setup, trigger, positions,
                                levels, low16(singleArm) != 0});
}

SCOPE_API uint16_t SCOPE_CALL sdGetDataSleep(const CaptureSetup *setup) {
    return scope::sdk::getDataSleep(setup);
}
}
