#pragma once
// A simulator attached to scopelink, and the few steps every end-to-end test
// takes through the public API: program, capture, read, measure.

#include <array>
#include <cstdint>
#include <vector>

#include "common/instrument.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace scope::simtest {

inline constexpr uint32_t kShort = instrument::kShortRecordSamples;
inline constexpr uint32_t kLong = instrument::kLongRecordSamples;

struct Acquisition {
    uint32_t ch1Volt = 5;
    uint32_t ch2Volt = 5;
    uint32_t ch1Coupling = 1;
    uint32_t ch2Coupling = 1;
    CaptureSetup setup{0, 2, 16, 50, 0, 0};
    ChannelPositions positions{128, 128, 128, 128, 128};
    uint32_t slope = 0;
    uint32_t filter = 0;

    uint32_t length() const { return setup.recordLength ? kLong : kShort; }
};

struct Channels {
    std::vector<uint16_t> ch1;
    std::vector<uint16_t> ch2;
    uint16_t status = 0;
    bool operator==(const Channels &) const = default;
};

class SimScope {
public:
    SimScope();
    ~SimScope();
    SimScope(const SimScope &) = delete;
    SimScope &operator=(const SimScope &) = delete;

    ScopeSim *sim() const { return sim_; }

    // Channel 2 is the external trigger input. Gives the simulator's result.
    int setSignal(uint32_t channel, uint32_t waveform, double frequency, double amplitude,
                  uint32_t unit = 0);
    // The level table as scopekit assembles it: entry i from bytes 2i, 2i+1.
    std::array<uint16_t, 44> levels(uint32_t unit = 0) const;
    // Ranges, filters, offsets, timebase and trigger, as scopekit sends them.
    void program(const Acquisition &acquisition, uint32_t unit = 0) const;
    // Start, enable, poll until complete (forcing after `forceAfter` polls);
    // gives the trigger-address word, or -1 when the capture never completed.
    int64_t capture(uint32_t unit = 0, int forceAfter = 50) const;
    Channels read(const Acquisition &acquisition, uint32_t address, uint32_t unit = 0) const;
    // program + capture + read.
    Channels acquire(const Acquisition &acquisition, uint32_t unit = 0) const;

private:
    ScopeSim *sim_;
};

// The index of the trigger sample for a position, as the readout places it.
uint32_t triggerIndex(uint32_t position, uint32_t length);
int peakToPeak(const std::vector<uint16_t> &samples, std::size_t from, std::size_t to);
double midLevel(const std::vector<uint16_t> &samples, std::size_t from, std::size_t to);
// Fractional indexes where the samples rise through `level` (with hysteresis).
std::vector<double> risingCrossings(const std::vector<uint16_t> &samples, double level,
                                    double hysteresis, std::size_t from, std::size_t to);
// First index i in [from, to) with samples[i-1] on one side of `level` and
// samples[i] on the other (rising: below, then at or above); -1 if none.
int64_t firstEdge(const std::vector<uint16_t> &samples, double level, bool falling,
                  std::size_t from, std::size_t to);

}  // namespace scope::simtest
