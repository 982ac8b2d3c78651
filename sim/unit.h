#pragma once
// One simulated unit: its memory, what the wire has programmed, the capture
// and the answers waiting for the next bulk read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scope/sim.h"
#include "sim/capture.h"
#include "sim/clock.h"
#include "sim/front_end.h"
#include "sim/memory.h"
#include "sim/timing.h"
#include "sim/traffic_log.h"

namespace scope::sim {

// What all units share: the clock and the log.
struct Environment {
    Nanoseconds now = 0;  // stops at kClockLimit
    TrafficLog log;

    void advanceClock(Nanoseconds by) { now = clockAfter(now, by); }
    bool clockStopped() const { return now >= kClockLimit; }
};

// Failures the tests ask for, counted per unit.
struct Faults {
    struct Plan {
        uint32_t code;  // I/O control code, 0 = any
        uint32_t skip;
        uint32_t count;
        uint32_t bytes;  // short reads only
    };
    std::vector<Plan> failing;
    std::vector<Plan> shortReads;

    bool failNext(uint32_t code);
    std::optional<uint32_t> nextReadLimit();
};

// The settings that the commands program; lost at a power cycle.
struct WireSettings {
    FrontEnd frontEnd;
    uint8_t triggerCode = 2;  // bits 0-1 of the trigger-input byte: 2 CH1, 0 CH2, 1/3 external
    bool falling = false;
    bool triggerFilter = false;
    uint8_t triggerFlags = 0;  // bits 4 to 7 of the trigger-input byte
    uint32_t triggerWord = 0;
    ChannelInput channelInput = ChannelInput::Both;
    bool longRecord = false;
    SampleRateFields sampleRate;
    TriggerLengthFields triggerLength;
    std::optional<CombinedSettings> combined;  // the last timing came in one packet
    bool sampleRateWasLast = false;            // the last bulk write was a sample-rate packet
    uint8_t logicData = 0;
    uint8_t linkMode = 0;
};

class Unit {
public:
    Unit(uint8_t index, Environment &environment);

    // Persistent: survives unplugging.
    Memory memory;
    std::array<uint8_t, 2> fpgaVersion{24, 2};
    uint8_t calTrigState = 0;
    bool highSpeed = true;
    std::array<ScopeSimSignal, 3> signals{flatSignal(), flatSignal(), flatSignal()};
    bool plugged = false;
    uint32_t generation = 0;  // counts power cycles; older handles are stale
    Faults faults;

    void plug(bool in);
    void signalsChanged() { capture_.rearmSearch(); }

    // The three I/O controls; false is the driver's failure.
    bool vendorRequest(std::span<const uint8_t> block, std::span<uint8_t> data, uint32_t &returned);
    // A flash request that failed on its way still moves the chunk counter.
    void flashRequestFailed(bool read) { flashCounter_.take(read); }
    bool bulkWrite(std::span<const uint8_t> packet);
    bool bulkRead(std::span<uint8_t> out, std::optional<uint32_t> limit, uint32_t &returned);

    ScopeSimStatus status();
    void note(const std::string &text) const;

private:
    struct Command;
    static const Command *findCommand(uint8_t code);

    // Command handlers: false when the packet is not understood.
    bool onFilters(std::span<const uint8_t> packet);
    bool onCombined(std::span<const uint8_t> packet);
    bool onForce(std::span<const uint8_t> packet);
    bool onStart(std::span<const uint8_t> packet);
    bool onEnable(std::span<const uint8_t> packet);
    bool onChannelData(std::span<const uint8_t> packet);
    bool onCaptureState(std::span<const uint8_t> packet);
    bool onRangeStep(std::span<const uint8_t> packet);
    bool onLogicData(std::span<const uint8_t> packet);
    bool onChannelInput(std::span<const uint8_t> packet);
    bool onTriggerInput(std::span<const uint8_t> packet);
    bool onRecordLength(std::span<const uint8_t> packet);
    bool onSampleRate(std::span<const uint8_t> packet);
    bool onTriggerLength(std::span<const uint8_t> packet);
    bool onOffsets(std::span<const uint8_t> packet);
    bool onCalTrigState(std::span<const uint8_t> packet);
    bool onFpgaVersion(std::span<const uint8_t> packet);

    bool onMemory(bool read, uint16_t value, std::span<uint8_t> data);
    bool onTransferSize(std::span<uint8_t> data);
    bool onLinkMode(std::span<const uint8_t> data);
    bool onRelay(std::span<const uint8_t> data);
    bool onFlash(bool read, uint16_t value, std::span<uint8_t> data);

    void settle();
    CaptureConditions currentSetup() const;
    uint8_t currentTimebase() const;
    uint32_t currentPosition() const;
    int triggerSourceNumber() const;  // 0, 1, 3 or 4
    double channelPosition(int channel) const;
    double triggerLevelPosition() const;
    void answer(std::vector<uint8_t> bytes);

    uint8_t index_;
    Environment &environment_;
    WireSettings wire_;
    Capture capture_;
    FlashCounter flashCounter_;

    struct Pending {
        enum class Kind { None, Answer, Stream } kind = Kind::None;
        std::vector<uint8_t> answer;
        std::optional<Record> record;
        uint32_t cursor = 0;
        const char *what = "";
    } pending_;
};

}  // namespace scope::sim
