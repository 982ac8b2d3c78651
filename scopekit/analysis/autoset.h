#pragma once
// Autoset: for each channel asked for, a volts-per-division range at which
// the signal swings over a useful part of the screen and a timebase at which
// a few periods show, found by forced trial captures.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/instrument.h"
#include "scope/records.h"

namespace scope::analysis {

// A working buffer holds a long record, and the ground line needs this many.
inline constexpr std::size_t kWorkingEntries = instrument::kGroundLineEntries;

// Zeroed working buffers of `entries` samples; null when none can be had.
using WorkingBufferSource = std::unique_ptr<uint16_t[]> (*)(std::size_t entries);
std::unique_ptr<uint16_t[]> heapWorkingBuffer(std::size_t entries);

struct AutosetRequest {
    uint16_t unit;
    CaptureSetup *setup;
    AutosetSettings *settings;
    const TriggerSettings *trigger;
    ChannelPositions *positions;
    const uint16_t *levels;
};

// Runs the range phases and then the timebase phases of the channels that
// the settings ask for and gives 1; the results are in the settings, the
// setup keeps the source and timebase of the last trial capture, and the
// positions end at 64, 192, 64, 192, 128. Gives 0, with nothing sent and
// nothing written, for a null record or level table, or when the four
// working buffers cannot be had.
uint16_t autoset(const AutosetRequest &request,
                 WorkingBufferSource workingBuffer = heapWorkingBuffer);

}  // namespace scope::analysis
