#include "scopekit/display/interpolation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <span>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scopekit/display/sinc_block_dispatch.h"
#include "scopekit/record_length.h"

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
constexpr double kSamplesPerPercent = 102.4;      // of a short record
constexpr double kLongPointsPerPercent = 327.68;  // of a long display
constexpr double kPercent = 0.01;

// The fast timebases by index: display points per sample with both channels
// (channel mode 2) unless the trigger source is 2, and in every other case;
// whether the caller's mode is used (else linear); the shift of the trigger
// sample; and whether the display spans 32768 points with the trigger at its
// own fraction of them (else 10240 points, the trigger at its sample index).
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
    return {record, record_length::isShortRecord(setup) ? instrument::kShortRecordSamples
                                                        : instrument::kLongRecordSamples};
}

// One work area for the process, like the weight table: calls do not
// overlap, and 100 KB are too much to take from the stack of an application
// thread. It keeps the low 16 bits of each value, all that the display shows.
std::array<uint16_t, kWorkEntries> workArea;

uint16_t lowHalf(int32_t value) { return static_cast<uint16_t>(value); }

void put(int32_t p, int32_t value) {
    assert(p >= 0 && p < kWorkEntries);
    workArea[static_cast<std::size_t>(p)] = lowHalf(value);
}

// The work positions that the display shows, clipped to the work area.
struct WorkWindow {
    int32_t begin;
    int32_t end;
};

WorkWindow shownWindow(const Placement &at) {
    const int32_t shift = at.anchor - at.start;
    return {std::clamp(shift, 0, kWorkEntries), std::clamp(shift + at.points, 0, kWorkEntries)};
}

// Clears the shown positions from `from` on: those before it the fill writes.
void clearShown(const WorkWindow &shown, int32_t from) {
    const int32_t begin = std::max(shown.begin, from);
    if (begin < shown.end)
        std::fill(workArea.begin() + begin, workArea.begin() + shown.end, uint16_t{0});
}

void fillStep(const Record &record, const Placement &at, double factor) {
    for (int32_t k = 0; k < at.points - at.anchor; ++k)
        put(at.anchor + k, record.at(at.start + truncated(k / factor)));
    for (int32_t k = 1; k <= at.anchor; ++k) {
        const int32_t source = at.start - truncated(k / factor);
        if (source >= 0) put(at.anchor - k, record.at(source));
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
            put(p, truncated(prev + m * slope));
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
            put(p, truncated(prev + m * slope));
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

// weights[t][j]: the weight of the sample t - 10 places away at the
// sub-position j/f between two samples. A run of consecutive j is contiguous,
// so a block of gap points is computed side by side, each with its own sum.
// The rows lie one after the other in one array, kKernelColumns apart.
struct SincKernel {
    double factor = 0.0;
    std::array<double, static_cast<std::size_t>(kTaps) * kKernelColumns> weights;
};
SincKernel sincKernel;

double &weight(int32_t tap, int32_t j) {
    return sincKernel.weights[static_cast<std::size_t>(tap * kKernelColumns + j)];
}

void prepareKernel(double factor) {
    if (factor == sincKernel.factor) return;
    sincKernel.factor = factor;
    if (factor <= 1) return;
    for (int32_t j = 1; j < factor; ++j) {
        const double x = j / factor;
        for (int32_t k = -kHalfWidth; k <= kHalfWidth; ++k)
            weight(k + kHalfWidth, j) = std::sin((x - k) * kPi) / ((x - k) * kPi);
    }
}

// The samples s - 10 to s + 10 that a gap after sample s is made of, read
// once per gap; outside 0 to 10239 the nearest end sample stands in.
using Taps = std::array<double, kTaps>;

Taps tapsAround(const Record &record, int32_t s) {
    Taps taps;
    for (int32_t t = 0; t < kTaps; ++t)
        taps[static_cast<std::size_t>(t)] =
            record.at(std::min(s + t - kHalfWidth, kLastSourceSample));
    return taps;
}

// Each gap point is the sum over the 21 taps in order, from k = -10 up,
// starting from 0.0, one multiply and one add per tap: a run of points is
// summed side by side, each point in its own accumulator, which gives the
// same values as one point at a time.
static_assert(kSincTaps == static_cast<std::size_t>(kTaps));

// The gap points of one sample still to be summed: work positions
// gap + from to gap + to - 1.
struct PendingGap {
    uint16_t *gap;
    Taps taps;
    int32_t from;
    int32_t to;
};

// Every gap of a group reads the same weight columns, and the 21 rows of a
// long gap's columns are more than the first-level cache holds. So a group's
// gaps are summed one slice of columns at a time: a slice's rows (21 x 128
// doubles) stay in that cache while every gap of the group reads them. No two
// gaps write the same work position, so the order does not change the result.
constexpr int32_t kSliceColumns = 128;
constexpr std::size_t kGroupGaps = 32;

void interpolateSlice(const PendingGap &pending, int32_t from, int32_t to) {
    static const SincBlockKernel kernel = fastestSincBlockKernel();
    sincRun(kernel, pending.taps.data(), &weight(0, from), kKernelColumns,
            static_cast<std::size_t>(to - from), pending.gap + from);
}

void interpolateGroup(std::span<const PendingGap> group, int32_t end) {
    for (int32_t column = 1; column < end; column += kSliceColumns)
        for (const PendingGap &pending : group) {
            const int32_t from = std::max(pending.from, column);
            const int32_t to = std::min(pending.to, column + kSliceColumns);
            if (from < to) interpolateSlice(pending, from, to);
        }
}

// Of the points p + 1 to p + end - 1 after the sample s placed at p, those
// in the shown work positions: no other work position reaches the display.
// Two samples at the same end of the scale (a clipped stretch) are joined
// flat at once; the others are added to the group. Returns whether a gap was
// added.
bool addGap(PendingGap &pending, const Record &record, int32_t s, int32_t p, int32_t end,
            const WorkWindow &shown) {
    assert(p >= 0 && p + end <= kWorkEntries);
    const int32_t from = std::max(1, shown.begin - p);
    const int32_t to = std::min(end, shown.end - p);
    if (from >= to) return false;
    uint16_t *gap = workArea.data() + p;
    const int32_t here = record.at(s);
    if (here == record.at(s + 1) && (here == kTop || here == kBottom)) {
        std::fill(gap + from, gap + to, lowHalf(here));
        return false;
    }
    pending = {gap, tapsAround(record, s), from, to};
    return true;
}

struct SincLayout {
    int32_t samples;  // placed samples
    int32_t first;    // record index of the first
};

SincLayout sincLayoutOf(const Placement &at, double factor) {
    const int32_t samples = truncated(at.points / factor) + 1;
    const int32_t before = truncated((at.position * samples) * kPercent);
    return {samples, at.start >= before ? at.start - before : at.start};
}

// With a whole factor above 1 the samples sit exactly f apart and the gaps
// fill every position between them: positions 0 to samples x f - 1.
int32_t sincCoverage(const SincLayout &layout, double factor) {
    const bool whole = factor > 1 && factor == std::floor(factor);
    return whole ? layout.samples * static_cast<int32_t>(factor) : 0;
}

void fillSinc(const Record &record, const SincLayout &layout, double factor,
              const WorkWindow &shown) {
    prepareKernel(factor);
    for (int32_t i = 0; i < layout.samples; ++i)
        put(truncated(i * factor), record.at(layout.first + i));
    if (factor <= 1) return;
    const auto end = static_cast<int32_t>(std::ceil(factor));  // j < f
    std::array<PendingGap, kGroupGaps> group;
    std::size_t pending = 0;
    for (int32_t i = 0; i < layout.samples; ++i) {
        if (addGap(group[pending], record, layout.first + i, truncated(i * factor), end, shown))
            ++pending;
        if (pending == group.size() || (pending > 0 && i + 1 == layout.samples)) {
            interpolateGroup(std::span(group).first(pending), end);
            pending = 0;
        }
    }
}

// Display m shows work position m + anchor - start. Positions before the
// work area (the first 40 points at trigger position 0) repeat the first
// value copied, those past it (the tail from position 77 on) the last: the
// trace runs on level to the screen's edge instead of dropping to 0.
void copyOut(uint16_t *display, const Placement &at, const WorkWindow &shown) {
    const int32_t shift = at.anchor - at.start;
    const int32_t leading = shown.begin - shift;  // display points before the work area
    const int32_t inside = shown.end - shown.begin;
    assert(leading >= 0 && inside > 0 && leading + inside <= at.points);
    const auto first = workArea.begin() + shown.begin;
    const auto last = workArea.begin() + shown.end;
    std::copy(first, last, display + leading);
    std::fill(display, display + leading, *first);
    std::fill(display + leading + inside, display + at.points, *(last - 1));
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
    const WorkWindow shown = shownWindow(at);
    if (mode == kStepMode) {
        clearShown(shown, 0);
        fillStep(samples, at, factor);
    } else if (mode == kLinearMode) {
        clearShown(shown, 0);
        fillLinear(samples, at, factor);
    } else {
        const SincLayout layout = sincLayoutOf(at, factor);
        clearShown(shown, sincCoverage(layout, factor));
        fillSinc(samples, layout, factor, shown);
    }
    copyOut(display, at, shown);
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
    interpolateDisplayBuffer(row.modeHonoured ? mode : kLinearMode, factorFor(*setup, row), display,
                             record, *setup);
    return setup->timebase;
}

}  // namespace scope::display

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdChannelDataBuffer(const CaptureSetup *setup, uint32_t mode,
                                                  uint16_t *display, const uint16_t *record) {
    return scope::display::channelDataBuffer(setup, scope::low16(mode), display, record);
}
}
