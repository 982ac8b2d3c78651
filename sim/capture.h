#pragma once
// The capture state machine and the records it streams after command 5.

#include <array>
#include <cstdint>
#include <optional>

#include "scope/sim.h"
#include "sim/signal.h"
#include "sim/timing.h"

namespace scope::sim {

// The analog picture of both channels and the external input at one moment.
struct AnalogSnapshot {
    std::array<ScopeSimSignal, 3> signals{flatSignal(), flatSignal(), flatSignal()};
    std::array<double, 2> voltsPerDivision{1.0, 1.0};
    std::array<bool, 2> acCoupled{};
    std::array<double, 2> position{128.0, 128.0};

    // The value on the displayed scale: 32 counts per division, 0 V at
    // 255 - position (the external input at 1 V per division about 128).
    double display(Input input, Nanoseconds t) const;
    // The converter's sample of a channel.
    uint8_t raw(Input channel, Nanoseconds t) const;
};

struct TriggerSetup {
    Input source = Input::Ch1;
    double level = 127.0;  // on the displayed scale
    bool falling = false;
};

// Everything the capture needs from the current settings.
struct CaptureConditions {
    Timing timing;
    AnalogSnapshot analog;
    TriggerSetup trigger;
};

// A record as it lies in the capture memory.
struct Record {
    Timing timing;
    AnalogSnapshot analog;
    Nanoseconds triggerTime = 0;
    uint32_t startAddress = 0;  // the pair the readout starts at

    uint32_t size() const { return 2 * timing.pairs; }
    // Byte `index` of the stream, from memory address 0.
    uint8_t byteAt(uint32_t index) const;
};

class Capture {
public:
    enum class Phase { Idle, Armed, Triggered, Complete };

    void start(Nanoseconds now);
    void enableTrigger(Nanoseconds now);
    void force(Nanoseconds now, const CaptureConditions &setup);
    // Runs the trigger search and the post-trigger fill up to `now`.
    void settle(Nanoseconds now, const CaptureConditions &setup);
    // Lets a search that gave up look again (the settings changed).
    void rearmSearch() { exhausted_ = false; }

    Phase phase() const { return phase_; }
    uint8_t stateByte() const;
    uint16_t addressWord() const;  // Gray-coded start address when complete
    // The frozen record, or the newest samples as they stand.
    Record streamRecord(Nanoseconds now, const CaptureConditions &setup) const;

private:
    void search(Nanoseconds now, const CaptureConditions &setup);
    void trigger(Nanoseconds at, const CaptureConditions &setup);

    Phase phase_ = Phase::Idle;
    Nanoseconds armedAt_ = 0;
    Nanoseconds enabledAt_ = 0;
    bool enabled_ = false;
    Nanoseconds searchedUntil_ = 0;
    uint64_t scanned_ = 0;
    bool exhausted_ = false;
    std::optional<Record> record_;
};

}  // namespace scope::sim
