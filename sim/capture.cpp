/*
 * Simulates triggering and recording without storing samples: a Record keeps the timing, the
 * analog settings and the trigger time, and byteAt computes each byte from them on demand. Capture
 * is driven by the times its caller passes in. start arms it, enableTrigger permits the search,
 * and settle searches up to the given time and completes the record once its post-trigger part has
 * passed; force sets the trigger without a search.
 */
#include "sim/capture.h"

#include <algorithm>
#include <cmath>

#include "sim/front_end.h"

namespace scope::sim {
namespace {

constexpr double kCountsPerDivision = 32.0;
constexpr double kExternalCentre = 128.0;
constexpr double kExternalVoltsPerDivision = 1.0;

// Rounds towards minus infinity, where plain division rounds towards zero: -7 / 2 gives -4, not
// -3. Sample numbers before time 0 are negative and need this to stay on an even grid.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }
uint32_t floorMod(int64_t a, int64_t b) { return static_cast<uint32_t>(a - floorDiv(a, b) * b); }

// Neighbouring values differ in one bit: 5 (101) becomes 7 (111), and 6 (110) becomes 5 (101).
uint16_t grayCode(uint32_t value) { return static_cast<uint16_t>(value ^ (value >> 1)); }

// The previous sample must lie strictly beyond the level while the current one may equal it, so a
// signal resting on the level does not trigger.
bool crosses(const TriggerSetup &trigger, double previous, double current) {
    if (trigger.falling) return previous > trigger.level && current <= trigger.level;
    return previous < trigger.level && current >= trigger.level;
}

// How many samples the search looks at before it gives up.
uint64_t scanLimit(const ScopeSimSignal &source, Nanoseconds period) {
    constexpr uint64_t kAll = SCOPESIM_TRIGGER_SCAN;
    // A constant level cannot cross anything, so two samples settle it.
    if (source.waveform == SCOPESIM_DC && source.noise <= 0.0) return 2;
    if (!isPeriodic(source)) return kAll;
    // isPeriodic has ensured a frequency above 0. A 1 kHz signal sampled every 1000 ns has 1000
    // samples per period, which gives a limit of 2004.
    const double perPeriod = 1e9 / (source.frequency * static_cast<double>(period));
    const double twoPeriods = 2.0 * perPeriod + 4.0;
    // Compared as double first, because a very low frequency gives a count too large for the
    // integer conversion.
    return twoPeriods < static_cast<double>(kAll) ? static_cast<uint64_t>(twoPeriods) : kAll;
}

uint32_t startAddressOf(const Timing &timing, Nanoseconds triggerTime) {
    if (timing.slow) return 0;
    // The division is exact, as search and force place triggers on multiples of the period. An
    // early trigger makes the result negative; floorMod wraps it, so -900 with 5120 pairs becomes
    // 4220.
    const int64_t first = triggerTime / timing.period - timing.triggerIndex;
    const int64_t firstPair = timing.interleaved ? floorDiv(first, 2) : first;
    return floorMod(firstPair, timing.pairs);
}

}  // namespace

double AnalogSnapshot::display(Input input, Nanoseconds t) const {
    const auto index = static_cast<std::size_t>(input);
    if (input == Input::External) {
        const double volts = signalVolts(signals[index], input, t, false);
        return kExternalCentre + kCountsPerDivision * volts / kExternalVoltsPerDivision;
    }
    const double volts = signalVolts(signals[index], input, t, acCoupled[index]);
    // At position 128 and 1 V per division, 1 V shows at 127 + 32 = 159.
    return 255.0 - position[index] + kCountsPerDivision * volts / voltsPerDivision[index];
}

uint8_t AnalogSnapshot::raw(Input channel, Nanoseconds t) const {
    const double p = position[static_cast<std::size_t>(channel)];
    // Clamped before rounding so that lround gets a value from 0 to 255.
    const int centre = static_cast<int>(std::lround(clampToConverter(p)));
    return rawSample(display(channel, t), centre);
}

uint8_t Record::byteAt(uint32_t index) const {
    const uint32_t address = index / 2;
    const bool odd = (index & 1) != 0;
    // Turns a memory address into the pair's place in time, the oldest being 0. Adding the pair
    // count first keeps the unsigned difference from wrapping: with 10 pairs and start 7, address
    // 7 gives 0 and address 2 gives 5.
    const uint32_t k =
        timing.slow ? address : (address + timing.pairs - startAddress) % timing.pairs;
    if (timing.interleaved) {
        // Both bytes of a pair come from one channel here, with the later sample in the even byte:
        // pair 3 holds sample 7, then sample 6.
        const int64_t sample = 2 * static_cast<int64_t>(k) + (odd ? 0 : 1);
        const Nanoseconds t = triggerTime + (sample - timing.triggerIndex) * timing.period;
        return analog.raw(timing.digitised, t);
    }
    const Nanoseconds t =
        triggerTime + (static_cast<int64_t>(k) - timing.triggerIndex) * timing.period;
    return analog.raw(odd ? Input::Ch1 : Input::Ch2, t);
}

void Capture::start(Nanoseconds now) {
    phase_ = Phase::Armed;
    armedAt_ = now;
    enabled_ = false;
    scanned_ = 0;
    searchedUntil_ = now;
    exhausted_ = false;
    record_.reset();
}

void Capture::enableTrigger(Nanoseconds now) {
    // A repeated enable keeps the first time, from which the search starts.
    if (phase_ != Phase::Armed || enabled_) return;
    enabled_ = true;
    enabledAt_ = now;
}

void Capture::force(Nanoseconds now, const CaptureConditions &setup) {
    if (phase_ == Phase::Triggered) return;
    // Rounded up to the sample grid: at 1050 ns with a 100 ns period the trigger falls at 1100 ns.
    trigger(ceilDiv(now, setup.timing.period) * setup.timing.period, setup);
    settle(now, setup);
}

void Capture::settle(Nanoseconds now, const CaptureConditions &setup) {
    if (phase_ == Phase::Armed && enabled_ && !exhausted_) search(now, setup);
    // Tested after the search, so one call after a long pause can both find the trigger and
    // complete the record. The record's own timing counts, not the current settings.
    if (phase_ == Phase::Triggered && now >= record_->triggerTime + record_->timing.after()) {
        phase_ = Phase::Complete;
    }
}

void Capture::search(Nanoseconds now, const CaptureConditions &setup) {
    const Nanoseconds period = setup.timing.period;
    // A trigger counts once it is enabled and the pre-trigger part is filled; samples already
    // searched are not visited again.
    const Nanoseconds from =
        std::max({enabledAt_, armedAt_ + setup.timing.before(), searchedUntil_});
    const int64_t first = ceilDiv(from, period);
    const int64_t last = floorDiv(now, period);
    if (last < first) return;
    const Input source = setup.trigger.source;
    const uint64_t limit =
        scanLimit(setup.analog.signals[static_cast<std::size_t>(source)], period);
    // Starting from the sample before the first lets a crossing between two calls be found.
    double previous = setup.analog.display(source, (first - 1) * period);
    for (int64_t i = first; i <= last; ++i) {
        if (scanned_ >= limit) {
            exhausted_ = true;
            return;
        }
        ++scanned_;
        const double current = setup.analog.display(source, i * period);
        if (crosses(setup.trigger, previous, current)) {
            trigger(i * period, setup);
            return;
        }
        previous = current;
    }
    searchedUntil_ = (last + 1) * period;
}

void Capture::trigger(Nanoseconds at, const CaptureConditions &setup) {
    // The settings are copied into the record, so later changes do not alter a capture that has
    // triggered.
    record_ = Record{setup.timing, setup.analog, at, startAddressOf(setup.timing, at)};
    phase_ = Phase::Triggered;
}

uint8_t Capture::stateByte() const {
    switch (phase_) {
    case Phase::Triggered: return 1;
    case Phase::Complete: return 2;
    default: return 0;
    }
}

uint16_t Capture::addressWord() const {
    return phase_ == Phase::Complete ? grayCode(record_->startAddress) : 0;
}

Record Capture::streamRecord(Nanoseconds now, const CaptureConditions &setup) const {
    if (phase_ == Phase::Complete) return *record_;
    const Nanoseconds period = setup.timing.period;
    // Puts the trigger time so far back that the post-trigger part ends at the newest sample.
    const Nanoseconds newest = floorDiv(now, period) * period;
    return Record{setup.timing, setup.analog, newest - setup.timing.after(), 0};
}

}  // namespace scope::sim
