/*
 * Reduces a captured record to a fixed-size screen trace. The setup selects a window geometry, the
 * trigger position places that window in the record, and a block kernel turns each of its equal
 * blocks into trace values. The geometries are checked at compile time, so the run-time path does
 * no bounds check of its own and relies on the record having the length the setup implies.
 */
#include "scopekit/display/decimation.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "scope/scopekit.h"
#include "scopekit/display/decimation_block_dispatch.h"
#include "scopekit/record_length.h"

namespace scope::display {
namespace {

constexpr double kPercent = instrument::kLastTriggerPosition;

constexpr WindowGeometry kShortRecordWindow{10000, 40, 100,
                                            instrument::kShortRecordSamples / kPercent};

// A long record's window spans 100 x factor samples in blocks of 0.4 x factor.
constexpr WindowGeometry longRecordWindow(uint32_t factor) {
    // A factor of 200 gives a window of 20000 samples in 250 blocks of 80, with 200 window samples
    // per percent.
    return {100 * factor, static_cast<uint32_t>(factor * 0.4), factor,
            instrument::kLongRecordSamples / kPercent};
}

// By timebase. The zoom timebases decimate the interpolation's display
// buffer, which has the short record's layout.
constexpr std::array<WindowGeometry, instrument::kFirstSlowTimebase + 1> kLongRecordWindows{{
    kShortRecordWindow,    kShortRecordWindow,    kShortRecordWindow,    kShortRecordWindow,  // 0-3
    kShortRecordWindow,    kShortRecordWindow,    kShortRecordWindow,    kShortRecordWindow,  // 4-7
    kShortRecordWindow,    kShortRecordWindow,                                                // 8-9
    longRecordWindow(200), longRecordWindow(200), longRecordWindow(200),  // 10-12
    longRecordWindow(250), longRecordWindow(200), longRecordWindow(200),  // 13-15
    longRecordWindow(250), longRecordWindow(200), longRecordWindow(200),  // 16-18
    longRecordWindow(250), longRecordWindow(200), longRecordWindow(200),  // 19-21
    longRecordWindow(250), longRecordWindow(200), longRecordWindow(195),  // 22-24
    longRecordWindow(200),                                                // 25 and above
}};

// Every window's blocks cover it exactly and it fits in its record with the
// trigger at either end.
constexpr bool fitsItsRecord(const WindowGeometry &g, uint32_t recordSamples) {
    // The last condition keeps windowStart from going negative, which its unsigned result would
    // turn into a huge offset.
    return g.blockLength * kTraceBlocks == g.windowLength && g.windowLength <= recordSamples &&
           g.windowPerPercent <= g.recordPerPercent;
}
static_assert(fitsItsRecord(kShortRecordWindow, instrument::kShortRecordSamples));
static_assert(std::all_of(kLongRecordWindows.begin() + instrument::kLastZoomTimebase + 1,
                          kLongRecordWindows.end(), [](const WindowGeometry &g) {
                              return fitsItsRecord(g, instrument::kLongRecordSamples);
                          }));

}  // namespace

WindowGeometry windowGeometry(const CaptureSetup &setup) {
    if (record_length::isShortRecord(setup)) return kShortRecordWindow;
    // Timebases past the table share its last entry, so 30 is treated as 25.
    return kLongRecordWindows[std::min<std::size_t>(setup.timebase, kLongRecordWindows.size() - 1)];
}

// Lines up the trigger's sample in the record with its place on the screen. With 102.4 record and
// 100 window samples per percent, position 50 gives 5119 - 4999 = 120. The clamps to 0 make
// position 0 start at entry 0.
uint32_t windowStart(const WindowGeometry &geometry, uint16_t triggerPosition) {
    const auto trigger = static_cast<int32_t>(triggerPosition * geometry.recordPerPercent);
    const auto triggerOnScreen = static_cast<int32_t>(triggerPosition * geometry.windowPerPercent);
    return static_cast<uint32_t>(std::max(trigger - 1, 0) - std::max(triggerOnScreen - 1, 0));
}

void decimate(std::span<const uint16_t> window, uint32_t blockLength,
              std::span<uint16_t, kTraceValues> trace) {
    // The kernel is chosen once, on the first call, and kept for later ones. The assertion
    // vanishes in builds with NDEBUG, so callers must themselves supply enough samples.
    static const DecimationKernel kernel = fastestDecimationKernel();
    assert(blockLength >= 1 && window.size() >= std::size_t{kTraceBlocks} * blockLength);
    decimateBlocks(kernel, window.data(), blockLength, kTraceBlocks, trace.data());
}

void displayData(const CaptureSetup &setup, std::span<uint16_t, kTraceValues> trace,
                 const uint16_t *record) {
    const WindowGeometry geometry = windowGeometry(setup);
    // A position beyond the last one would push the window past the end of the record, so it is
    // limited before the start is computed.
    const uint16_t position = std::min(setup.triggerPosition, instrument::kLastTriggerPosition);
    const std::span<const uint16_t> window(record + windowStart(geometry, position),
                                           geometry.windowLength);
    decimate(window, geometry.blockLength, trace);
}

}  // namespace scope::display

extern "C" {

// Gives 1 even for a null argument, in which case the trace is left untouched. The trace must have
// room for kTraceValues entries.
SCOPE_API uint16_t SCOPE_CALL sdGetDisplayData(const CaptureSetup *setup, uint16_t *trace,
                                               const uint16_t *record) {
    if (setup && trace && record) {
        scope::display::displayData(
            *setup,
            std::span<uint16_t, scope::display::kTraceValues>(trace, scope::display::kTraceValues),
            record);
    }
    return 1;
}
}
