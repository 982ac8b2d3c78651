/*
 * Finds a voltage range and a time index for each requested channel by capturing, measuring and
 * adjusting in a loop. Every trial programs the unit from the shared setup and settings records,
 * forces a trigger and reads both channels into the capture buffers. The range phases of both
 * channels come first, because the timebase trials capture with the ranges they leave in the
 * settings. A range phase that finds no signal clears the channel's autoset field, and this also
 * cancels its timebase phase.
 */
#include "scopekit/analysis/autoset.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "common/bytes.h"
#include "scope/scopekit.h"
#include "scopekit/analysis/measurements.h"
#include "scopekit/analysis/software_trigger.h"
#include "scopekit/display/interpolation.h"
#include "scopekit/sdk/acquisition_cycle.h"
#include "scopekit/sdk/binding.h"
#include "scopekit/sdk/forwarding.h"

namespace scope::analysis {
namespace {

// What every autoset starts from and ends with.
constexpr uint16_t kMidPosition = 128;
constexpr ChannelPositions kStartPositions{kMidPosition, kMidPosition, kMidPosition, kMidPosition,
                                           kMidPosition};
constexpr ChannelPositions kEndPositions{64, 192, 64, 192, 128};
constexpr uint16_t kStartVoltIndex = 6;
constexpr uint16_t kStartTimeIndex = 8;
constexpr uint16_t kBothChannels = 2;

// Trial captures: DC coupling on both channels, then a forced trigger and a
// pause long enough for the record to fill.
constexpr uint32_t kCoupling = 1;
// Each trial blocks the calling thread for this long, so a range step with its two trials waits
// 100 ms and five timebase trials wait 250 ms.
constexpr uint32_t kTrialPauseMs = 50;

// Range phase: from the least sensitive range down, two trials per range,
// one fast and one slow, until a swing exceeds two divisions.
constexpr uint16_t kRangeProgrammingTimebase = 10;
constexpr uint16_t kRangeProgrammingSource = 0;
constexpr uint16_t kLeastSensitive = instrument::kVoltIndexCount - 1;
constexpr uint16_t kTrialTimebaseOffset = 1;
constexpr uint16_t kSlowTrialOffset = 10;
constexpr uint32_t kUsefulSwing = 64;
constexpr uint32_t kNoSignalSwing = 20;  // mean swing below this at index 0
constexpr uint16_t kNoSignalVoltIndex = 6;
constexpr uint16_t kNoSignalTimeIndex = 12;
// A grounded channel is measured on the ground line at sample value 128.
constexpr uint16_t kGroundLinePosition = 127;

// Timebase phase: five trials, each stepping the time index towards a period
// of 2000 to 5000 samples.
constexpr uint16_t kSlowestTrialTimebase = 19;
// In the 10240 measured samples, periods of 5000 and 2000 show about two and five cycles. The
// value for no period, 10240, lies above the upper limit and so counts as too long.
constexpr uint32_t kShortestPeriod = 2000;
constexpr uint32_t kLongestPeriod = 5000;
constexpr uint16_t kSincMode = 1;
constexpr std::size_t kTimebaseRounds = 5;

enum class Flag { Off, RangeOnly, RangeAndTimebase };

// Member pointers let one implementation of each phase serve either channel. The steps add up to
// 16 in both rows, so from index 8 the timebase phase can end no higher than 24.
struct ChannelPlan {
    uint16_t source;
    std::size_t buffer;  // 0 CH1, 1 CH2
    uint16_t AutosetSettings::*voltIndex;
    uint16_t AutosetSettings::*timeIndex;
    uint16_t AutosetSettings::*grounded;
    uint16_t AutosetSettings::*autoset;
    std::array<uint16_t, kTimebaseRounds> timebaseSteps;
    bool fittingPeriodEnds;  // a period of 2000 to 5000 ends the timebase phase
};

constexpr std::array<ChannelPlan, instrument::kChannelCount> kChannelPlans{{
    {0,
     0,
     &AutosetSettings::ch1VoltIndex,
     &AutosetSettings::ch1TimeIndex,
     &AutosetSettings::ch1Grounded,
     &AutosetSettings::ch1Autoset,
     {8, 4, 2, 1, 1},
     false},
    {1,
     1,
     &AutosetSettings::ch2VoltIndex,
     &AutosetSettings::ch2TimeIndex,
     &AutosetSettings::ch2Grounded,
     &AutosetSettings::ch2Autoset,
     {7, 4, 3, 1, 1},
     true},
}};

// Any non-zero flag runs the range phase; only 1 runs the timebase phase too.
Flag flagOf(uint16_t value) {
    if (value == 0) return Flag::Off;
    return value == 1 ? Flag::RangeAndTimebase : Flag::RangeOnly;
}

// The span takes its fixed length on trust from a bare pointer, so the buffer must hold at least
// 10240 entries.
MeasuredSamples measured(const uint16_t *buffer) {
    return MeasuredSamples{buffer, MeasuredSamples::extent};
}

struct WorkingBuffers {
    std::array<std::unique_ptr<uint16_t[]>, instrument::kChannelCount> capture;
    std::array<std::unique_ptr<uint16_t[]>, instrument::kChannelCount> display;
};

// All four buffers or none: the ones already had are released on the way out.
std::optional<WorkingBuffers> obtainWorkingBuffers(WorkingBufferSource source) {
    WorkingBuffers buffers;
    for (auto *slot :
         {&buffers.capture[0], &buffers.capture[1], &buffers.display[0], &buffers.display[1]}) {
        *slot = source(kWorkingEntries);
        if (!*slot) return std::nullopt;
    }
    return buffers;
}

// Holds references to the caller's records, so each index a phase changes is at once what the next
// trial programs and what the caller gets back. The constructor dereferences the request's
// pointers, so complete() must have accepted them first, and the run must not outlive the records
// or the buffers.
class AutosetRun {
public:
    AutosetRun(const AutosetRequest &r, WorkingBuffers &buffers, sdk::CalibrationBytes cal)
        : unit_(r.unit),
          setup_(*r.setup),
          settings_(*r.settings),
          trigger_(*r.trigger),
          positions_(*r.positions),
          levels_(r.levels),
          buffers_(buffers),
          cal_(cal) {}

    // Walks the range index down while both trials swing 64 or less. The time index stays at 8
    // throughout, so the trials run at timebases 9 and 18.
    void rangePhase(const ChannelPlan &plan) {
        setup_.triggerSource = plan.source;
        setup_.timebase = kRangeProgrammingTimebase;
        programTrigger();
        sdk::device::setOffset(unit_, &positions_, kStartVoltIndex, kStartVoltIndex,
                               kRangeProgrammingSource, levels_);
        uint16_t &voltIndex = settings_.*plan.voltIndex;
        uint16_t &timeIndex = settings_.*plan.timeIndex;
        voltIndex = kLeastSensitive;
        timeIndex = kStartTimeIndex;
        for (;;) {
            // A slow signal may move little within the fast record yet show its full swing in the
            // slow one, so either trial can settle the range.
            const uint32_t fast = swingOfTrial(plan, timeIndex + kTrialTimebaseOffset);
            const uint32_t slow = swingOfTrial(plan, timeIndex + kSlowTrialOffset);
            // The integer mean decides: swings of 25 and 14 give 19 and count as no signal, while
            // 20 and 20 do not. Clearing the flag tells both the caller and the later timebase
            // loop.
            if (voltIndex == 0 && (fast + slow) / 2 < kNoSignalSwing) {
                voltIndex = kNoSignalVoltIndex;
                timeIndex = kNoSignalTimeIndex;
                settings_.*plan.autoset = 0;
                return;
            }
            // Stopping at index 0 also keeps the unsigned decrement below from wrapping. A weak
            // signal with a mean of 20 or more stays at range 0 with its flag set.
            if (fast > kUsefulSwing || slow > kUsefulSwing || voltIndex == 0) return;
            --voltIndex;
        }
    }

    // Searches with shrinking steps: too long a period raises the index, too short a one lowers
    // it. For CH1, a long period at index 8 gives 16, and a short one then gives 12. The index
    // left by the last step is not tried again.
    void timebasePhase(const ChannelPlan &plan) {
        setup_.triggerSource = plan.source;
        uint16_t &timeIndex = settings_.*plan.timeIndex;
        timeIndex = kStartTimeIndex;
        for (const uint16_t step : plan.timebaseSteps) {
            // The index may pass 18, but the trial timebase stops at 19: index 20 is still
            // captured at 19, not 21.
            setup_.timebase =
                std::min<uint16_t>(timeIndex + kTrialTimebaseOffset, kSlowestTrialTimebase);
            trialCapture();
            const uint32_t period = measurePeriod(measured(displayOf(plan)));
            if (period > kLongestPeriod) {
                timeIndex = static_cast<uint16_t>(timeIndex + step);
            } else if (period < kShortestPeriod) {
                // Stops at 0 instead of wrapping: with CH1's first step, 8 is not above 8, so the
                // index becomes 0.
                timeIndex = timeIndex > step ? static_cast<uint16_t>(timeIndex - step) : 0;
            } else if (plan.fittingPeriodEnds) {
                return;
            }
        }
    }

private:
    void programTrigger() {
        sdk::setTriggerAndSampleRate(unit_, trigger_.triggerSlope, &setup_, trigger_.triggerFilter);
        sdk::setFilt(unit_, &trigger_);
    }

    // Programs the current settings, forces a capture and reads it into both
    // capture buffers. No status is looked at: a failed read leaves the
    // buffers as the last trial left them.
    void trialCapture() {
        const uint16_t source = setup_.triggerSource;
        sdk::device::setVoltageAndCoupling(unit_, settings_.ch1VoltIndex, settings_.ch2VoltIndex,
                                           kCoupling, kCoupling, source);
        sdk::device::setOffset(unit_, &positions_, settings_.ch1VoltIndex, settings_.ch2VoltIndex,
                               source, levels_);
        programTrigger();
        sdk::device::captureStart(unit_);
        sdk::device::triggerEnabled(unit_);
        sdk::device::forceTrigger(unit_);
        sdk::device::sleep(kTrialPauseMs);
        // Starts at 0 so that the read below gets a defined address even if captureState stores
        // none.
        uint32_t triggerAddress = 0;
        sdk::device::captureState(unit_, &triggerAddress);
        sdk::readCalibratedData(unit_, buffers_.capture[0].get(), buffers_.capture[1].get(), setup_,
                                positions_, triggerAddress, cal_.ch1, cal_.ch2);
        // Starts the next acquisition once the data is out, this time without forcing a trigger,
        // so the run ends with a capture started.
        sdk::device::captureStart(unit_);
        sdk::device::triggerEnabled(unit_);
    }

    uint32_t swingOfTrial(const ChannelPlan &plan, uint32_t timebase) {
        setup_.timebase = static_cast<uint16_t>(timebase);
        trialCapture();
        uint16_t *capture = buffers_.capture[plan.buffer].get();
        // Overwrites the captured samples with 128, so a grounded channel has a swing of 0, walks
        // down to range 0 and ends as no signal.
        if (settings_.*plan.grounded) channelInGround(kGroundLinePosition, capture);
        return findPeakToPeak(measured(capture));
    }

    // Must follow trialCapture, since an ungrounded channel's display buffer is built from the
    // capture buffer and the setup of that trial.
    const uint16_t *displayOf(const ChannelPlan &plan) {
        uint16_t *display = buffers_.display[plan.buffer].get();
        if (settings_.*plan.grounded)
            channelInGround(kGroundLinePosition, display);
        else
            display::channelDataBuffer(&setup_, kSincMode, display,
                                       buffers_.capture[plan.buffer].get());
        return display;
    }

    uint16_t unit_;
    CaptureSetup &setup_;
    AutosetSettings &settings_;
    const TriggerSettings &trigger_;
    ChannelPositions &positions_;
    const uint16_t *levels_;
    WorkingBuffers &buffers_;
    sdk::CalibrationBytes cal_;
};

bool complete(const AutosetRequest &r) {
    return r.setup && r.settings && r.trigger && r.positions && r.levels;
}

}  // namespace

std::unique_ptr<uint16_t[]> heapWorkingBuffer(std::size_t entries) {
    // The trailing parentheses zero the samples, so a first trial whose read fails measures a
    // swing of 0, not leftover memory. Failure to allocate gives null instead of an exception.
    return std::unique_ptr<uint16_t[]>(new (std::nothrow) uint16_t[entries]());
}

uint16_t autoset(const AutosetRequest &r, WorkingBufferSource workingBuffer) {
    if (!complete(r)) return 0;
    auto buffers = obtainWorkingBuffers(workingBuffer);
    if (!buffers) return 0;

    AutosetSettings &settings = *r.settings;
    *r.positions = kStartPositions;
    // Both channels are reset whether asked for or not, so a channel whose flag is 0 comes out at
    // range 6 and time index 8.
    settings.ch1VoltIndex = kStartVoltIndex;
    settings.ch2VoltIndex = kStartVoltIndex;
    settings.ch1TimeIndex = kStartTimeIndex;
    settings.ch2TimeIndex = kStartTimeIndex;
    const sdk::CalibrationBytes cal = sdk::readCalibrationBytes(r.unit);
    r.setup->alternateTrigger = 0;
    r.setup->triggerPosition = 0;
    r.setup->channelMode = kBothChannels;

    AutosetRun run(r, *buffers, cal);
    for (const ChannelPlan &plan : kChannelPlans)
        if (flagOf(settings.*plan.autoset) != Flag::Off) run.rangePhase(plan);
    // The flags are read again here because a range phase may have cleared one. That channel then
    // keeps time index 12 instead of restarting from 8.
    for (const ChannelPlan &plan : kChannelPlans)
        if (flagOf(settings.*plan.autoset) == Flag::RangeAndTimebase) run.timebasePhase(plan);

    *r.positions = kEndPositions;
    // Reports that the run was carried out, not that a signal was found; a cleared autoset field
    // shows the latter.
    return 1;
}

}  // namespace scope::analysis

extern "C" SCOPE_API uint16_t SCOPE_CALL sdAutoset(uint32_t unit, CaptureSetup *setup,
                                                   AutosetSettings *settings,
                                                   const TriggerSettings *trigger,
                                                   ChannelPositions *positions,
                                                   const uint16_t *levels) {
    return scope::analysis::autoset(
        {scope::low16(unit), setup, settings, trigger, positions, levels});
}
