#include "scopelink/readout/device_interpolation.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopelink.h"

namespace scope::readout {
namespace {

using instrument::kLastTriggerPosition;
using instrument::kShortRecordSamples;

// Only the short record's samples are read, whatever the setup.
constexpr uint32_t kLastRecordIndex = kShortRecordSamples - 1;

// An index placed by the trigger position: trunc(base + position x perPercent),
// with its own value at 100 per cent.
struct PercentPlacement {
    double base;
    double perPercent;
    uint32_t at100;

    uint32_t at(uint16_t position) const {
        if (position == kLastTriggerPosition) return at100;
        return static_cast<uint32_t>(base + position * perPercent);
    }
};

// The record index of the trigger sample.
constexpr PercentPlacement kTriggerSample{0.0, kShortRecordSamples / 100.0, kLastRecordIndex};

// How the output is laid out, by timebase: its length and where the trigger
// sample lands in it. From timebase 4 on, the trigger sample keeps its record
// index.
struct OutputLayout {
    uint32_t points;
    PercentPlacement anchor;
};

constexpr uint16_t kFirstRecordLengthTimebase = 4;
constexpr std::array<OutputLayout, 2> kOutputLayouts{{
    {40000, {10000.0, 200.0, 29999}},       // timebase 0 to 3
    {kShortRecordSamples, kTriggerSample},  // timebase 4 and above
}};

const OutputLayout &layoutFor(const CaptureSetup &setup) {
    return kOutputLayouts[setup.timebase < kFirstRecordLengthTimebase ? 0 : 1];
}

constexpr uint16_t kTwoChannels = 2;
constexpr uint16_t kSingleRateTriggerSource = 2;
constexpr uint32_t kSingleFactor = 40;
constexpr uint32_t kDoubleFactor = 80;

// Output points per source sample.
uint32_t stretchFactor(const CaptureSetup &setup) {
    const bool doubled =
        setup.channelMode == kTwoChannels && setup.triggerSource != kSingleRateTriggerSource;
    return doubled ? kDoubleFactor : kSingleFactor;
}

// Positions above 100 would put the trigger sample past the record and the
// anchor past the output; they count as 100.
uint16_t triggerPosition(const CaptureSetup &setup) {
    return std::min(setup.triggerPosition, kLastTriggerPosition);
}

uint16_t sampleAt(const uint16_t *record, int64_t index) {
    return record[std::clamp<int64_t>(index, 0, kLastRecordIndex)];
}

// Where the stretch runs: the record index of the trigger sample, its output
// index, the output length and the factor.
struct Stretch {
    int64_t start;
    int64_t anchor;
    int64_t points;
    uint32_t factor;
};

Stretch stretchFor(const CaptureSetup &setup) {
    const uint16_t position = triggerPosition(setup);
    const OutputLayout &layout = layoutFor(setup);
    return {kTriggerSample.at(position), layout.anchor.at(position), layout.points,
            stretchFactor(setup)};
}

uint16_t pointOnLine(uint16_t from, double slope, uint32_t step) {
    return static_cast<uint16_t>(from + step * slope);
}

// One segment per source sample after the trigger sample, from the anchor
// towards the end of the output.
void stretchForward(const Stretch &s, uint16_t *output, const uint16_t *record) {
    const double segments = static_cast<double>(s.points - s.anchor) / s.factor;
    uint16_t prev = record[s.start];
    for (int64_t i = 0; static_cast<double>(i) < segments; ++i) {
        const uint16_t next = sampleAt(record, s.start + i + 1);
        const double slope = (next - prev) / static_cast<double>(s.factor);
        for (uint32_t m = 0; m < s.factor; ++m) {
            const int64_t p = s.anchor + i * s.factor + m;
            if (p < s.points) output[p] = pointOnLine(prev, slope, m);
        }
        prev = next;
    }
}

// One segment per source sample before the trigger sample, from the anchor
// towards the start of the output.
void stretchBackward(const Stretch &s, uint16_t *output, const uint16_t *record) {
    const double segments = static_cast<double>(s.anchor) / s.factor;
    uint16_t prev = record[s.start];
    for (int64_t i = 0; static_cast<double>(i) < segments; ++i) {
        const uint16_t cur = sampleAt(record, s.start - 1 - i);
        const double slope = (cur - prev) / static_cast<double>(s.factor);
        for (uint32_t m = 0; m < s.factor; ++m) {
            const int64_t p = s.anchor - i * s.factor - m;
            if (p >= 0) output[p] = pointOnLine(prev, slope, m);
        }
        prev = cur;
    }
}

}  // namespace

uint16_t stretchRecord(const CaptureSetup &setup, uint16_t selector, uint16_t *output,
                       const uint16_t *record) {
    if (selector != kStretchSelector) return 0;
    const Stretch stretch = stretchFor(setup);
    stretchForward(stretch, output, record);
    stretchBackward(stretch, output, record);
    output[0] = output[1];
    return kStretchSelector;
}

}  // namespace scope::readout

// Reaches no unit, so it holds no driver table.
extern "C" SCOPE_API uint16_t SCOPE_CALL dsoFFTBuffer(const CaptureSetup *setup, uint32_t selector,
                                                      uint16_t *output, const uint16_t *record) {
    if (!setup || !output || !record) return 0;
    return scope::readout::stretchRecord(*setup, scope::low16(selector), output, record);
}
