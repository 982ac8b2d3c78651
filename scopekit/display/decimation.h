#pragma once
// The part of a record that belongs on the screen, reduced to 250 minimum and
// maximum pairs: 500 trace values that keep every peak visible.

#include <cstdint>
#include <span>

#include "common/instrument.h"
#include "scope/records.h"

namespace scope::display {

inline constexpr uint32_t kTraceValues = instrument::kTraceValues;
inline constexpr uint32_t kTraceBlocks = kTraceValues / 2;

// Where the window lies in a record and how it is cut into blocks.
struct WindowGeometry {
    uint32_t windowLength;
    uint32_t blockLength;
    // Window samples per per cent of trigger position: the trigger lands at
    // window index position x this, the same fraction of the screen as of
    // the record.
    uint32_t windowPerPercent;
    // Record samples per per cent: the trigger's index in the record.
    double recordPerPercent;
};

// The geometry for a record: by its length, and for long records by the
// timebase.
WindowGeometry windowGeometry(const CaptureSetup &setup);

// The index of the window's first sample in the record, for a trigger
// position of at most 100.
uint32_t windowStart(const WindowGeometry &geometry, uint16_t triggerPosition);

// 250 blocks of blockLength samples from `window`, each written to `trace` as
// its minimum and maximum in the order in which they first occur.
void decimate(std::span<const uint16_t> window, uint32_t blockLength,
              std::span<uint16_t, kTraceValues> trace);

// Fills the 500 trace values from a channel's record: a short record of
// 10240 samples, the display buffer of the interpolation for the zoom
// timebases (laid out as a short record whatever the record length), or a
// long record of 32768. Trigger positions above 100 count as 100.
void displayData(const CaptureSetup &setup, std::span<uint16_t, kTraceValues> trace,
                 const uint16_t *record);

}  // namespace scope::display
