#include "apps/screen/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "apps/screen/pictures.h"
#include "apps/screen/screen_time.h"
#include "scope/scopekit.h"

namespace demo {
namespace {

// The steps within each decade.
constexpr std::array<double, 3> kSteps{1, 2, 5};
constexpr double kDecade = 10;
// A trace value of 300 or more is a gap: no line to or from it.
constexpr uint16_t kGap = 300;
constexpr double kTraceValues = SCOPE_TRACE_VALUES;
// Zooms this close count as the same.
constexpr double kSameZoom = 1e-9;

bool slow(const Options &o) { return o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE; }

// The SDK's screen: its window, and its centre.
ZoomWindow sdkWindow(const Options &o) {
    const ScreenWindow window = screenWindow(o);
    return {static_cast<double>(window.start), static_cast<double>(window.length)};
}
double sdkCentre(const Options &o) {
    const ZoomWindow window = sdkWindow(o);
    return window.first + window.length / 2;
}

// The display indexes that the record spans.
DisplayRange recordSpan(const Options &o) {
    if (slow(o)) return heldDisplayPoints(o);
    return {displayIndexOfSample(o, 0), displayIndexOfSample(o, samplesRead(o))};
}

double nextStepAbove(double zoom) {
    for (double decade = 1;; decade *= kDecade) {
        for (const double step : kSteps) {
            if (step * decade > zoom * (1 + kSameZoom)) return step * decade;
        }
    }
}

double nextStepBelow(double zoom) {
    double below = 1;
    for (double decade = 1; decade < zoom; decade *= kDecade) {
        for (const double step : kSteps) {
            if (step * decade < zoom * (1 - kSameZoom)) below = step * decade;
        }
    }
    return below;
}

// A zoom to `factor` that keeps the display index under `about` in place.
Zoom rezoomed(const Options &o, const Zoom &zoom, double factor, std::optional<double> about,
              double pixels) {
    const ZoomWindow before = zoomWindow(o, zoom);
    const double fraction = about.value_or(0.5);
    const double kept = before.first + fraction * before.length;
    const double length = sdkWindow(o).length / factor;
    return clamped(o, {factor, kept + (0.5 - fraction) * length}, pixels);
}

// A record sample at a fractional index, straight between its neighbours;
// none outside the record.
std::optional<double> recordValue(std::span<const uint16_t> samples, double index) {
    if (samples.empty() || !(index >= 0 && index <= static_cast<double>(samples.size() - 1)))
        return std::nullopt;
    const auto below = static_cast<std::size_t>(index);
    const std::size_t above = std::min(below + 1, samples.size() - 1);
    const double t = index - static_cast<double>(below);
    return samples[below] * (1 - t) + samples[above] * t;
}

// The screen's points: the display buffer's where it holds the record, the
// record's own stretch elsewhere.
class Points {
public:
    Points(const Options &o, std::span<const uint16_t> record)
        : o_(o),
          samples_(screenSamples(record)),
          display_(displayBuffer(o, samples_)),
          held_(heldDisplayPoints(o)) {
        samples_.resize(samplesRead(o));
    }

    // The display buffer's word at a whole index, as the SDK's decimation
    // takes it; the record's stretch where the buffer has nothing.
    uint16_t word(double point) const {
        if (point >= held_.first && point < held_.end)
            return display_[static_cast<std::size_t>(point)];
        const auto value = recordValue(samples_, sampleAtDisplayIndex(o_, point));
        return value ? static_cast<uint16_t>(std::lround(*value)) : kGap;
    }

    // A value at a fractional index, straight between the points around it,
    // within the screen's range.
    uint16_t value(double point) const {
        const double below = std::floor(point);
        const uint16_t a = word(below);
        const uint16_t b = word(below + 1);
        if (a >= kGap || b >= kGap) return kGap;
        const double t = point - below;
        const double v = clampToScreen(a) * (1 - t) + clampToScreen(b) * t;
        return static_cast<uint16_t>(std::lround(v));
    }

private:
    static double clampToScreen(uint16_t word) {
        return std::clamp<int>(static_cast<int16_t>(word), SCOPE_SAMPLE_MIN, SCOPE_SAMPLE_MAX);
    }

    Options o_;
    std::vector<uint16_t> samples_;
    std::vector<uint16_t> display_;
    DisplayRange held_;
};

}  // namespace

double largestZoom(const Options &o, double pixels) {
    const double samplesShown = sdkWindow(o).length / pointsPerSample(o);
    return std::max(1.0, samplesShown * kPixelsPerSampleAtMost / std::max(pixels, 1.0));
}

Zoom zoomedIn(const Options &o, const Zoom &zoom, double pixels, std::optional<double> about) {
    const double factor = std::min(nextStepAbove(zoom.factor), largestZoom(o, pixels));
    return rezoomed(o, zoom, std::max(factor, zoom.factor), about, pixels);
}

Zoom zoomedOut(const Options &o, const Zoom &zoom, double pixels, std::optional<double> about) {
    const Zoom out = rezoomed(o, zoom, nextStepBelow(zoom.factor), about, pixels);
    // Back at 1x in the SDK's place, the screen is the SDK's own again.
    if (out.factor == 1 && out.centre && std::abs(*out.centre - sdkCentre(o)) < 1) return {};
    return out;
}

Zoom panned(const Options &o, const Zoom &zoom, double screens, double pixels) {
    const ZoomWindow window = zoomWindow(o, zoom);
    return clamped(o, {zoom.factor, window.first + window.length / 2 + screens * window.length},
                   pixels);
}

Zoom clamped(const Options &o, const Zoom &zoom, double pixels) {
    const double factor = std::isfinite(zoom.factor) ? zoom.factor : 1;
    Zoom out{std::clamp(factor, 1.0, largestZoom(o, pixels)), zoom.centre};
    if (out.centre && !std::isfinite(*out.centre)) out.centre.reset();
    if (!out.centre) return out;
    const double half = sdkWindow(o).length / out.factor / 2;
    const DisplayRange span = recordSpan(o);
    double centre =
        std::clamp(*out.centre, span.first + half, std::max(span.first + half, span.end - half));
    if (span.end - span.first < 2 * half) centre = (span.first + span.end) / 2;
    out.centre = centre;
    return out;
}

ZoomWindow zoomWindow(const Options &o, const Zoom &zoom) {
    // Neither a zoom below 1 nor one that is no number shows anything else.
    const double factor = zoom.factor >= 1 && std::isfinite(zoom.factor) ? zoom.factor : 1;
    const double length = sdkWindow(o).length / factor;
    double centre = zoom.centre.value_or(sdkCentre(o));
    if (!std::isfinite(centre)) centre = sdkCentre(o);
    return {centre - length / 2, length};
}

Trace zoomedTrace(const Options &o, const Zoom &zoom, std::span<const uint16_t> record) {
    const bool sdkScreen =
        zoom.factor == 1 && (!zoom.centre || std::abs(*zoom.centre - sdkCentre(o)) < 0.5);
    if (sdkScreen) return traceOf(o, displayBuffer(o, screenSamples(record)));
    const Points points(o, record);
    const ZoomWindow view = zoomWindow(o, zoom);
    Trace trace{};
    if (view.length >= kTraceValues && !slow(o)) {
        // The SDK decimates the points shown, stretched (each repeated) to its
        // own window, where it keeps every peak.
        const ZoomWindow window = sdkWindow(o);
        std::vector<uint16_t> stretched(SCOPE_LONG_RECORD_SAMPLES);
        const double step = view.length / window.length;
        const double first = std::floor(view.first);
        for (std::size_t k = 0; k < static_cast<std::size_t>(window.length); ++k)
            stretched[static_cast<std::size_t>(window.first) + k] =
                points.word(first + std::floor(static_cast<double>(k) * step));
        const CaptureSetup setup = applicationSetup(o);
        sdGetDisplayData(&setup, trace.data(), stretched.data());
        return trace;
    }
    // Fewer points than the trace has values: each value where its column
    // lies, straight between the points around it.
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = points.value(view.first + static_cast<double>(i) * view.length / kTraceValues);
    return trace;
}

void applyZoom(PictureContent &content, const Options &o, const Zoom &zoom,
               std::span<const uint16_t> ch1, std::span<const uint16_t> ch2, const SampleRate &rate,
               double pixels) {
    const Zoom z = clamped(o, zoom, pixels);
    const std::span<const uint16_t> records[] = {ch1, ch2};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (content.traces[channel]) content.traces[channel] = zoomedTrace(o, z, records[channel]);
    }
    if (!slow(o)) {
        const ZoomWindow view = zoomWindow(o, z);
        const bool channelSource =
            o.triggerSource < SCOPE_CHANNEL_COUNT && digitised(o, o.triggerSource);
        const std::vector<uint16_t> source =
            channelSource ? screenSamples(records[o.triggerSource]) : std::vector<uint16_t>{};
        const double across =
            (triggerDisplayIndex(o, source, content.trigger.level) - view.first) / view.length;
        content.trigger.across.reset();
        if (across >= 0 && across <= 1) content.trigger.across = across;
    }
    const std::vector<SettingsLine> time =
        timeLines(screenTime(o, rate, z.factor), displaySampling(o));
    for (SettingsLine &line : content.settings) {
        for (const SettingsLine &t : time)
            if (line.label == t.label) line.value = t.value;
    }
    const ZoomWindow view = zoomWindow(o, z);
    for (SettingsLine &line : content.settings) {
        if (line.label != "display") continue;
        line.value = view.length >= kTraceValues && !slow(o) ? "min/max pairs of the part shown"
                                                             : "stretched, straight between points";
    }
    content.settings.push_back({"zoom", describeZoom(o, z, rate), std::nullopt});
}

std::string describeZoom(const Options &o, const Zoom &zoom, const SampleRate &rate) {
    char factor[32];
    std::snprintf(factor, sizeof factor, "%g\xc3\x97", zoom.factor);
    if (slow(o) || !rate.perSecond) return factor;
    const ZoomWindow view = zoomWindow(o, zoom);
    const double trigger = triggerIndex(o.triggerPosition, recordSamples(o));
    const double seconds =
        (sampleAtDisplayIndex(o, view.first + view.length / 2) - trigger) / *rate.perSecond;
    const double size = std::abs(seconds);
    const std::string magnitude = size < 1e-12 ? "0 s" : formatSeconds(size);
    return std::string(factor) + " at " + (seconds < 0 ? "-" : "+") + magnitude;
}

}  // namespace demo
