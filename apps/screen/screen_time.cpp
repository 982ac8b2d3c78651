#include "apps/screen/screen_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace demo {
namespace {

constexpr double kDivisions = 10;
constexpr double kPercent = SCOPE_LAST_TRIGGER_POSITION;
constexpr uint16_t kLastTableTimebase = SCOPE_FIRST_SLOW_TIMEBASE - 1;

// sdChannelDataBuffer's interpolation factors on timebases 0 to 9: the first
// with both channels and a channel trigger, the second otherwise.
struct Factors {
    double bothChannels;
    double otherwise;
};
constexpr std::array<Factors, SCOPE_LAST_ZOOM_TIMEBASE + 1> kFactors{{
    {2500, 1250},
    {1000, 500},
    {500, 250},
    {250, 125},
    {100, 50},
    {50, 25},
    {25, 12.5},
    {10, 5},
    {5, 2.5},
    {2.5, 1.25},
}};
// Trigger source 2 makes the SDK take the second factor with both channels.
constexpr uint16_t kSecondFactorSource = 2;
// The display buffer's trigger sample: the record's short-record trigger
// index moved on by this on some timebases, and never below the minimum.
constexpr std::array<uint16_t, SCOPE_LAST_ZOOM_TIMEBASE + 1> kStartCorrection{0, 0, 0, 0,  0,
                                                                              6, 6, 6, 12, 0};
constexpr double kLowestStart = 40;
// Timebases below this interpolate into 32768 points, from an anchor placed
// on that scale; the others into 10240.
constexpr uint16_t kFirstShortBufferTimebase = 5;
constexpr double kLongBufferPoints = SCOPE_LONG_RECORD_SAMPLES;
constexpr double kShortBufferPoints = SCOPE_SHORT_RECORD_SAMPLES;
constexpr uint16_t kLastCallerModeTimebase = 3;

// sdGetDisplayData's window of a short record: 10000 points. A long record's
// window is 100 times a factor by timebase (from 10 on; 0 to 9 decimate the
// display buffer, which has the short layout).
constexpr double kShortWindowPoints = 10000;
constexpr std::array<double, SCOPE_FIRST_SLOW_TIMEBASE> kLongWindowFactor{
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-9: short layout
    200, 200, 200, 250, 200, 200, 250, 200, 200, 250,  // 10-19
    200, 200, 250, 200, 195};                          // 20-24
constexpr double kLongWindowPerFactor = 100;
// The slow timebases' 256 samples span the screen.
constexpr double kSlowScreenPoints = SCOPE_SLOW_READOUT_SAMPLES;
// Roll mode: fifty steps an interval, one roll value a step, and the
// interval is a division.
constexpr double kRollValuesPerDivision = 50;

bool slow(const Options &o) { return o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE; }
bool zoomed(const Options &o) { return o.timebase <= SCOPE_LAST_ZOOM_TIMEBASE; }
bool bothChannels(const Options &o) { return o.channelMode == 2; }

double shortTriggerIndex(uint16_t position) {
    return triggerIndex(position, SCOPE_SHORT_RECORD_SAMPLES);
}

// The display buffer's start: the record index that lands at the same
// display index.
double bufferStart(const Options &o) {
    return std::max(kLowestStart,
                    shortTriggerIndex(o.triggerPosition) + kStartCorrection[o.timebase]);
}

double bufferPoints(const Options &o) {
    return o.timebase < kFirstShortBufferTimebase ? kLongBufferPoints : kShortBufferPoints;
}

// The work position of the display buffer's start.
double bufferAnchor(const Options &o) {
    if (o.timebase >= kFirstShortBufferTimebase) return bufferStart(o);
    return o.triggerPosition >= kPercent
               ? kLongBufferPoints - 1
               : std::trunc(o.triggerPosition * (kLongBufferPoints / kPercent));
}

// The sin(x)/x method places its samples from the first one it uses, not
// from the start; this is where record index 0 lands before the shift to the
// start.
double sincOrigin(const Options &o, double f) {
    const double used = std::trunc(bufferPoints(o) / f) + 1;
    const double before = std::trunc(o.triggerPosition * used * 0.01);
    const double start = bufferStart(o);
    const double first = start >= before ? start - before : start;
    return start - bufferAnchor(o) - first * f;
}

bool heldSamples(const Options &o) {
    return o.timebase <= kLastCallerModeTimebase && o.interpolation == kStepInterpolation;
}

bool sincPlacement(const Options &o) {
    return o.timebase <= kLastCallerModeTimebase && o.interpolation != kStepInterpolation &&
           o.interpolation != kLinearInterpolation;
}

double recordShift(const Options &o) { return interpolationOffset(o); }

}  // namespace

uint32_t interpolationOffset(const Options &o) {
    if (!o.longRecord || !zoomed(o)) return 0;
    return triggerIndex(o.triggerPosition, SCOPE_LONG_RECORD_SAMPLES) -
           triggerIndex(o.triggerPosition, SCOPE_SHORT_RECORD_SAMPLES);
}

SampleRate captureRate(const Options &o, const ScopeSim *sim, uint32_t unit) {
    if (!slow(o)) {
        // Timebase 10 with both channels and trigger source 2 sends timebase
        // 11's sample-rate packet.
        const bool asNext = o.timebase == SCOPE_LAST_ZOOM_TIMEBASE + 1 && bothChannels(o) &&
                            o.triggerSource == kSecondFactorSource;
        const auto timebase = static_cast<uint16_t>(o.timebase + (asNext ? 1 : 0));
        return {instrumentSampleRate(timebase, bothChannels(o)), false};
    }
    ScopeSimStatus status{};
    if (sim && scopesimGetStatus(sim, unit, &status) == 1 && status.sampleRate > 0)
        return {status.sampleRate, true};
    return {};
}

double pointsPerSample(const Options &o) {
    if (!zoomed(o)) return 1;
    const Factors &f = kFactors[o.timebase];
    return bothChannels(o) && o.triggerSource != kSecondFactorSource ? f.bothChannels : f.otherwise;
}

double pointsPerDivision(const Options &o) {
    if (slow(o)) return kSlowScreenPoints / kDivisions;
    if (!o.longRecord || zoomed(o)) return kShortWindowPoints / kDivisions;
    return kLongWindowFactor[o.timebase] * kLongWindowPerFactor / kDivisions;
}

double displayIndexOfSample(const Options &o, double index) {
    if (!zoomed(o)) return index;
    const double f = pointsPerSample(o);
    const double source = index - recordShift(o);
    if (sincPlacement(o)) return sincOrigin(o, f) + source * f;
    const double start = bufferStart(o);
    return start + (source - start) * f;
}

double sampleAtDisplayIndex(const Options &o, double point) {
    if (!zoomed(o)) return point;
    const double f = pointsPerSample(o);
    if (sincPlacement(o)) return (point - sincOrigin(o, f)) / f + recordShift(o);
    const double start = bufferStart(o);
    return start + (point - start) / f + recordShift(o);
}

DisplayRange heldDisplayPoints(const Options &o) {
    if (slow(o)) return {0, kSlowScreenPoints};
    if (!zoomed(o)) return {0, static_cast<double>(recordSamples(o))};
    // The interpolation reads the first 10240 samples from the offset, fills
    // its work positions 1 to N - 1 (display index = work position - anchor
    // + start), and copies out from the second point on.
    const double shift = recordShift(o);
    const double fromSamples = std::ceil(displayIndexOfSample(o, shift));
    const double toSamples =
        std::floor(displayIndexOfSample(o, shift + kShortBufferPoints - 1)) + 1;
    const double toWork = bufferPoints(o) - bufferAnchor(o) + bufferStart(o);
    const double fromWork = bufferStart(o) - bufferAnchor(o) + 1;
    const double first = std::max({1.0, fromSamples, fromWork});
    const double end = std::min({bufferPoints(o), toSamples, toWork});
    return {first, std::max(first, end)};
}

double triggerDisplayIndex(const Options &o, std::span<const uint16_t> source,
                           std::optional<uint16_t> level) {
    const uint32_t trigger = triggerIndex(o.triggerPosition, recordSamples(o));
    if (heldSamples(o)) {
        // The held samples step at the start of the trigger sample's hold,
        // which reaches back f - 1 points before its place.
        const bool heldBack = trigger - recordShift(o) <= bufferStart(o);
        return displayIndexOfSample(o, trigger) - (heldBack ? pointsPerSample(o) - 1 : 0);
    }
    double at = trigger;
    if (level && trigger > 0 && trigger < source.size()) {
        // The record's samples are whole counts: the one before may sit on
        // the level that the instrument saw crossed after it.
        const double crossed = SCOPE_SAMPLE_MAX - *level;
        const double before = static_cast<int16_t>(source[trigger - 1]);
        const double after = static_cast<int16_t>(source[trigger]);
        const bool brackets = o.slope == 0 ? before <= crossed && crossed <= after
                                           : before >= crossed && crossed >= after;
        if (brackets && before != after) at = trigger - 1 + (crossed - before) / (after - before);
    }
    return displayIndexOfSample(o, at);
}

ScreenWindow screenWindow(const Options &o) {
    if (slow(o)) return {0, SCOPE_SLOW_READOUT_SAMPLES};
    const auto length = static_cast<uint32_t>(pointsPerDivision(o) * kDivisions);
    const bool longLayout = o.longRecord && !zoomed(o);
    const double perPercent =
        longLayout ? SCOPE_LONG_RECORD_SAMPLES / kPercent : SCOPE_SHORT_RECORD_SAMPLES / kPercent;
    // sdGetDisplayData puts the trigger index at the same fraction of the
    // window as of the record.
    const auto trigger = static_cast<int64_t>(o.triggerPosition * perPercent);
    const auto onScreen = static_cast<int64_t>(o.triggerPosition * (length / kPercent));
    const int64_t start = std::max<int64_t>(trigger - 1, 0) - std::max<int64_t>(onScreen - 1, 0);
    return {static_cast<uint32_t>(start), length};
}

ScreenTime screenTime(const Options &o, const SampleRate &rate, double zoom) {
    ScreenTime time;
    time.rate = rate;
    time.pointsPerSample = pointsPerSample(o);
    time.pointsPerDivision = pointsPerDivision(o) / zoom;
    if (rate.perSecond && *rate.perSecond > 0)
        time.secondsPerDivision = time.pointsPerDivision / (time.pointsPerSample * *rate.perSecond);
    return time;
}

ScreenTime rollScreenTime(double interval) {
    ScreenTime time;
    time.pointsPerDivision = kRollValuesPerDivision;
    if (interval > 0) {
        time.rate.perSecond = kRollValuesPerDivision / interval;
        time.secondsPerDivision = interval;
    }
    return time;
}

std::string timePerDivisionText(const ScreenTime &time) {
    if (!time.secondsPerDivision) return "time/div unknown";
    return formatSeconds(*time.secondsPerDivision) + "/div";
}

std::vector<SettingsLine> timeLines(const ScreenTime &time, const DisplaySampling &nominal) {
    std::vector<SettingsLine> lines;
    lines.push_back({"time/div",
                     time.secondsPerDivision ? formatSeconds(*time.secondsPerDivision)
                                             : "unknown (sample rate not reported)",
                     std::nullopt});
    std::string rate = "unknown";
    if (time.rate.perSecond)
        rate = formatRate(*time.rate.perSecond) + (time.rate.fromSimulator ? " (simulator)" : "");
    lines.push_back({"sample rate", rate, std::nullopt});
    const std::string perDivision = nominal.secondsPerDivision
                                        ? formatSeconds(*nominal.secondsPerDivision) + "/div"
                                        : "no time/div";
    lines.push_back(
        {"SDK nominal", perDivision + ", " + formatRate(nominal.samplesPerSecond), std::nullopt});
    return lines;
}

std::optional<uint16_t> nearestTimebase(const Options &o, double secondsPerDivision) {
    if (!std::isfinite(secondsPerDivision) || secondsPerDivision <= 0) return std::nullopt;
    std::optional<uint16_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    Options candidate = o;
    for (uint16_t timebase = 0; timebase <= kLastTableTimebase; ++timebase) {
        candidate.timebase = timebase;
        const ScreenTime time = screenTime(candidate, captureRate(candidate, nullptr, 0));
        if (!time.secondsPerDivision) continue;
        const double distance = std::abs(std::log(*time.secondsPerDivision / secondsPerDivision));
        // A hair of slack, so that a tie goes to the faster timebase.
        if (distance < bestDistance - 1e-12) {
            bestDistance = distance;
            best = timebase;
        }
    }
    return best;
}

}  // namespace demo
