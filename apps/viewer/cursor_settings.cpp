/*
 * Reads the text of cursor settings into Settings::cursors and builds from them what a frame needs
 * to draw and read the cursors. The apply functions check the value first and write only once it
 * has passed; a refusal comes back as text. For a frame, cursorView goes first: it picks the
 * channels and gets the time scale from cursorTimeScale. readShownSamples then adds samples for
 * the channels that view holds. movedCursor works on a copy, so the caller has to put the result
 * into force.
 */
#include "apps/viewer/cursor_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "apps/screen/pictures.h"
#include "apps/screen/screen_time.h"
#include "scope/scopekit.h"

namespace viewer {
namespace {

constexpr double kFineStep = 0.1;  // divisions
constexpr double kCoarseStep = 1;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text has to be a number: "2.5x" stops at the x and is refused. from_chars also reads
// "inf" and "nan", so isfinite is needed; a NaN would slip through the range test in
// applyTimeCursor, where both comparisons would be false.
std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> onOff(std::string_view value) {
    if (value == "on") return true;
    if (value == "off") return false;
    return std::nullopt;
}

double voltsPerDivisionOf(const demo::Options &o, uint32_t channel) {
    return demo::voltsPerDivision(demo::voltIndexOf(o, channel));
}

}  // namespace

std::string applyCursorsShown(Settings &s, std::string_view which, std::string_view value) {
    const std::optional<bool> on = onOff(value);
    if (!on) return quoted(value) + " is not one of off, on";
    demo::Cursors &c = s.cursors;
    if (which == "time") {
        c.timeShown = *on;
    } else {
        c.voltsShown[which == "ch1" ? 0 : 1] = *on;
    }
    // The keys move a cursor that is shown.
    const std::vector<demo::CursorId> shown = demo::shownCursors(c);
    // When the selected cursor has just been hidden, the first shown one takes over; with none
    // shown the selection stays as it was.
    if (!shown.empty() && !c.shown(c.selected)) c.selected = shown.front();
    // Showing a channel's pair while the time cursors are hidden selects its first cursor, even if
    // the other channel held the selection.
    if (*on && which != "time" && !c.timeShown)
        c.selected = demo::voltageCursor(which == "ch1" ? 0 : 1, 0);
    return {};
}

std::string applyTimeCursor(Settings &s, std::size_t index, std::string_view value) {
    const std::optional<double> divisions = number(value);
    if (!divisions || *divisions < 0 || *divisions > demo::kCursorDivisionsAcross)
        return quoted(value) + " is not a place from 0 to 10 divisions from the screen's left edge";
    s.cursors.time[index] = *divisions;
    return {};
}

std::string applyVoltageCursor(Settings &s, uint32_t channel, std::size_t index,
                               std::string_view value) {
    const std::optional<double> volts = parseVolts(value);
    if (!volts || std::fabs(*volts) > demo::kCursorMostVolts)
        return quoted(value) + " is not a voltage from -40 V to +40 V (\"0.5\", \"-150 mV\")";
    s.cursors.volts[channel][index] = *volts;
    return {};
}

std::string applySelectedCursor(Settings &s, std::string_view value) {
    const std::optional<demo::CursorId> id = demo::cursorFromWord(value);
    if (!id) return quoted(value) + " is not one of t1, t2, ch1-v1, ch1-v2, ch2-v1, ch2-v2";
    s.cursors.selected = *id;
    return {};
}

std::string cursorNumber(double value) {
    char text[32];
    // 2.5 prints as "2" with one digit, which reads back as another number, and exactly with two.
    // Seventeen significant digits are enough for every finite double, so the loop ends on an
    // exact text.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

demo::TimeScale cursorTimeScale(const demo::Options &shown, std::optional<double> rate,
                                bool rolling, double zoom) {
    demo::TimeScale scale;
    const double divisions = demo::kCursorDivisionsAcross;
    // At 100 samples a second this gives 500 / 100 / 10 = 0.5 s a division. Without a rate the
    // scale keeps its default, and a roll returns before any trigger place is set.
    if (rolling) {
        // One sample a column: the screen spans its 500 steps.
        if (rate) scale.secondsPerDivision = SCOPE_TRACE_VALUES / *rate / divisions;
        return scale;
    }
    scale.triggerAcross = demo::triggerMark(shown).across;
    // The time a division of the drawn screen spans, as its label says.
    scale.secondsPerDivision =
        demo::screenTime(shown, demo::SampleRate{rate, false}, zoom).secondsPerDivision;
    return scale;
}

demo::CursorView cursorView(const Settings &s, const demo::PictureContent &content,
                            std::optional<double> rate) {
    const demo::Options shown = captureOptions(s);
    demo::CursorView view;
    view.cursors = s.cursors;
    // Zoom counts only on a stopped screen. The content's trigger place has to be written after
    // cursorTimeScale, whose result replaces all of view.time.
    const bool zoomed = !s.running && s.zoom != demo::Zoom{};
    view.time = cursorTimeScale(shown, rate, rollMode(s), zoomed ? s.zoom.factor : 1);
    // A zoomed screen moves the trigger with its view.
    if (zoomed) view.time.triggerAcross = content.trigger.across;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        // A channel skipped here keeps an empty trace, which is how readShownSamples knows to pass
        // over it.
        if (!s.channelOn[channel] || !demo::digitised(shown, channel)) continue;
        view.scales[channel] = demo::channelScale(shown, channel);
        view.traces[channel] = content.traces[channel];
    }
    return view;
}

void readShownSamples(demo::CursorView &view, const demo::Options &captured, uint16_t interpolation,
                      const std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT> &records) {
    if (!view.cursors.timeShown) return;
    demo::Options o = captured;
    o.interpolation = interpolation;
    const demo::ScreenWindow window = demo::screenWindow(o);
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!view.traces[channel]) continue;
        const std::vector<uint16_t> display =
            demo::displayBuffer(o, demo::screenSamples(records[channel]));
        // With a window of 500 from 100 and 400 samples in the buffer, end is 400 and 300 samples
        // are kept. A window starting at or past the end is skipped, since the range below would
        // run backwards.
        const std::size_t end = std::min<std::size_t>(window.start + window.length, display.size());
        if (window.start >= end) continue;
        view.shownSamples[channel].assign(display.begin() + window.start,
                                          display.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

Settings movedCursor(const Settings &s, bool forward, bool coarse) {
    Settings moved = s;
    demo::Cursors &c = moved.cursors;
    const double step = (forward ? 1 : -1) * (coarse ? kCoarseStep : kFineStep);
    const demo::CursorId id = c.selected;
    const std::size_t index = demo::cursorIndex(id);
    if (demo::isTimeCursor(id)) {
        // Rounded to hundredths, then clamped: 2.537 steps to 2.64, and 9.95 stops at 10.
        c.time[index] = std::clamp(std::round((c.time[index] + step) * 100) / 100, 0.0,
                                   demo::kCursorDivisionsAcross);
        return moved;
    }
    const uint32_t channel = demo::cursorChannel(id);
    const double perDivision = voltsPerDivisionOf(captureOptions(s), channel);
    const double volts = c.volts[channel][index] + step * perDivision;
    // Kept on the grid of steps, so that repeated steps do not gather rounding.
    const double stepVolts = kFineStep * perDivision;
    // At 0.5 V a division the grid is 0.05 V: from 0.12 V a fine step up makes 0.17 V, 3.4 grid
    // steps, which rounds to 3 and gives 0.15 V. Coarse steps land on the same fine grid.
    c.volts[channel][index] = std::clamp(std::round(volts / stepVolts) * stepVolts,
                                         -demo::kCursorMostVolts, demo::kCursorMostVolts);
    return moved;
}

}  // namespace viewer
