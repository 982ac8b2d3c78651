#include "scopekit/display/interpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/sdk/forwarding.h"

namespace scope::display {
namespace {

using instrument::kLastTriggerPosition;
using instrument::kLastZoomTimebase;

constexpr int32_t kLongDisplayPoints = static_cast<int32_t>(instrument::kLongRecordSamples);
constexpr int32_t kShortDisplayPoints = static_cast<int32_t>(instrument::kShortRecordSamples);
// The interpolating timebases take their samples from the first 10240.
constexpr int32_t kLastSourceSample = kShortDisplayPoints - 1;
// The trigger sample never sits closer than this to the start of the record.
constexpr int32_t kMinimumStart = 40;
constexpr double kSamplesPerPercent = 102.4;       // of a short record
constexpr double kLongPointsPerPercent = 327.68;  // of a long display
constexpr double kPercent = 0.01;

// The fast timebases by index: display points per sample when both channels
// share the converters (channel mode 2, trigger source other than 2) and
// otherwise, whether the caller's mode is used (else linear), the shift of
// the trigger sample, and whether the display spans 32768 points with the
// trigger at its own fraction of them (else 10240, trigger at the sample).
struct ZoomTimebase {
    double bothChannelsFactor;
    double otherFactor;
    bool modeHonoured;
    int32_t startCorrection;
    bool longDisplay;
};

constexpr std::array<ZoomTimebase, kLastZoomTimebase + 1> kZoomTimebases{{
    {2500, 1250, true, 0, true},   // 0
    {1000, 500, true, 0, true},    // 1
    {500, 250, true, 0, true},     // 2
    {250, 125, true, 0, true},     // 3
    {100, 50, false, 0, true},     // 4
    {50, 25, false, 6, false},     // 5
    {25, 12.5, false, 6, false},   // 6
    {10, 5, false, 6, false},      // 7
    {5, 2.5, false, 12, false},    // 8
    {2.5, 1.25, false, 0, false},  // 9
}};

constexpr uint16_t kSharedTriggerSource = 2;
constexpr uint16_t kBothChannels = 2;

double factorFor(const CaptureSetup &setup, const ZoomTimebase &row) {
    const bool shared =
        setup.channelMode == kBothChannels && setup.triggerSource != kSharedTriggerSource;
    return shared ? row.bothChannelsFactor : row.otherFactor;
}

int32_t truncated(double value) { return static_cast<int32_t>(value); }

// Where the trigger sample is taken from and where it lands.
struct Placement {
    int32_t position;  // trigger position, 0 to 100
    int32_t start;     // record index of the trigger sample
    int32_t anchor;    // its work position
    int32_t points;    // display points filled
};

Placement placementOf(const CaptureSetup &setup, const ZoomTimebase &row) {
    const uint16_t position = std::min(setup.triggerPosition, kLastTriggerPosition);
    const bool atEnd = position == kLastTriggerPosition;
    const int32_t trigger = atEnd ? kLastSourceSample : truncated(position * kSamplesPerPercent);
    const int32_t start = std::max(trigger + row.startCorrection, kMinimumStart);
    if (!row.longDisplay) return {position, start, start, kShortDisplayPoints};
    const int32_t anchor =
        atEnd ? kLongDisplayPoints - 1 : truncated(position * kLongPointsPerPercent);
    return {position, start, anchor, kLongDisplayPoints};
}

// The caller's record, read no further than its length: indexes past either
// end read the nearest sample.
class Record {
public:
    explicit Record(std::span<const uint16_t> samples) : samples_(samples) {}
    int32_t at(int32_t index) const {
        const int32_t last = static_cast<int32_t>(samples_.size()) - 1;
        return samples_[static_cast<std::size_t>(std::clamp(index, 0, last))];
    }

private:
    std::span<const uint16_t> samples_;
};

std::span<const uint16_t> recordOf(const CaptureSetup &setup, const uint16_t *record) {
    return {record, sdk::isShortRecord(setup) ? instrument::kShortRecordSamples
                                              : instrument::kLongRecordSamples};
}

// One work area for the process, like the weight table; calls do not overlap,
// and 200 KB are too much for the stack of an application thread.
std::array<int32_t, kWorkEntries> workArea;

void fillStep(const Record &record, const Placement &at, double factor) {
    for (int32_t k = 0; k < at.points - at.anchor; ++k)
        workArea[static_cast<std::size_t>(at.anchor + k)] =
            record.at(at.start + truncated(k / factor));
    for (int32_t k = 1; k <= at.anchor; ++k) {
        const int32_t source = at.start - truncated(k / factor);
        if (source >= 0) workArea[static_cast<std::size_t>(at.anchor - k)] = record.at(source);
    }
}

// Lines from the anchor outward, f positions per sample; with a fractional f
// a segment may begin inside the previous one, which it overwrites.
void fillLinear(const Record &record, const Placement &at, double factor) {
    const double forwardSegments = (at.points - at.anchor) / factor;
    int32_t prev = record.at(at.start);
    for (int32_t i = 0; i < forwardSegments; ++i) {
        const int32_t next = record.at(std::min(at.start + i + 1, kLastSourceSample));
        const double slope = (next - prev) / factor;
        int32_t p = at.anchor + truncated(i * factor);
        int32_t m = 0;
        do {
            if (p >= at.points) break;
            workArea[static_cast<std::size_t>(p)] = truncated(prev + m * slope);
            ++m;
            ++p;
        } while (m < factor);
        prev = next;
    }
    // Backward, never down to position 0.
    const double backwardSegments = at.anchor / factor;
    prev = record.at(at.start);
    for (int32_t i = 0; i < backwardSegments; ++i) {
        const int32_t current = record.at(at.start - 1 - i);
        const double slope = (current - prev) / factor;
        int32_t p = at.anchor - truncated(i * factor);
        int32_t m = 0;
        do {
            if (p <= 0) break;
            workArea[static_cast<std::size_t>(p)] = truncated(prev + m * slope);
            ++m;
            --p;
        } while (m < factor);
        prev = current;
    }
}

// ---------------------------------------------------------------- sin(x)/x

constexpr int32_t kHalfWidth = 10;
constexpr int32_t kTaps = 2 * kHalfWidth + 1;
constexpr double kPi = 3.141592653589793;
constexpr int32_t kTop = instrument::kSampleMax;
constexpr int32_t kBottom = instrument::kSampleMin;

// Row k + 10: weight of the sample k places away; column j: sub-position j/f.
struct SincKernel {
    double factor = 0.0;
    std::array<std::array<double, kKernelColumns>, kTaps> weights;
};
SincKernel sincKernel;

void prepareKernel(double factor) {
    if (factor == sincKernel.factor) return;
    sincKernel.factor = factor;
    if (factor <= 1) return;
    for (int32_t j = 1; j < factor; ++j) {
        const double x = j / factor;
        for (int32_t k = -kHalfWidth; k <= kHalfWidth; ++k) {
            sincKernel.weights[static_cast<std::size_t>(k + kHalfWidth)]
                              [static_cast<std::size_t>(j)] =
                std::sin((x - k) * kPi) / ((x - k) * kPi);
        }
    }
}

void fillGap(const Record &record, int32_t s, int32_t p, double factor) {
    const int32_t here = record.at(s);
    const int32_t after = record.at(s + 1);
    const bool flat = here == after && (here == kTop || here == kBottom);
    for (int32_t j = 1; j < factor; ++j) {
        int32_t value = here;
        if (!flat) {
            double sum = 0.0;
            for (int32_t k = -kHalfWidth; k <= kHalfWidth; ++k)
                sum += record.at(std::min(s + k, kLastSourceSample)) *
                       sincKernel.weights[static_cast<std::size_t>(k + kHalfWidth)]
                                         [static_cast<std::size_t>(j)];
            value = static_cast<int16_t>(truncated(sum));
        }
        workArea[static_cast<std::size_t>(p + j)] = value;
    }
}

void fillSinc(const Record &record, const Placement &at, double factor) {
    const int32_t samples = truncated(at.points / factor) + 1;
    const int32_t before = truncated((at.position * samples) * kPercent);
    const int32_t first = at.start >= before ? at.start - before : at.start;
    prepareKernel(factor);
    for (int32_t i = 0; i < samples; ++i)
        workArea[static_cast<std::size_t>(truncated(i * factor))] = record.at(first + i);
    if (factor <= 1) return;
    for (int32_t i = 0; i < samples; ++i)
        fillGap(record, first + i, truncated(i * factor), factor);
}

// Display m shows work position m + anchor - start; positions outside the
// work area show 0, as the cleared area would.
void copyOut(uint16_t *display, const Placement &at) {
    const int32_t shift = at.anchor - at.start;
    for (int32_t m = 0; m < at.points; ++m) {
        const int32_t p = m + shift;
        display[m] = p >= 0 && p < kWorkEntries
                         ? static_cast<uint16_t>(workArea[static_cast<std::size_t>(p)])
                         : uint16_t{0};
    }
    display[0] = display[1];
}

bool usableFactor(double factor) { return factor >= 1 && factor < kKernelColumns; }

}  // namespace

uint16_t interpolateDisplayBuffer(uint16_t mode, double factor, uint16_t *display,
                                  const uint16_t *record, const CaptureSetup &setup) {
    if (!display || !record || setup.timebase > kLastZoomTimebase || !usableFactor(factor))
        return 1;
    const Placement at = placementOf(setup, kZoomTimebases[setup.timebase]);
    const Record samples(recordOf(setup, record));
    workArea.fill(0);
    if (mode == kStepMode)
        fillStep(samples, at, factor);
    else if (mode == kLinearMode)
        fillLinear(samples, at, factor);
    else
        fillSinc(samples, at, factor);
    copyOut(display, at);
    return 1;
}

uint16_t channelDataBuffer(const CaptureSetup *setup, uint16_t mode, uint16_t *display,
                           const uint16_t *record) {
    if (!setup) return 1;
    if (setup->timebase > kLastZoomTimebase) {
        if (display && record) {
            const auto samples = recordOf(*setup, record);
            std::copy(samples.begin(), samples.end(), display);
        }
        return 1;
    }
    const ZoomTimebase &row = kZoomTimebases[setup->timebase];
    interpolateDisplayBuffer(row.modeHonoured ? mode : kLinearMode, factorFor(*setup, row),
                             display, record, *setup);
    return setup->timebase;
}

}  // namespace scope::display

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdChannelDataBuffer(const CaptureSetup *setup, uint32_t mode,
                                                  uint16_t *display, const uint16_t *record) {
    return scope::display::channelDataBuffer(setup, scope::low16(mode), display, record);
}

}
