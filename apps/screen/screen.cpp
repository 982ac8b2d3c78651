/*
 * Turns capture records and the current options into screen data: trace columns, XY samples, the
 * trigger mark and the settings text. A record goes through displayBuffer, whose result both
 * traceOf and xySamples read through a window chosen by timebase. No state is kept between calls,
 * so each stage must be given the same options; otherwise the window is cut from a buffer laid out
 * for another timebase or record length.
 */
#include "apps/screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "apps/screen/probe.h"
#include "apps/screen/screen_time.h"
#include "scope/scopekit.h"

namespace demo {
namespace {

constexpr uint16_t kAuxLevelDefault = 127;

// These two tests split the timebases into three ranges: 0 to 9 are interpolated, 10 to 24 are
// shown from a plain copy, and the slow ones above have only 256 samples.
bool slowTimebase(const Options &o) { return o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE; }
bool zoomTimebase(const Options &o) { return o.timebase <= SCOPE_LAST_ZOOM_TIMEBASE; }

// A copy of `samples` with at least `length` entries, zero beyond its end, so
// that the SDK never reads past a caller's short buffer.
std::vector<uint16_t> atLeast(std::span<const uint16_t> samples, std::size_t length) {
    std::vector<uint16_t> copy(std::max(samples.size(), length));
    std::copy(samples.begin(), samples.end(), copy.begin());
    return copy;
}

uint16_t triggerLevelOf(const Options &o) {
    const ChannelPositions positions = channelPositions(o);
    switch (o.triggerSource) {
    case 0: return positions.ch1TriggerLevel;
    case 1: return positions.ch2TriggerLevel;
    default: return positions.auxTriggerLevel;
    }
}

struct TimeUnit {
    double scale;
    const char *suffix;
};
// Largest unit first, because formatSeconds takes the first one that fits and falls back to the
// last. The escaped bytes are the micro sign in UTF-8.
constexpr TimeUnit kTimeUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "\xc2\xb5s"}, {1e-9, "ns"}};

const char *interpolationName(uint16_t mode) {
    switch (mode) {
    case kStepInterpolation: return "step";
    case kLinearInterpolation: return "linear";
    default: return "sin(x)/x";
    }
}

std::string channelSettings(const Options &o, uint32_t channel) {
    const ChannelScale scale = channelScale(o, channel);
    char text[48];
    std::snprintf(text, sizeof text, "%g V/div %s", scale.voltsPerDivision(),
                  (channel == 0 ? o.ch1Ac : o.ch2Ac) ? "AC" : "DC");
    const std::string probe = probeLabel(scale.probe);
    return probe.empty() ? text : text + (" probe " + probe);
}

std::string triggerLevelText(const Options &o) {
    const uint16_t level = triggerLevelOf(o);
    char text[48];
    if (o.triggerSource < SCOPE_CHANNEL_COUNT) {
        // A level counts down from the top of the screen while samples count up from the bottom,
        // so it is flipped before conversion to volts: level 100 is sample 155.
        const auto sample = static_cast<uint16_t>(SCOPE_SAMPLE_MAX - level);
        std::snprintf(text, sizeof text, "%+.2f V", channelScale(o, o.triggerSource).volts(sample));
    } else {
        std::snprintf(text, sizeof text, "position %u", level);
    }
    return text;
}

// How the screen was made of the record.
std::string displayMethod(const Options &o) {
    if (slowTimebase(o)) return "256 samples across";
    if (!zoomTimebase(o)) return "250 min/max pairs";
    if (o.timebase <= 3) return std::string(interpolationName(o.interpolation)) + " interpolation";
    return "linear (always on 4-9)";
}

std::string recordText(const Options &o) {
    // Tested before the record length, which does not matter here: a slow readout fills 256
    // samples either way.
    if (slowTimebase(o)) return "256 samples read";
    return o.longRecord ? "long, 32768" : "short, 10240";
}

}  // namespace

CaptureSetup applicationSetup(const Options &o) {
    return {o.triggerSource,
            o.channelMode,
            o.timebase,
            o.triggerPosition,
            o.longRecord ? kLongRecordCode : kShortRecordCode,
            0};
}

// Without a level set in the options, each channel triggers at its own position, which is its 0 V
// line, and the external input at 127. A level that is set applies to all three.
ChannelPositions channelPositions(const Options &o) {
    return {o.ch1Position, o.ch2Position, o.triggerLevel.value_or(o.ch1Position),
            o.triggerLevel.value_or(o.ch2Position), o.triggerLevel.value_or(kAuxLevelDefault)};
}

std::vector<uint16_t> screenSamples(std::span<const uint16_t> record) {
    std::vector<uint16_t> samples(record.size());
    std::transform(record.begin(), record.end(), samples.begin(), [](uint16_t word) {
        // The word must be read as signed before clamping: 65535 becomes -1 and then 0, whereas
        // unsigned it would clamp to 255 and jump to the opposite edge of the screen.
        const int value = static_cast<int16_t>(word);
        return static_cast<uint16_t>(std::clamp(value, SCOPE_SAMPLE_MIN, SCOPE_SAMPLE_MAX));
    });
    return samples;
}

std::vector<uint16_t> displayBuffer(const Options &o, std::span<const uint16_t> record) {
    const CaptureSetup setup = applicationSetup(o);
    const std::vector<uint16_t> whole = atLeast(record, recordSamples(o));
    // Room for the most any timebase fills: 32768 points.
    std::vector<uint16_t> display(SCOPE_LONG_RECORD_SAMPLES);
    // For a long record on timebases 0 to 9 the offset skips samples so that the trigger lands at
    // the index it has in a short record; otherwise it is 0. The padding above keeps the shifted
    // read inside the buffer.
    sdChannelDataBuffer(&setup, o.interpolation, display.data(),
                        whole.data() + interpolationOffset(o));
    return display;
}

Trace traceOf(const Options &o, std::span<const uint16_t> display) {
    const std::vector<uint16_t> buffer = atLeast(display, SCOPE_LONG_RECORD_SAMPLES);
    Trace trace{};
    if (slowTimebase(o)) {
        // Multiplying before dividing keeps the integer division from giving 0 throughout: columns
        // 0 and 1 take sample 0, column 2 takes 512 / 500 = 1, and column 499 takes sample 255.
        for (std::size_t column = 0; column < trace.size(); ++column)
            trace[column] = buffer[column * SCOPE_SLOW_READOUT_SAMPLES / trace.size()];
        return trace;
    }
    const CaptureSetup setup = applicationSetup(o);
    sdGetDisplayData(&setup, trace.data(), buffer.data());
    return trace;
}

XySamples xySamples(const Options &o, std::span<const uint16_t> display) {
    const std::vector<uint16_t> buffer = atLeast(display, SCOPE_LONG_RECORD_SAMPLES);
    const ScreenWindow window = screenWindow(o);
    XySamples samples{};
    // The last index stays inside the window: with a length of 10000, i = 500 gives 5000000 / 501
    // = 9980.
    for (uint32_t i = 0; i < kXySamples; ++i)
        samples[i] = buffer[window.start + i * window.length / kXySamples];
    return samples;
}

DisplaySampling displaySampling(const Options &o) {
    // NaN marks a time per division that the call did not fill in; it becomes an empty optional
    // below.
    double secondsPerDivision = std::numeric_limits<double>::quiet_NaN();
    const double megasamples = sdDisplaySampling(digitised(o, 0), digitised(o, 1), o.triggerSource,
                                                 o.timebase, 0, &secondsPerDivision);
    DisplaySampling sampling{megasamples * 1e6, std::nullopt};
    if (!std::isnan(secondsPerDivision)) sampling.secondsPerDivision = secondsPerDivision;
    return sampling;
}

TriggerMark triggerMark(const Options &o, std::span<const uint16_t> source) {
    TriggerMark mark{};
    if (o.triggerSource < SCOPE_CHANNEL_COUNT) mark.level = triggerLevelOf(o);
    // The level is already set here, so a slow timebase still gets its level mark but no place in
    // time.
    if (slowTimebase(o)) return mark;
    const ScreenWindow window = screenWindow(o);
    // For example, a trigger at display index 5120 in a window of 10000 points starting at 120
    // gives 0.5, the middle of the screen. A result outside 0 to 1 leaves the place empty.
    const double across =
        (triggerDisplayIndex(o, source, mark.level) - window.start) / window.length;
    if (across >= 0 && across <= 1) mark.across = across;
    return mark;
}

std::string formatSeconds(double seconds) {
    const TimeUnit *unit = &kTimeUnits[std::size(kTimeUnits) - 1];
    for (const TimeUnit &u : kTimeUnits) {
        // The slack keeps a value that rounding left just under a unit in that unit, so 1 ms does
        // not print as 1000 µs. Zero and times below 1 ns match no unit and print in ns.
        if (seconds >= u.scale * (1 - 1e-9)) {
            unit = &u;
            break;
        }
    }
    char text[32];
    // Four digits: a zoomed screen's time need not be a round figure.
    std::snprintf(text, sizeof text, "%.4g %s", seconds / unit->scale, unit->suffix);
    return text;
}

std::vector<SettingsLine> settingsLines(const Options &o, const SampleRate &rate) {
    std::vector<SettingsLine> lines;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (digitised(o, channel))
            lines.push_back({kChannelNames[channel], channelSettings(o, channel), channel});
    }
    const std::vector<SettingsLine> time = timeLines(screenTime(o, rate), displaySampling(o));
    lines.insert(lines.end(), time.begin(), time.end());
    // The source indexes the name table directly, so it must be within it. A nonzero slope means
    // falling.
    lines.push_back(
        {"trigger",
         std::string(kTriggerSourceNames[o.triggerSource]) + (o.slope ? " falling" : " rising"),
         std::nullopt});
    lines.push_back({"position", std::to_string(o.triggerPosition) + " %", std::nullopt});
    lines.push_back({"level", triggerLevelText(o), std::nullopt});
    lines.push_back({"timebase", std::to_string(o.timebase), std::nullopt});
    lines.push_back({"record", recordText(o), std::nullopt});
    lines.push_back({"display", displayMethod(o), std::nullopt});
    return lines;
}

}  // namespace demo
